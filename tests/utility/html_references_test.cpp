/*
 * Feeds a table of texts through THtmlReferences::Decode and compares each result with the
 * expected text, printing the input when one differs. The table covers named, decimal and
 * hexadecimal references, and near misses that must come back unchanged.
 */
#include "utility/html_references.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

namespace {

// Zero, a lone surrogate, 0x110000 and a number beyond 32 bits each yield one U+FFFD.
TEST(HtmlReferences, DecodesCompleteReferencesOnly) {
    const struct {
        QString Text, Expected;
    } cases[] = {
        {"本・雑誌&amp;コミック", "本・雑誌&コミック"},
        {"&lt;&gt;&quot;&apos;&nbsp;&copy;&reg;&yen;&hellip;", "<>\"'\u00A0©®¥…"},
        {"&#9471;&#x9DD7;&#X9dd7;", "⓿鷗鷗"},
        {"&#x20B9F;&#134047;", "\U00020B9F\U00020B9F"},  // beyond U+FFFF: one whole character
        {"&#0;&#xD83D;&#x110000;&#99999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"&#128;&#150;", "€–"},  // 128-159 as Windows-1252, as browsers read them
        {"&amp;amp;", "&amp;"},  // once, never twice
        {"A&B &amp &#65 &#; &#x; &; &unknown; &Amp; &",
         "A&B &amp &#65 &#; &#x; &; &unknown; &Amp; &"},
        {"&&amp;&#38;x", "&&&x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(THtmlReferences::Decode(c.Text), c.Expected) << c.Text.toStdString();
    }
}

}  // namespace
