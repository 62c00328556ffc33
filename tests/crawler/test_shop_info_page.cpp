/*
 * Feeds hand-built shop information pages to the parser and compares all nine resulting fields at
 * once. A helper wraps a definition list in the usual page frame, so most cases state only the
 * lines that differ, and a second helper lists the expected values in field order. The last test
 * checks the text functions for cutting, trimming and decoding directly.
 */
#include <gtest/gtest.h>

#include "crawler/page_text.h"
#include "crawler/shop_info_page.h"
#include "qstring_printer.h"

namespace {

// An information page with the usual layout; every "|" becomes the line end Eol.
QString InfoPage(const QString& Eol, const QString& Dl) {
    QString page = QStringLiteral(
                       "<html><body>|"
                       "<table><tr><td><b>会社概要</b>|"
                       "<p>|"
                       "<dl>|") +
                   Dl +
                   QStringLiteral(
                       "</dl>|"
                       "</td></tr></table>|"
                       "<p>特定電子メールを送信しています。</p>|"
                       "</body></html>|");
    // Runs over the finished page, so a "|" inside Dl would be turned into a line end as well.
    return page.replace('|', Eol);
}

// Holds "|" where lines end; each test replaces it in a copy, because replace() changes the string
// it is called on.
const QString StandardDl = QStringLiteral(
    "<dt>株式会社見本商店|"
    "<dd>〒123-4567 東京都千代田区見本町1-2-3|"
    "<dd>TEL:03-1234-5678 FAX:03-1234-5679|"
    "<dd>店舗運営責任者: 見本 太郎|"
    "<dd>店舗セキュリティ責任者: 見本 花子|"
    "<dd>店舗連絡先: <a href=\"mailto:info@shop.test\">info@shop.test</a>|");

// The order of the arguments is the order of the members. Spam is "○" in every case built with
// InfoPage that has a company name, since the frame itself contains the mail notice.
TShopInfoFields Fields(const QString& CompanyName, const QString& PostCode, const QString& Address,
                       const QString& Tel, const QString& Fax, const QString& Person,
                       const QString& Security, const QString& Email, const QString& Spam) {
    return {CompanyName, PostCode, Address, Tel, Fax, Person, Security, Email, Spam};
}

TEST(ShopInfoPage, ReadsEveryFieldOfTheUsualLayout) {
    EXPECT_EQ(ParseShopInfoPage(InfoPage("\n", QString(StandardDl).replace('|', '\n'))),
              Fields("株式会社見本商店", "123-4567", "東京都千代田区見本町1-2-3", "03-1234-5678",
                     "03-1234-5679", "見本 太郎", "見本 花子", "info@shop.test", "○"));
}

TEST(ShopInfoPage, CrLfLinesGiveTheSameValuesAsLfLines) {
    // Compares two parses with each other; the test above pins down what the LF version must
    // yield.
    EXPECT_EQ(ParseShopInfoPage(InfoPage("\r\n", QString(StandardDl).replace('|', "\r\n"))),
              ParseShopInfoPage(InfoPage("\n", QString(StandardDl).replace('|', '\n'))));
}

TEST(ShopInfoPage, ValuesAreDecodedAndTrimmed) {
    // References are decoded before a line is split and trimmed: "FAX&#58;" still works as the fax
    // label, and a trailing "&#12288;" becomes U+3000 and is then removed. Decoding happens once,
    // so "&amp;lt;" ends as "&lt;". A lone surrogate becomes U+FFFD, and "&#150;" is read as the
    // en dash U+2013.
    const struct {
        const char* Name;
        QString Dl;
        TShopInfoFields Expected;
    } cases[] = {
        {"references in every line, a character beyond U+FFFF whole",
         "<dt>&#x9DD7;&amp;&#x20B9F;商店&copy;\n"
         "<dd>〒123-4567 東京都&lt;見本&gt;町&#12288;\n"
         "<dd>TEL:03&#45;1234 FAX&#58;03-9999\n"
         "<dd>店舗運営責任者: &quot;太郎&quot;\n"
         "<dd>店舗セキュリティ責任者: 花子&apos;s\n"
         "<dd>店舗連絡先: <a href=\"mailto:a&amp;b@x\">a&amp;b@x</a>\n",
         Fields("鷗&\U00020B9F商店©", "123-4567", "東京都<見本>町", "03-1234", "03-9999",
                "\"太郎\"", "花子's", "a&b@x", "○")},
        {"company name trimmed of spaces, U+3000 and &nbsp;",
         "<dt>  有限会社ソイ　&nbsp;\r\n<dd>〒123-4567　住所 \t\r\n",
         Fields("有限会社ソイ", "123-4567", "住所", "", "", "", "", "", "○")},
        {"a reference is decoded once and an unknown one stays",
         "<dt>&amp;lt; &bogus; &#xD800; &#150;\n",
         Fields("&lt; &bogus; \uFFFD \u2013", "", "", "", "", "", "", "", "○")},
        {"a reference is decoded once in every field",
         "<dt>A&amp;amp;\n"
         "<dd>〒123-4567 B&amp;amp;\n"
         "<dd>TEL:C&amp;amp; FAX:D&amp;amp;\n"
         "<dd>店舗運営責任者: E&amp;amp;\n"
         "<dd>店舗セキュリティ責任者: F&amp;amp;\n"
         "<dd>店舗連絡先: <a href=\"mailto:g@x\">G&amp;amp;</a>\n",
         Fields("A&amp;", "123-4567", "B&amp;", "C&amp;", "D&amp;", "E&amp;", "F&amp;", "G&amp;",
                "○")},
        {"a raw CR inside the contact link's text reads as a space",
         "<dt>店\n<dd>店舗連絡先: <a href=\"mailto:a@x\">a@x\rお問い合わせ</a>\n",
         Fields("店", "", "", "", "", "", "", "a@x お問い合わせ", "○")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseShopInfoPage(InfoPage("\n", c.Dl)), c.Expected) << c.Name;
    }
}

TEST(ShopInfoPage, LineVariants) {
    // Full-width digits come out as ASCII, and the 8 characters of the postcode are cut off before
    // the address is read. Without a postcode the address stays empty too. The search moves
    // forward from the telephone line, so a manager's line above it is lost while a security line
    // below it is found.
    const struct {
        const char* Name;
        QString Dl;
        TShopInfoFields Expected;
    } cases[] = {
        {"full-width postcode, address cut after as many characters",
         "<dt>店\n<dd>〒１２３－４５６７　大阪府見本市\n",
         Fields("店", "123-4567", "大阪府見本市", "", "", "", "", "", "○")},
        {"postcode line without a postcode", "<dt>店\n<dd>〒住所は非公開\n",
         Fields("店", "", "", "", "", "", "", "", "○")},
        {"telephone without fax", "<dt>店\n<dd>TEL: \t06-0000-0000 \n",
         Fields("店", "", "", "06-0000-0000", "", "", "", "", "○")},
        {"several mail links: the last one",
         "<dt>店\n<dd>店舗連絡先: <a href=\"mailto:a@x\">a@x</a>, <a href=\"mailto:b@x\">b@x</a>\n",
         Fields("店", "", "", "", "", "", "", "b@x", "○")},
        {"a line above the telephone line is passed over",
         "<dt>店\n<dd>店舗運営責任者: 上\n<dd>TEL:1\n<dd>店舗セキュリティ責任者: 下\n",
         Fields("店", "", "", "1", "", "", "下", "", "○")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseShopInfoPage(InfoPage("\n", c.Dl)), c.Expected) << c.Name;
    }
}

// The company name decides whether anything is read: without it the result equals a default one,
// even though the frame contains the mail notice.
TEST(ShopInfoPage, PagesOfAnotherShape) {
    // No company name: nothing is read, not even the telephone or the flag.
    EXPECT_EQ(ParseShopInfoPage(InfoPage("\n", "<dd>TEL:03-1111-2222\n")), TShopInfoFields{});
    // No "<b>": the block is empty, so only the whole-page fields are found.
    const QString noBold = QStringLiteral(
        "<p>\n<dt>店\n<dd>〒123-4567 住所\n<dd>TEL:1 FAX:2\n"
        "<dd>店舗運営責任者: 人\n</td></table>特定電子メール\n");
    // Telephone and fax are searched in the whole page, while postcode, address and manager come
    // from the block and stay empty.
    EXPECT_EQ(ParseShopInfoPage(noBold), Fields("店", "", "", "1", "2", "", "", "", "○"));
    EXPECT_EQ(ParseShopInfoPage(QString()), TShopInfoFields{});
}

TEST(PageText, AdvancePastAndStandardTrim) {
    // The cut is the found position plus the length of the text: 3 + 2 = 5 leaves "def". An absent
    // text has position -1, so -1 + 3 = 2 characters go and "cdef" remains.
    const struct {
        QString Block, Found, Expected;
    } advances[] = {
        {"abcXYdef", "XY", "def"},
        {"abcXY", "XY", ""},
        {"abcdef", "XYZ", "cdef"},  // absent: the front still loses length - 1 characters
        {"ab", "XYZ", ""},
    };
    for (const auto& c : advances) {
        EXPECT_EQ(TPageText::AdvancePast(c.Block, c.Found), c.Expected) << c.Block.toStdString();
    }
    // Control characters such as U+0001 are trimmed along with blanks, but only at the ends.
    EXPECT_EQ(TPageText::StandardTrim(QStringLiteral("\t\r\n a b\x01\r")), "a b");
    EXPECT_EQ(TPageText::StandardTrim(QStringLiteral("　a　")), "　a　");  // U+3000 stays
    EXPECT_EQ(TPageText::Value(QStringLiteral("\r　&nbsp;a&#32;b\u0085&#x3000;\r")), "a b");
    // Each line break or tab inside a value becomes one space, so CR LF gives two.
    EXPECT_EQ(TPageText::Value(QStringLiteral("a&#10;b\tc\r\nd")), "a b c  d");  // one line
}

}  // namespace
