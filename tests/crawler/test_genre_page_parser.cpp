/*
 * Checks how shops are read from a genre's listing page and how the address of the following page
 * is found. Cell and Row build the HTML of a listing, with the row marks taken from the parser,
 * and the fixture sets the two root addresses that shop links and icons are matched against. Parse
 * is tested on a whole page, ParseShopHtml on single cells, and GetNextPageUrl on bare links
 * without the fixture.
 */
#include <gtest/gtest.h>

#include "app_options_scope.h"
#include "crawler/genre_page_parser.h"
#include "qstring_printer.h"

namespace {

using TShop = TGenrePageParser::TShop;

const QString Root = QStringLiteral("http://mall.test/");
const QString ImageRoot = QStringLiteral("http://img.mall.test/");

QString Icon() {
    return QStringLiteral("<img src=\"") + ImageRoot +
           QStringLiteral(
               "com/img/icon/cir_soy.gif\" alt=\"ショップオブザイヤー\" width=14 "
               "height=14 hspace=2 align=\"absmiddle\">");
}

// Before lands between the font tag and the link, which is where the icon stands in a listing.
QString Cell(const QString& Url, const QString& Name, const QString& Before = QString()) {
    return QStringLiteral("<td><font size=-1>") + Before + QStringLiteral("<a href=\"") + Url +
           QStringLiteral("\" target=\"_top\"><b>") + Name + QStringLiteral("</b></a></font>");
}

QString Row(const QString& Content) {
    return TGenrePageParser::RowStart + QStringLiteral("<td>1</td>") + Content +
           TGenrePageParser::RowEnd + "\n";
}

class GenrePageParserTest : public ::testing::Test {
  protected:
    // Set up before each test body runs, so that ProcessRoots() called there gives these two
    // roots.
    TAppOptionsScope FOptions{Root, ImageRoot};
};

TEST_F(GenrePageParserTest, ReadsTheShopRowsInPageOrder) {
    // Nine links or rows go in and three shops come out: alpha, beta and zeta. The line break
    // before アルファ is dropped, and both &amp; and the numeric entity are decoded, the latter to a
    // character beyond U+FFFF that takes two QString units. A rejected row does not stop the
    // reading, since zeta follows four of them.
    const QString page = Cell(Root + "outside/", "表の外") + "\n" +  // not inside a row
                         Row(Cell(Root + "alpha/", "\r\nアルファ &amp; 店&#x1F600;")) +
                         Row(Cell(Root + "beta/", "ベータ", Icon())) +  // shop-of-the-year icon
                         Row(Cell(Root + "gamma", "ガンマ")) +          // no trailing "/"
                         Row(QStringLiteral("<td>広告</td>")) +         // no shop link
                         Row(Cell("http://other.test/delta/", "デルタ")) +
                         Row(Cell(Root + "epsilon/", "")) +  // no name
                         Row(Cell(Root + "zeta/x/", "ゼータ")) + TGenrePageParser::RowStart +
                         Cell(Root + "eta/", "エータ");  // unfinished row

    const TGenrePageParser::TShopDynArray expected{
        TShop::Create("アルファ & 店\U0001F600", Root + "alpha/"),
        TShop::Create("ベータ", Root + "beta/"),
        TShop::Create("ゼータ", Root + "zeta/x/"),
    };
    EXPECT_EQ(TGenrePageParser::Parse(page, ProcessRoots()), expected);
}

TEST_F(GenrePageParserTest, ParseShopHtmlIgnoresTheIconAndIsBlankWithoutALink) {
    EXPECT_EQ(TGenrePageParser::ParseShopHtml(Cell(Root + "a/", "A", Icon()), ProcessRoots()),
              TShop::Create("A", Root + "a/"));
    EXPECT_EQ(TGenrePageParser::ParseShopHtml(Cell(Root + "a", "A"), ProcessRoots()), TShop::Blank());
    EXPECT_EQ(TGenrePageParser::ParseShopHtml(Cell(Root + "a/", " &nbsp;"), ProcessRoots()), TShop::Blank());
    EXPECT_EQ(TGenrePageParser::ParseShopHtml(QString(), ProcessRoots()), TShop::Blank());
}

TEST_F(GenrePageParserTest, ConfiguredRootsMatchLiterally) {
    // A dot of the configured root must not stand for any character.
    EXPECT_EQ(TGenrePageParser::ParseShopHtml(Cell("http://mallxtest/a/", "A"), ProcessRoots()), TShop::Blank());
    // Only one dot of the image root becomes an "x", and the shop link itself is good. The blank
    // result therefore comes from the icon: an image from elsewhere before the link makes the cell
    // unreadable instead of being skipped.
    const QString otherIcon = QString(Icon()).replace("img.mall.test", "imgxmall.test");
    EXPECT_EQ(TGenrePageParser::ParseShopHtml(Cell(Root + "a/", "A", otherIcon), ProcessRoots()), TShop::Blank());
}

// The link text needs a number between 次の and 件, and the bold tag must follow the link tag
// directly, so a single space between them gives an empty result. With a link back and a link
// onward on one page, "b" is returned and not "a". The address keeps its "&amp;".
TEST(GetNextPageUrl, ReturnsTheHrefOfTheNextLinkUnchanged) {
    const struct {
        QString Page;
        QString Expected;
    } cases[] = {
        {"<a href=\"/list?g=1&amp;p=2\"><b>次の50件</b></a>", "/list?g=1&amp;p=2"},
        {"<a href=\"a\"><b>前の50件</b></a> <a href=\"b\"><b>次の7件</b></a>", "b"},
        {"<a href=\"b\"><b>次の件</b></a>", ""},
        {"<a href=\"b\"> <b>次の50件</b></a>", ""},
        {"最後のページ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNextPageUrl(c.Page), c.Expected) << c.Page.toStdString();
}

}  // namespace
