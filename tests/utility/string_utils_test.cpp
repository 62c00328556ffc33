/*
 * Pins down the edge cases of small text and byte helpers: joining, trimming, removing nulls,
 * recognising byte order marks and reading a whole stream. The tests share no state and mostly
 * compare one call with a literal result.
 */
#include "utility/string_utils.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "qstring_printer.h"

using namespace Qt::StringLiterals;

namespace {

TEST(StringUtils, Join) {
    EXPECT_EQ(TStringUtils::Join({}, u","_s), QString());
    EXPECT_EQ(TStringUtils::Join({u"a"_s}, u","_s), u"a"_s);
    // Empty items keep their separator, hence the two commas, and quotes pass through unchanged.
    EXPECT_EQ(TStringUtils::Join({u"'a'"_s, u""_s, u"'c'"_s}, u","_s), u"'a',,'c'"_s);
}

TEST(StringUtils, TrimStripsOnlyTheTwoSpaces) {
    // U+0020 and U+3000 go from both ends in any mixture; tabs, line ends and the no-break space
    // stay, as do spaces inside the text.
    const std::pair<QString, QString> cases[] = {
        {u"\u3000 a\u3000"_s, u"a"_s},
        {u"\u3000"_s, u""_s},
        {u"  \u3000 "_s, u""_s},
        {u""_s, u""_s},
        {u"\ta \u3000b "_s, u"\ta \u3000b"_s},
        {u" a\r\n"_s, u"a\r\n"_s},
        {u"\u00A0a\u00A0"_s, u"\u00A0a\u00A0"_s},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(TStringUtils::Trim(input), expected);
}

TEST(StringUtils, TrimNullText) {
    // The explicit length carries the nulls into the string. The inner null is removed and the
    // text after it kept, so four units become "ab".
    EXPECT_EQ(TStringUtils::TrimNullText(QString::fromUtf16(u"a\0b\0", 4)), u"ab"_s);
    EXPECT_EQ(TStringUtils::TrimNullText(QString::fromUtf16(u"\0\0", 2)), u""_s);
    EXPECT_EQ(TStringUtils::TrimNullText(u"abc"_s), u"abc"_s);
}

TEST(StringUtils, MarkTests) {
    EXPECT_TRUE(TStringUtils::HasUtf8Bom(QByteArray("\xEF\xBB\xBF")));
    EXPECT_TRUE(TStringUtils::HasUtf8Bom(QByteArray("\xEF\xBB\xBFx")));
    EXPECT_FALSE(TStringUtils::HasUtf8Bom(QByteArray("\xEF\xBB")));
    EXPECT_FALSE(TStringUtils::HasUtf8Bom(QByteArray("x\xEF\xBB\xBF")));
    EXPECT_TRUE(TStringUtils::HasUtf16LEBom(QByteArray("\xFF\xFE")));
    EXPECT_FALSE(TStringUtils::HasUtf16LEBom(QByteArray("\xFF")));
    EXPECT_FALSE(TStringUtils::HasUtf16LEBom(QByteArray("\xFE\xFF")));
    EXPECT_TRUE(TStringUtils::HasUtf16BEBom(QByteArray("\xFE\xFF\x00", 3)));
    EXPECT_FALSE(TStringUtils::HasUtf16BEBom(QByteArray()));
}

TEST(StringUtils, ReadByteFromStreamReadsWholeStreamFromStart) {
    QByteArray content("ab\0cd", 5);
    QBuffer buffer(&content);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Starting in the middle shows that the read rewinds first; the second call below must give
    // the same five bytes again.
    buffer.seek(3);
    EXPECT_EQ(TStringUtils::ReadByteFromStream(buffer), content);
    EXPECT_EQ(TStringUtils::ReadByteFromStream(buffer), content);

    QByteArray empty;
    QBuffer emptyBuffer(&empty);
    ASSERT_TRUE(emptyBuffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(TStringUtils::ReadByteFromStream(emptyBuffer), QByteArray());
}

}  // namespace
