/*
 * Checks TStringUtils::MappingFixIn and MappingFixOut, which swap look-alike characters according
 * to a code page. A table gives the exact result for four code pages in both directions, and the
 * later tests compare related code pages with those, then cover long texts and the caller's own
 * string.
 */
#include <gtest/gtest.h>

#include "qstring_printer.h"
#include "utility/string_utils.h"

using namespace Qt::StringLiterals;

namespace {

QString Units(std::initializer_list<char16_t> Values) {
    QString text;
    for (char16_t v : Values) text += QChar(v);
    return text;
}

// Rows fill these fields by position and all are QString, so a value out of order still compiles
// but is checked against another code page or direction.
struct TFixCase {
    QString Input;
    QString In932, In20932, In65001, In0;
    QString Out932, Out20932, Out65001, Out0;
};

// One row per input: the expected result of each direction under the code pages that
// select each kind of fix.
TEST(MappingFix, ByCodePage) {
    const QString waveAndMinus = u"\u301C\u2212"_s;
    const QString windowsForms = u"\uFF5E\uFF0D"_s;
    // In the first row, code page 20932 turns U+301C U+2212 into U+FF5E U+FF0D on the way in,
    // while 932 leaves both alone. On the way out 932 changes only the minus, giving U+301C
    // U+FF0D. Code page 0 changes nothing in either direction.
    const TFixCase cases[] = {
        {waveAndMinus, waveAndMinus, windowsForms, windowsForms, waveAndMinus, u"\u301C\uFF0D"_s,
         waveAndMinus, waveAndMinus, waveAndMinus},
        {windowsForms, windowsForms, windowsForms, windowsForms, windowsForms, windowsForms,
         waveAndMinus, windowsForms, windowsForms},
        {u"\u00A2\u00A3\u00AC\u2016\u203E\u2014"_s, u"\u00A2\u00A3\u00AC\u2016\u203E\u2014"_s,
         u"\uFFE0\uFFE1\uFFE2\u2225\uFFE3\u2015"_s, u"\uFFE0\uFFE1\uFFE2\u2225\uFFE3\u2015"_s,
         u"\u00A2\u00A3\u00AC\u2016\u203E\u2014"_s, u"\u00A2\u00A3\u00AC\u2016\uFFE3\u2015"_s,
         u"\u00A2\u00A3\u00AC\u2016\uFFE3\u2015"_s, u"\u00A2\u00A3\u00AC\u2016\u203E\u2014"_s,
         u"\u00A2\u00A3\u00AC\u2016\u203E\u2014"_s},
        {u"\uFFE0\uFFE1\uFFE2\u2225"_s, u"\uFFE0\uFFE1\uFFE2\u2225"_s,
         u"\uFFE0\uFFE1\uFFE2\u2225"_s, u"\uFFE0\uFFE1\uFFE2\u2225"_s,
         u"\uFFE0\uFFE1\uFFE2\u2225"_s, u"\uFFE0\uFFE1\uFFE2\u2225"_s,
         u"\u00A2\u00A3\u00AC\u2016"_s, u"\uFFE0\uFFE1\uFFE2\u2225"_s,
         u"\uFFE0\uFFE1\uFFE2\u2225"_s},
        {u"\u2011\u2012\u2013\uFE58\uFE63"_s, u"\u2011\u2012\u2013\uFE58\uFE63"_s,
         u"\u2011\u2012\u2013\uFE58\uFE63"_s, u"\u2011\u2012\u2013\uFE58\uFE63"_s,
         u"\u2011\u2012\u2013\uFE58\uFE63"_s, u"---\uFF0D\uFF0D"_s, u"---\u2212\u2212"_s,
         u"\u2011\u2012\u2013\uFE58\uFE63"_s, u"\u2011\u2012\u2013\uFE58\uFE63"_s},
        // JIS X 0213 ideographs, the one outside the BMP as a whole surrogate pair.
        {u"剝塡頰𠮟"_s, u"剝塡頰𠮟"_s, u"剝塡頰𠮟"_s, u"剝塡頰𠮟"_s, u"剝塡頰𠮟"_s, u"剥填頬叱"_s,
         u"剥填頬叱"_s, u"剝塡頰𠮟"_s, u"剝塡頰𠮟"_s},
        // Other supplementary characters pass as pairs.
        {u"a😀"_s, u"a😀"_s, u"a😀"_s, u"a😀"_s, u"a😀"_s, u"a😀"_s, u"a😀"_s, u"a😀"_s, u"a😀"_s},
        // Unpaired surrogates: only the output fixes drop them.
        {Units({0xD842, u'a', 0xDF9F}), Units({0xD842, u'a', 0xDF9F}),
         Units({0xD842, u'a', 0xDF9F}), Units({0xD842, u'a', 0xDF9F}),
         Units({0xD842, u'a', 0xDF9F}), u"a"_s, u"a"_s, Units({0xD842, u'a', 0xDF9F}),
         Units({0xD842, u'a', 0xDF9F})},
        {u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input.toStdString());
        EXPECT_EQ(TStringUtils::MappingFixIn(c.Input, 932), c.In932);
        EXPECT_EQ(TStringUtils::MappingFixIn(c.Input, 20932), c.In20932);
        EXPECT_EQ(TStringUtils::MappingFixIn(c.Input, 65001), c.In65001);
        EXPECT_EQ(TStringUtils::MappingFixIn(c.Input, 0), c.In0);
        EXPECT_EQ(TStringUtils::MappingFixOut(c.Input, 932), c.Out932);
        EXPECT_EQ(TStringUtils::MappingFixOut(c.Input, 20932), c.Out20932);
        EXPECT_EQ(TStringUtils::MappingFixOut(c.Input, 65001), c.Out65001);
        EXPECT_EQ(TStringUtils::MappingFixOut(c.Input, 0), c.Out0);
    }
}

// The text holds characters that change in each direction, so neither comparison is between
// untouched strings. Under 20932 the way in alters U+301C and U+2212; the way out alters U+FF5E
// and U+2225, giving U+301C U+2212 U+301C U+2016.
TEST(MappingFix, SameFamilyCodePagesSelectTheSameFix) {
    const QString text = u"\u301C\u2212\uFF5E\u2225"_s;
    for (TCodePageId codePage : {50220, 50221, 50222, 51932}) {
        EXPECT_EQ(TStringUtils::MappingFixIn(text, codePage),
                  TStringUtils::MappingFixIn(text, 20932))
            << codePage;
        EXPECT_EQ(TStringUtils::MappingFixOut(text, codePage),
                  TStringUtils::MappingFixOut(text, 20932))
            << codePage;
    }
    for (TCodePageId codePage : {1200, 1201})
        EXPECT_EQ(TStringUtils::MappingFixIn(text, codePage),
                  TStringUtils::MappingFixIn(text, 65001))
            << codePage;
    // A code page outside these families leaves the text as it is both ways.
    EXPECT_EQ(TStringUtils::MappingFixOut(text, 1252), text);
    EXPECT_EQ(TStringUtils::MappingFixIn(text, 1252), text);
}

TEST(MappingFix, ReplacesEveryKeyInALongText) {
    // Long texts are scanned in blocks; keys at block edges and at the very end must not
    // be missed, and the text around them must not change.
    QString text(1000, u'あ');
    // The keys sit at both ends of the text, on either side of index 256, where two lie next to
    // each other, and at one place in between.
    for (qsizetype at : {0, 255, 256, 700, 999}) text[at] = QChar(0x301C);
    QString expected = text;
    for (qsizetype at : {0, 255, 256, 700, 999}) expected[at] = QChar(0xFF5E);
    EXPECT_EQ(TStringUtils::MappingFixIn(text, 20932), expected);
    EXPECT_EQ(TStringUtils::MappingFixOut(expected, 20932), text);
    // The input still holds its five keys, so the replacement went into another string.
    EXPECT_EQ(text.count(QChar(0x301C)), 5);
}

TEST(MappingFix, DoesNotChangeTheCallersText) {
    const QString original = u"\u301C"_s;
    const QString copy = original;
    EXPECT_EQ(TStringUtils::MappingFixIn(copy, 20932), u"\uFF5E"_s);
    EXPECT_EQ(copy, original);
    // Both strings share one buffer until either is written to, so a change made in place could
    // alter both and still pass the comparison above; this one checks against a separate literal.
    EXPECT_EQ(original, u"\u301C"_s);
}

}  // namespace
