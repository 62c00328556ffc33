#include <gtest/gtest.h>

#include <random>

#include "../utility/qstring_printer.h"
#include "settings/comma_text.h"

namespace {

struct TReadCase {
    QString Text;
    QStringList Entries;
};

TEST(CommaText, ReadsHandEditedText) {
    const TReadCase cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"\"\"", {""}},
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},  // unquoted white space separates entries
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},  // a final comma adds one empty entry
        {",a", {"", "a"}},
        {"  a , b  ", {"a", "b"}},
        {"a\t\r\nb", {"a", "b"}},
        {"\"a b\",\"1,5\"", {"a b", "1,5"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open ended, rest", {"open ended, rest"}},  // a missing closing quote takes the rest
        {"\"a\"b", {"a", "b"}},  // text right after a closing quote is a new entry
        {"\"a\" ,b", {"a", "b"}},
        {"x\"y", {"x\"y"}},  // a quote inside a plain entry is kept
        {QString::fromUtf16(u"店舗\u3000名"), {QString::fromUtf16(u"店舗\u3000名")}},
        {QString::fromUtf16(u"a\0b,c", 5), {"a"}},  // reading stops at U+0000
        {"\",\"", {","}},
    };
    for (const TReadCase& c : cases) {
        EXPECT_EQ(TCommaText::FromText(c.Text), c.Entries) << c.Text.toStdString();
    }
}

TEST(CommaText, WritesAndReadsBackEveryList) {
    const struct {
        QStringList Entries;
        QString Text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"shop-a", "shop_b"}, "shop-a,shop_b"},
        {{"a b", "1,5", "q\"t"}, "\"a b\",\"1,5\",\"q\"\"t\""},
        {{"a", "", "b"}, "a,,b"},
        {{"", "a"}, ",a"},
        {{"a", "", ""}, "a,,"},
        {{"", ""}, ","},
        {{" lead", "trail ", "\ttab"}, "\" lead\",\"trail \",\"\ttab\""},
        {{QString::fromUtf16(u"見本\u3000店")}, QString::fromUtf16(u"見本\u3000店")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCommaText::ToText(c.Entries), c.Text);
        EXPECT_EQ(TCommaText::FromText(c.Text), c.Entries) << c.Text.toStdString();
    }
}

// Random lists over the characters that matter to the format: whatever the entries, the
// text must read back as the same list.
TEST(CommaText, RandomListsSurviveTheRoundTrip) {
    const char16_t alphabet[] = u"ab,\" \t\r\n\x01\x1f\x7f\u3000見";
    std::mt19937 random(20240601);
    for (int round = 0; round < 2000; ++round) {
        QStringList entries;
        const int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) {
            QString entry;
            const int length = static_cast<int>(random() % 6);
            for (int j = 0; j < length; ++j) {
                entry += QChar(alphabet[random() % (std::size(alphabet) - 1)]);
            }
            entries << entry;
        }
        const QString text = TCommaText::ToText(entries);
        ASSERT_EQ(TCommaText::FromText(text), entries) << text.toStdString();
    }
}

}  // namespace
