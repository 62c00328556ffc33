/*
 * Runs the storing of genres and shops against a test database, from page text to table rows.
 * GenreIndexPage and ListingPage write pages that the real parsers accept; StoreGenres and
 * AddListedShops parse and store them, and the tests read the result back through LoadGenres or
 * plain selects. The genre table is replaced on each run, while shops are only added, once per
 * address.
 */
#include <gtest/gtest.h>

#include "app_options_scope.h"
#include "crawler/genre_index_page_parser.h"
#include "crawler/genre_list.h"
#include "crawler/genre_page_parser.h"
#include "crawler/listed_shops.h"
#include "qstring_printer.h"
#include "test_database.h"

namespace {

const QString Root = QStringLiteral("http://mall.test/");

QString GenreIndexPage(const QStringList& NamesAndUrls) {
    QString links;
    // The list alternates name and address, and the address fills %1. A last name without an
    // address is left out.
    for (int i = 0; i + 1 < NamesAndUrls.size(); i += 2) {
        links +=
            QStringLiteral("<dt><span class=\"shpTpGnrCategory\"><a href=\"%1\">%2</a></span>\n")
                .arg(NamesAndUrls[i + 1], NamesAndUrls[i]);
    }
    return TGenreIndexPageParser::StartMarker + "<noscript>\n" + links + "</noscript>" +
           TGenreIndexPageParser::EndMarker;
}

QString ListingPage(const QStringList& Codes) {
    QString page;
    for (const QString& code : Codes) {
        page += TGenrePageParser::RowStart + "<td><font size=-1><a href=\"" + Root + code +
                "/\" target=\"_top\"><b>店" + code + "</b></a></font>" + TGenrePageParser::RowEnd;
    }
    return page;
}

class ListingStoreTest : public ::testing::Test {
  protected:
    TAppOptionsScope FOptions{Root, QStringLiteral("http://img.mall.test/")};
    // GoogleTest builds a new fixture for each test, so the exact row lists expected below do not
    // depend on which tests ran before.
    TTestDatabase FDb;
    TDbQuery& Query() { return FDb.Data.WorkQuery; }
    // Ordering by ID shows the rows in the order they were stored, which the tests compare with
    // the page order.
    QList<QStringList> Shops() {
        return FDb.Rows("select GENRE, URL, SHOP_NAME, SHOP_URL from SHOPS order by ID");
    }
};

TEST_F(ListingStoreTest, StoreGenresReplacesTheTableAndLoadGenresReadsItInPageOrder) {
    const QString page = GenreIndexPage({"本", "http://mall.test/g/1/", "食品&amp;飲料",
                                         "http://mall.test/g/2/", "本", "http://mall.test/g/3/"});
    EXPECT_EQ(StoreGenres(Query(), page), 3);
    const TAllShopPageParser::TGenreDynArray first = LoadGenres(Query());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].GenreName, "食品&飲料");  // stored as read
    EXPECT_EQ(first[2].Url, "http://mall.test/g/3/");
    EXPECT_LT(first[0].Id, first[1].Id);
    EXPECT_LT(first[1].Id, first[2].Id);

    // A second run stores the same genres under higher numbers.
    EXPECT_EQ(StoreGenres(Query(), page), 3);
    const TAllShopPageParser::TGenreDynArray second = LoadGenres(Query());
    ASSERT_EQ(second.size(), 3u);
    // The IDs of the first run ascend, so first[2].Id is its highest, and each new ID has to lie
    // above it.
    for (size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(second[i].GenreName, first[i].GenreName);
        EXPECT_EQ(second[i].Url, first[i].Url);
        EXPECT_GT(second[i].Id, first[2].Id);
    }

    // A page without genres empties the list.
    EXPECT_EQ(StoreGenres(Query(), "<html></html>"), 0);
    EXPECT_TRUE(LoadGenres(Query()).empty());
}

TEST_F(ListingStoreTest, AddListedShopsStoresEachAddressOnceUnderTheFirstGenre) {
    // The second page repeats a and b, which stay under 一, and lists c twice, so it adds only
    // o'neil and c. The apostrophe has to reach the table unchanged, in the address as well as the
    // name.
    AddListedShops(Query(), ListingPage({"a", "b"}), "一", ProcessRoots());
    AddListedShops(Query(), ListingPage({"b", "o'neil", "c", "c", "a"}), "二", ProcessRoots());
    // Storing a page again (as after a failed commit) adds nothing.
    AddListedShops(Query(), ListingPage({"o'neil", "c"}), "二", ProcessRoots());

    const QList<QStringList> expected{
        {"一", Root + "a/", "店a", "a"},
        {"一", Root + "b/", "店b", "b"},
        {"二", Root + "o'neil/", "店o'neil", "o'neil"},
        {"二", Root + "c/", "店c", "c"},
    };
    EXPECT_EQ(Shops(), expected);
}

// One row the columns cannot hold as listed costs no other shop of the page its place: a
// name longer than its column (3,000 bytes) is cut (and told), an address longer than its
// column (300 bytes) cannot be cut and leaves only that shop out (and is told).
TEST_F(ListingStoreTest, AShopThatDoesNotFitItsColumnsCostsTheOthersNothing) {
    QString page = ListingPage({"a", "b"});
    page.replace("店b", "店" + QString(1200, u'名'));
    const QString longCode = QString(300, u'x');
    // The code alone fills the 300 bytes; with the 17 of the root and the closing slash the
    // address comes to 318. It stands before c and d to show that the shops after it are still
    // stored.
    page += ListingPage({longCode, "c", "d"});
    const TListedShopsReport report = AddListedShops(Query(), page, "一", ProcessRoots());

    EXPECT_EQ(report.NamesCut, QStringList{Root + "b/"});
    EXPECT_EQ(report.UrlsLeftOut, QStringList{Root + longCode + "/"});
    const QList<QStringList> stored = Shops();
    ASSERT_EQ(stored.size(), 4);
    // The name has 1,201 characters of 3 bytes each in UTF-8, 3,603 bytes in all. The 3,000 bytes
    // of the column hold 1,000 of them: 店 and 999 of the 1,200 that follow.
    EXPECT_EQ(stored[1][2], "店" + QString(999, u'名'));
    // Index 3 is d, directly after a, b and c, so the shop left out has no row at all.
    EXPECT_EQ(stored[3], (QStringList{"一", Root + "d/", "店d", "d"}));
}

TEST_F(ListingStoreTest, APageWithoutShopsNeverReachesTheDatabase) {
    TDbQuery unconnected;  // any statement on it would fail
    EXPECT_NO_THROW(AddListedShops(unconnected, "<html>該当なし</html>", "一", ProcessRoots()));
    // This page does have a row, but no shop link in it. The decision must rest on the shops
    // found, not on whether the page holds rows.
    EXPECT_NO_THROW(AddListedShops(
        unconnected, TGenrePageParser::RowStart + "<td>広告</td>" + TGenrePageParser::RowEnd,
        "一", ProcessRoots()));
}

TEST_F(ListingStoreTest, ShopsShareTheGenreSequence) {
    StoreGenres(Query(), GenreIndexPage({"本", "u1", "服", "u2"}));
    AddListedShops(Query(), ListingPage({"a"}), "本", ProcessRoots());
    // The genres are stored first and the last one has the highest ID. If SHOPS were numbered on
    // its own, its first shop could get an ID no higher than that.
    const qint32 lastGenre = LoadGenres(Query()).back().Id;
    EXPECT_GT(FDb.Rows("select ID from SHOPS").at(0).at(0).toInt(), lastGenre);
}

}  // namespace
