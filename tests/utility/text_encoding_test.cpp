/*
 * Checks the conversion between bytes and QString in both directions, by code page number. Two
 * tables feed literal inputs to TStringUtils::ToUnicode and TStringUtils::UnicodeToAnsi and
 * compare the results with literal outputs, so neither direction is used to prove the other there.
 * Further tests cover round trips, use from several threads, byte order marks and half-width
 * conversion. Two tests overwrite the process-wide AppOptions().AnsiCodePage for a moment and must
 * put it back, because code page 0 reads it in whatever test runs next.
 */
#include <gtest/gtest.h>

#include <thread>

#include "qstring_printer.h"
#include "utility/app_options.h"
#include "utility/string_utils.h"

using namespace Qt::StringLiterals;

namespace {

// Appends byte by byte, so a zero byte in the list is kept and counted. Taking unsigned char lets
// values above 0x7F stand in braces without a narrowing error.
QByteArray Bytes(std::initializer_list<unsigned char> Values) {
    QByteArray bytes;
    for (unsigned char v : Values) bytes += static_cast<char>(v);
    return bytes;
}

// Builds a text from raw UTF-16 units, which allows what a string literal holds badly or not at
// all: U+0000 in the middle, a lone surrogate such as 0xD800, or the unit 0xFFFE.
QString Units(std::initializer_list<char16_t> Values) {
    QString text;
    for (char16_t v : Values) text += QChar(v);
    return text;
}

// One row of the decoding table. Name is printed when the row fails, which matters because many
// expected texts look alike on screen.
struct TDecodeCase {
    const char* Name;
    QByteArray Input;
    TCodePageId CodePage;
    QString Expected;
};

TEST(ToUnicode, Table) {
    // The "fix" rows depend on the code page: C2 A2 under 65001 is U+00A2 and comes out as U+FFE0,
    // while the raw byte A2 under 65535 stays U+00A2. A mark is dropped only if it belongs to the
    // code page: FF FE 41 00 under 1200 gives "A", but under 1201 it gives the two units FFFE and
    // 4100.
    const TDecodeCase cases[] = {
        // The JIS X 0208 wave dash and minus sign end up as the Windows Japanese forms.
        {"wave dash", Bytes({0xA1, 0xC1}), 20932, u"\uFF5E"_s},
        {"minus", Bytes({0xA1, 0xDD}), 20932, u"\uFF0D"_s},
        {"second EUC number", Bytes({0xA1, 0xC1, 0xA1, 0xDD}), 51932, u"\uFF5E\uFF0D"_s},
        // NEC row 13 and half-width katakana (8E) and JIS X 0212 (8F) sequences.
        {"NEC row 13", Bytes({0xAD, 0xA1, 0xAD, 0xEA, 0xAD, 0xD1}), 20932, u"①㈱㎝"_s},
        {"half-width kana", Bytes({0x8E, 0xB6, 0x41}), 20932, u"ｶA"_s},
        {"JIS X 0212", Bytes({0x8F, 0xB0, 0xA1}), 20932, u"丂"_s},
        {"page text", QByteArray("\xB2\xF1\xBC\xD2\xCC\xBE\xA1\xA7\r\n"), 20932, u"会社名：\r\n"_s},
        // A mark in front of EUC-JP is data, never stripped.
        {"EUC mark kept", Bytes({0xEF, 0xBB, 0xBF, 0x41}), 20932, u"鏤\uFFFDA"_s},
        {"UTF-8 mark", Bytes({0xEF, 0xBB, 0xBF, 0x41}), 65001, u"A"_s},
        {"UTF-8 mark only", Bytes({0xEF, 0xBB, 0xBF}), 65001, u""_s},
        {"UTF-8 fix in", QByteArray("\xC2\xA2\xE3\x80\x9C"), 65001, u"\uFFE0\uFF5E"_s},
        {"UTF-16LE mark", Bytes({0xFF, 0xFE, 0x41, 0x00}), 1200, u"A"_s},
        {"UTF-16BE other mark kept", Bytes({0xFF, 0xFE, 0x41, 0x00}), 1201,
         Units({0xFFFE, 0x4100})},
        {"UTF-16BE mark", Bytes({0xFE, 0xFF, 0x00, 0x41}), 1201, u"A"_s},
        {"UTF-16LE fix in", Bytes({0x1C, 0x30}), 1200, u"\uFF5E"_s},
        {"UTF-16 odd byte", Bytes({0x41, 0x00, 0x42}), 1200, u"A\uFFFD"_s},
        {"raw bytes", Bytes({0x41, 0xA4}), 65535, u"A\u00A4"_s},
        {"raw bytes no fix", Bytes({0xA2}), 65535, u"\u00A2"_s},
        {"CP932 no fix", Bytes({0x81, 0x60, 0x87, 0x40}), 932, u"\uFF5E①"_s},
        {"Western", Bytes({0x41, 0xE9}), 1252, u"Aé"_s},
        {"UTF-7", QByteArray("a+MEI-"), 65000, u"aあ"_s},
        {"ISO-2022-JP", QByteArray("\x1B$B$\"!A\x1B(B"), 50220, u"あ\uFF5E"_s},
        {"ISO-2022-JP kana", QByteArray("\x1B(I6\x1B(B"), 50221, u"ｶ"_s},
        {"ISO-2022-JP SO/SI",
         QByteArray("\x0E"
                    "6\x0F"),
         50222, u"ｶ"_s},
        // Malformed input never stops decoding: each bad sequence becomes U+FFFD.
        {"truncated EUC", Bytes({0x41, 0xA4}), 20932, u"A\uFFFD"_s},
        {"bad EUC lead", Bytes({0xA4, 0xA2, 0xFF, 0x41}), 20932, u"あ\uFFFDA"_s},
        {"truncated UTF-8", Bytes({0x61, 0xE3, 0x81}), 65001, u"a\uFFFD"_s},
        {"truncated CP932", Bytes({0x82}), 932, u"\uFFFD"_s},
        {"zero byte", Bytes({0x41, 0x00, 0x42}), 20932, Units({0x41, 0x00, 0x42})},
        {"unknown code page", QByteArray("abc"), 12345, u""_s},
    };
    // EXPECT rather than ASSERT, so that one bad row does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(TStringUtils::ToUnicode(c.Input, c.CodePage), c.Expected) << c.Name;
}

// The list includes 0 and the unknown 12345. isEmpty() is true for a null QString as well as an
// empty one, so the test does not tell them apart.
TEST(ToUnicode, EmptyBytesUnderEveryCodePage) {
    for (TCodePageId codePage :
         {0, 932, 1200, 1201, 1252, 20932, 50220, 65000, 65001, 65535, 12345})
        EXPECT_TRUE(TStringUtils::ToUnicode(QByteArray(), codePage).isEmpty()) << codePage;
}

TEST(ToUnicode, CodePageZeroIsTheConfiguredAnsiCodePageWithoutFix) {
    // The test needs the option to stand for Japanese Windows text on entry, since 87 40 becomes ①
    // under 932.
    const TCodePageId saved = AppOptions().AnsiCodePage;
    const QString viaDefault = TStringUtils::ToUnicode(Bytes({0x87, 0x40}), 0);
    AppOptions().AnsiCodePage = 65001;
    // UTF-8 bytes of U+301C: code page 65001 itself applies the input fix, code page 0
    // standing for 65001 does not.
    const QString viaZero = TStringUtils::ToUnicode(QByteArray("\xE3\x80\x9C"), 0);
    // Restored before the first check, so that a failed check cannot leave 65001 behind for later
    // tests.
    AppOptions().AnsiCodePage = saved;
    EXPECT_EQ(viaDefault, u"①"_s);
    EXPECT_EQ(viaZero, u"\u301C"_s);
    EXPECT_EQ(TStringUtils::ToUnicode(QByteArray("\xE3\x80\x9C"), 65001), u"\uFF5E"_s);
}

// One row of the encoding table. An empty Expected matches a null result too, so "nothing to
// encode" and "unknown code page" look the same here.
struct TEncodeCase {
    const char* Name;
    QString Input;
    TCodePageId CodePage;
    QByteArray Expected;
};

TEST(UnicodeToAnsi, Table) {
    // Whether the fix runs shows in the surrogate rows: under 932 the units a, D800, b give "ab",
    // while under 65001 a lone DC00 is encoded as EF BF BD, the bytes of U+FFFD. Stopping at
    // U+0000 is not general either: 1201 writes it as 00 00.
    const TEncodeCase cases[] = {
        {"NEC row 13 in CP932", u"①㈱㎝"_s, 932, Bytes({0x87, 0x40, 0x87, 0x8A, 0x87, 0x70})},
        {"NEC row 13 in EUC", u"①㈱㎝"_s, 20932, Bytes({0xAD, 0xA1, 0xAD, 0xEA, 0xAD, 0xD1})},
        // Both spellings of the wave dash and the minus reach the code page's own bytes.
        {"wave dashes CP932", u"\uFF5E\u301C"_s, 932, Bytes({0x81, 0x60, 0x81, 0x60})},
        {"wave dashes EUC", u"\uFF5E\u301C"_s, 20932, Bytes({0xA1, 0xC1, 0xA1, 0xC1})},
        {"minus EUC", u"\uFF0D\u2212"_s, 51932, Bytes({0xA1, 0xDD, 0xA1, 0xDD})},
        {"en dash CP932", u"\u2013"_s, 932, QByteArray("-")},
        {"JIS X 0213 pair", u"𠮟"_s, 932, Bytes({0x8E, 0xB6})},
        {"JIS X 0213 pair EUC", u"𠮟る"_s, 20932, Bytes({0xBC, 0xB8, 0xA4, 0xEB})},
        // Stops at the first U+0000.
        {"zero in middle", Units({u'a', 0, u'b'}), 932, QByteArray("a")},
        {"zero first", Units({0, u'b'}), 65001, QByteArray()},
        {"empty", u""_s, 932, QByteArray()},
        // Unmappable characters become '?', one per character, never a double-byte filler.
        {"unmappable CP932", u"a\U0001F600b丂"_s, 932, QByteArray("a?b?")},
        {"unmappable EUC", u"a\U0001F600"_s, 20932, QByteArray("a?")},
        {"unmappable Western", u"aあ"_s, 1252, QByteArray("a?")},
        {"Western", u"é"_s, 1252, Bytes({0xE9})},
        // The output fixes drop an unpaired surrogate before encoding.
        {"lone surrogate CP932", Units({u'a', 0xD800, u'b'}), 932, QByteArray("ab")},
        {"lone surrogate UTF-8", Units({u'a', 0xDC00}), 65001, QByteArray("a\xEF\xBF\xBD")},
        {"UTF-8 no fix", u"\uFF5E"_s, 65001, QByteArray("\xEF\xBD\x9E")},
        {"UTF-7", u"aあ"_s, 65000, QByteArray("a+MEI-")},
        {"UTF-16LE no mark", u"A\u3042"_s, 1200, Bytes({0x41, 0x00, 0x42, 0x30})},
        {"UTF-16BE keeps zero", Units({u'A', 0}), 1201, Bytes({0x00, 0x41, 0x00, 0x00})},
        {"ISO-2022-JP", u"aあ\uFF5E"_s, 50220, QByteArray("a\x1B$B$\"!A\x1B(B")},
        {"ISO-2022-JP kana to full width", u"ｶ"_s, 50220, QByteArray("\x1B$B%+\x1B(B")},
        {"raw bytes", u"A\u00A4あ"_s, 65535, Bytes({0x41, 0xA4, 0x3F})},
        {"unknown code page", u"abc"_s, 12345, QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStringUtils::UnicodeToAnsi(c.Input, c.CodePage), c.Expected) << c.Name;
}

TEST(UnicodeToAnsi, CodePageZeroEncodesWithAnsiCodePageButNoFix) {
    const TCodePageId saved = AppOptions().AnsiCodePage;
    // A code page with a fix is chosen on purpose, so that 0 and 20932 use the same converter and
    // differ only in the fix.
    AppOptions().AnsiCodePage = 20932;
    // Under 20932 the fix turns the en dash into '-'; under 0 it goes to the converter as
    // it is, which writes it differently.
    const QByteArray viaZero = TStringUtils::UnicodeToAnsi(u"\u2013"_s, 0);
    const QByteArray direct = TStringUtils::UnicodeToAnsi(u"\u2013"_s, 20932);
    AppOptions().AnsiCodePage = saved;
    EXPECT_EQ(direct, QByteArray("-"));
    // The exact bytes are left open. The check is that something was written and that it is not
    // the '-' of the fixed path.
    EXPECT_FALSE(viaZero.isEmpty());
    EXPECT_NE(viaZero, direct);
    // Runs after the restore, so 0 means the configured code page again and ① gets its CP932
    // bytes.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(u"①"_s, 0), Bytes({0x87, 0x40}));
}

TEST(TextEncoding, RoundTripOfAPageLikeText) {
    const QString text =
        u"会社名：株式会社テスト ①㈱\r\n〒１２３－４５６７ 東京都〜区\nＴＥＬ：03-1234-5678 ｶﾀｶﾅ"_s;
    for (TCodePageId codePage : {932, 20932, 65001, 1200, 1201}) {
        // The first trip may change the text: the 〜 (U+301C) comes back as U+FF5E. So the second
        // trip is compared with the first, not with the original.
        const QString once =
            TStringUtils::ToUnicode(TStringUtils::UnicodeToAnsi(text, codePage), codePage);
        EXPECT_EQ(TStringUtils::ToUnicode(TStringUtils::UnicodeToAnsi(once, codePage), codePage),
                  once)
            << codePage;
        // Changed characters are allowed but lost or added ones are not; the half-width ｶﾀｶﾅ, for
        // instance, must stay four characters.
        EXPECT_EQ(once.size(), text.size()) << codePage;
    }
}

TEST(TextEncoding, ConvertersAreUsableFromManyThreads) {
    const QByteArray page = TStringUtils::UnicodeToAnsi(QString(2000, u'あ') + u"①〜"_s, 20932);
    // Computed on the main thread before any worker starts. It holds U+FF5E where the source had
    // U+301C, and both encode to A1 C1, so encoding it must give page again exactly.
    const QString expected = TStringUtils::ToUnicode(page, 20932);
    // The workers only count mismatches, and the single check runs on the main thread. Four
    // threads with 200 rounds of three comparisons make 2,400 chances to fail.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (TStringUtils::ToUnicode(page, 20932) != expected) ++failures;
                if (TStringUtils::UnicodeToAnsi(expected, 20932) != page) ++failures;
                if (TStringUtils::Convert(u"１２"_s, LCMAP_HALFWIDTH) != u"12"_s) ++failures;
            }
        });
    // The workers use page, expected and failures by reference, so they must all end before the
    // count is read and these locals go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(CodePage, Preamble) {
    EXPECT_EQ(TCodePage::GetPreamble(65001), Bytes({0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(TCodePage::GetPreamble(1200), Bytes({0xFF, 0xFE}));
    EXPECT_EQ(TCodePage::GetPreamble(1201), Bytes({0xFE, 0xFF}));
    for (TCodePageId codePage : {0, 932, 1252, 20932, 51932, 50220, 65000, 65535})
        EXPECT_TRUE(TCodePage::GetPreamble(codePage).isEmpty()) << codePage;
    // Unlike decoding and encoding, which return nothing for the unknown 12345, asking for its
    // preamble must throw. The message has to name the number. FAIL() is reached only if the call
    // returns.
    try {
        TCodePage::GetPreamble(12345);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("12345"), std::string::npos) << e.what();
    }
}

TEST(Convert, HalfWidth) {
    // Characters without a half-width form pass through unchanged, such as 漢字①, and the
    // ideographic space U+3000 becomes a plain space.
    const std::pair<QString, QString> cases[] = {
        {u"１２３－４５６７"_s, u"123-4567"_s},
        {u"ＴＥＬ：０３\u3000（１２３４）"_s, u"TEL:03 (1234)"_s},
        {u"！～"_s, u"!~"_s},
        {u"ガ"_s, u"ｶﾞ"_s},  // a voiced letter becomes two characters
        {u"漢字①"_s, u"漢字①"_s},
        {u""_s, u""_s},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(TStringUtils::Convert(input, LCMAP_HALFWIDTH), expected);
    // Without the flag the text must come back as it was.
    EXPECT_EQ(TStringUtils::Convert(u"１"_s, 0), u"１"_s);
}

}  // namespace
