/*
 * Runs the genre list job and the shop collection job against a local sample marketplace and a
 * test database, then compares the stored rows, statuses, pauses, progress calls and request
 * counts with what that marketplace says it serves. A test calls Start first, because the helpers
 * that build genres, statuses and expected tables read the running marketplace. It then writes a
 * check list if it needs one, sets any option that differs from the defaults of Start, and runs a
 * job with a recording host. The database and the HTTP client live for the whole test, so a second
 * run begins with the rows and the connection state the first one left.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "model/marketplace_roots.h"
#include "../crawler/app_options_scope.h"
#include "../crawler/qstring_printer.h"
#include "../crawler/test_database.h"
#include "crawler/fetch_policy.h"
#include "crawler/genre_list.h"
#include "crawler/genre_list_job.h"
#include "crawler/http_client.h"
#include "crawler/shop_collection_job.h"
#include "model/db_utils.h"
#include "model/shop_repository.h"
#include "recording_host.h"
#include "sample_marketplace.h"
#include "settings/config.h"

namespace {

// The last status of a run that reached its end. A cancelled run posts CancelledStatus in its
// place, so the last status tells the two apart.
const QString FinalStatus = QStringLiteral("取得処理を終了しました。");
const QString CancelledStatus = QStringLiteral("取得処理を中断しました。");

class CrawlJobTest : public ::testing::Test {
  protected:
    // May be called again within a test: the new marketplace replaces the old one, and references
    // into the old one's genres or shops are then dangling. The database keeps its rows.
    void Start(TSampleMarketplaceOptions Options) {
        // Port 0 lets the system choose a free port, so the addresses are known only once the
        // server has started. The root URLs must therefore be copied into the options after
        // start().
        Options.Port = 0;
        FMarket = std::make_unique<TSampleMarketplace>(Options);
        FMarket->start();
        AppOptions().MarketplaceRootUrl = FMarket->rootUrl();
        AppOptions().MarketplaceImageRootUrl = FMarket->imageRootUrl();
        // Every call puts the pause back to 500, so a test that wants no pauses has to set PauseMs
        // after Start, not before it.
        AppOptions().PauseMs = 500;  // recorded, never slept
        AppOptions().RetryWaitMs = 1000;
    }

    // Index is 0-based and the ID is one more, so Genre(0) has ID 1. The address is that of the
    // genre's first listing page.
    TAllShopPageParser::TGenre Genre(int Index) const {
        // The genre list holds names as read.
        return {Index + 1, TSampleMarketplace::asRead(FMarket->genres()[Index].Name),
                FMarket->listingUrl(Index, 1)};
    }

    // Writes the same file that RunShopJob hands to the job, so it has to be called before the run
    // whose marks it should affect.
    void SetCheckList(const QStringList& Codes) {
        TConfig config(SettingsFile());
        config.CheckList = Codes;
        config.Save();
    }
    QString SettingsFile() const { return FSettingsDir.filePath(QStringLiteral("Vantrel.ini")); }

    void RunShopJob(TRecordingHost& Host, const TAllShopPageParser::TGenreDynArray& Genres) {
        CollectAllShops(Host, FDb.Data, FClient, Genres, SettingsFile());
    }

    // The stored shops whose grid columns (sort keys, search texts) the writers left out.
    int ShopsWithoutGridColumns() {
        // This is the work query the jobs use too, so call this between runs. The company columns
        // are tested only where a company name is stored: a shop without details has none, and its
        // SEARCH_DETAILS may be empty but not null.
        TDbQuery& query = FDb.Data.WorkQuery;
        query.SetSQL(QStringLiteral(
            "select count(*) from SHOPS where SEARCH_LISTED is null or SORT_URL is null or "
            "SORT_GENRE is null or SORT_SHOP_NAME is null or SEARCH_DETAILS is null or "
            "(COMPANY_NAME<>'' and (SORT_COMPANY_NAME is null or SEARCH_DETAILS=''))"));
        return TDBUtils::ScalarInteger(query);
    }

    // The stored shops in ID order, in the columns of the marketplace's expected table.
    QList<QStringList> ShopTable() {
        QList<QStringList> rows;
        TDbQuery& query = FDb.Data.WorkQuery;
        // Starts below the first ID and asks for the next one until the result is no longer
        // positive. The tests address the columns by position: 2 is the information page address,
        // 3 to 11 are the details and 12 is the check mark.
        for (qint32 id = FindNextId(query, 0); id > 0; id = FindNextId(query, id)) {
            const TShop s = TShopRepository::FindById(query, id);
            rows.append({s.FGenre, s.FShopName, s.GetInfoUrl(ProcessRoots().Root), s.FCompanyName, s.FPostCode,
                         s.FAddress, s.FTel, s.FFax, s.FAadministrationPerson, s.FSecurityPerson,
                         s.FEmail, TDBUtils::Bool2Str(s.FSpam), TDBUtils::Bool2Str(s.FChecked)});
        }
        return rows;
    }

    // GenreIndex is 0-based but Page is 1-based: PageStatus(0, 2) is the second page of the first
    // genre.
    QString PageStatus(int GenreIndex, int Page) const {
        return TSampleMarketplace::asRead(FMarket->genres()[GenreIndex].Name) + QStringLiteral(" ジャンル ") +
               QString::number(Page) + QStringLiteral(" ページの取得中...");
    }
    // Number is 1-based and counts through the whole run; it does not start again with each genre.
    static QString ShopStatus(int Number, const QString& Name) {
        return QStringLiteral("(%1) ").arg(Number) + Name + QStringLiteral(" 情報の取得中...");
    }

    // What a run without faults or cancel posts, in order.
    QStringList CleanRunStatuses(const QList<int>& GenreIndexes) const {
        // All listing pages of all genres come first, and only then the shops. Two genres with 3
        // and 2 pages and 14 shops between them give 5 page statuses, (1) to (14), and the final
        // status. The names go to the marketplace unconverted, while PageStatus converts them to
        // the form in which they are read.
        QStringList statuses, names;
        for (int g : GenreIndexes) {
            names.append(FMarket->genres()[g].Name);
            for (int p = 1; p <= FMarket->listingPageCount(g); ++p)
                statuses.append(PageStatus(g, p));
        }
        const QList<QStringList> table = FMarket->expectedShopTable(names);
        for (int i = 0; i < table.size(); ++i) statuses.append(ShopStatus(i + 1, table[i][1]));
        statuses.append(FinalStatus);
        return statuses;
    }

    // Empties the company name through the spam flag and keeps genre, shop name, address and check
    // mark, which is how a listed but unread shop is stored. The rows are taken by value, so the
    // caller's complete table stays usable.
    static QList<QStringList> WithoutDetails(QList<QStringList> Rows) {
        for (QStringList& row : Rows) {
            for (int column = 3; column <= 11; ++column) row[column].clear();
        }
        return Rows;
    }

    // Returns how often the shop's information page was requested. The counter is keyed by path,
    // and the root address ends in a slash: with a root of 22 characters, mid(21) keeps that slash
    // as the start of the path.
    static int InfoPath(const TSampleMarketplace& Market, const TSampleShop& Shop) {
        return Market.requestCount(Market.infoUrl(Shop).mid(Market.rootUrl().size() - 1));
    }

    // Declared first and so destroyed last, after the client, the database and the marketplace.
    // The roots are empty until Start fills them in.
    TAppOptionsScope FOptions{QString(), QString()};
    QTemporaryDir FSettingsDir;
    // Null until Start is called; the helpers dereference it without a check.
    std::unique_ptr<TSampleMarketplace> FMarket;
    TTestDatabase FDb;
    THttpClient FClient;
};

TEST_F(CrawlJobTest, GenreListJobStoresTheIndexAndRefreshesTheListOnce) {
    Start({.Genres = 5});
    TRecordingHost host;
    TAllShopPageParser::TGenreDynArray loaded;
    const auto refresh = [&] { loaded = LoadGenres(FDb.Data.WorkQuery); };

    CollectGenreList(host, FDb.Data, FClient, refresh);
    EXPECT_EQ(host.Statuses,
              QStringList({"ジャンル一覧情報の取得中...", "ジャンル一覧情報を取得しました"}));
    // The refresh went through the host's synchronized call, and did so once for the whole list
    // rather than once per genre.
    EXPECT_EQ(host.Synchronized, 1);
    ASSERT_EQ(loaded.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(loaded[i].GenreName, FMarket->genreNames()[i]);
        EXPECT_EQ(loaded[i].Url, FMarket->listingUrl(i, 1));
    }
    EXPECT_FALSE(FDb.Data.WorkTransaction.Active());  // committed before the refresh

    const qint32 firstRunLastId = loaded.back().Id;
    CollectGenreList(host, FDb.Data, FClient, refresh);
    ASSERT_EQ(loaded.size(), 5u);
    // The second run replaces the rows instead of adding to them or keeping them: there are still
    // five, but with new IDs. If the first run ended at ID 5, the second begins at 6 or later.
    EXPECT_GT(loaded.front().Id, firstRunLastId);
}

TEST_F(CrawlJobTest, ShopJobStoresTheTickedGenresAsTheMarketplaceListsThem) {
    Start({.Genres = 4, .ShopsPerGenre = 12, .ShopsPerPage = 5});
    // Genre 2 stays unticked, so a shop listed only there must not appear in the table.
    const QList<int> ticked{0, 1, 3};
    QStringList names;
    for (int g : ticked) names.append(FMarket->genres()[g].Name);
    QList<QStringList> expected = FMarket->expectedShopTable(names);
    const TSampleShop& marked = FMarket->shops()[FMarket->genres()[1].ShopIndexes[2]];
    // The second code matches no shop and must have no effect on the stored table.
    SetCheckList({marked.Code, "no-such-shop"});

    // A shop under two ticked genres is stored under the first and read once.
    const TSampleShop* shared = nullptr;
    for (const TSampleShop& shop : FMarket->shops()) {
        // The shop's first two genres must both be ticked, because the test later expects it under
        // GenreNames[0]. Were its first genre unticked, it would be stored under another one. The
        // loop keeps the last match; any match would do.
        if (shop.GenreNames.size() >= 2 && names.contains(shop.GenreNames[0]) &&
            names.contains(shop.GenreNames[1]))
            shared = &shop;
    }
    ASSERT_NE(shared, nullptr) << "the sample marketplace should list a shop twice";

    TRecordingHost host;
    RunShopJob(host, {Genre(0), Genre(1), Genre(3)});

    // The marketplace's table knows nothing of the check list, so the mark is added here. The row
    // is found by address, since a shop shared between genres shifts the positions of later rows.
    for (QStringList& row : expected) {
        if (row[2] == FMarket->infoUrl(marked)) row[12] = "○";
    }
    EXPECT_EQ(ShopTable(), expected);
    EXPECT_EQ(ShopsWithoutGridColumns(), 0);
    EXPECT_EQ(host.Statuses, CleanRunStatuses(ticked));
    EXPECT_EQ(InfoPath(*FMarket, *shared), 1);
    EXPECT_EQ(FDb.Rows("select GENRE from SHOPS where SHOP_URL='" + shared->Code + "'"),
              QList<QStringList>{{shared->GenreNames[0]}});

    // A pause after every page, every genre and every shop, nowhere else.
    int pages = 0;
    for (int g : ticked) pages += FMarket->listingPageCount(g);
    // With 9 pages, 3 genres and 30 shops this is 42 pauses, each of 500.
    EXPECT_EQ(host.Pauses(), std::vector<int>(pages + ticked.size() + expected.size(), 500));

    // The bar runs twice: first with one step per genre, then, after a reset and a new maximum,
    // with one step per stored shop.
    std::vector<std::string> progress{
        "max 3",     "step", "step", "step", "position 0", "max " + std::to_string(expected.size()),
        "position 0"};
    progress.insert(progress.end(), expected.size(), "step");
    EXPECT_EQ(host.Progress, progress);
}

TEST_F(CrawlJobTest, PassingFailuresAreAskedAgainUntilEveryPageIsRead) {
    Start({.Genres = 2, .ShopsPerGenre = 10, .ShopsPerPage = 4, .Seed = 7, .ErrorRate = 0.3});
    TRecordingHost host;
    RunShopJob(host, {Genre(0), Genre(1)});

    const QList<QStringList> expected =
        FMarket->expectedShopTable({FMarket->genres()[0].Name, FMarket->genres()[1].Name});
    EXPECT_EQ(ShopTable(), expected);

    // Each failure is shown; the same page follows it, a listing page with its status again,
    // an information page silently, after a wait that doubles with each failure in a row.
    int pageErrors = 0, shopErrors = 0;
    QString page;  // the status of the page being asked for
    int failures = 0;
    std::vector<int> waits;
    // Starts at 1 because each error is judged by the status before it; the first status belongs
    // to a listing page.
    for (int i = 1; i < host.Statuses.size(); ++i) {
        const QString& status = host.Statuses[i];
        if (!status.startsWith("エラー：")) {
            // A repeated listing page posts the same status again, which must not reset the count.
            // Only a different status means that another page has begun.
            if (status != page) failures = 0;
            page = status;
            continue;
        }
        // The shift uses the count before it is raised: three failures in a row give 1000, 2000
        // and 4000, and the next page starts at 1000 again.
        waits.push_back(1000 << failures++);
        const QString before = host.Statuses[i - 1];
        if (before.endsWith(" ページの取得中...")) {
            ++pageErrors;
            EXPECT_EQ(host.Statuses.value(i + 1), before) << "the same page is requested again";
        } else {
            // A second failure in a row of an information page follows another error, not a shop
            // status, and lands here too. A listing page cannot, as its status is posted again
            // between two errors.
            ++shopErrors;
        }
    }
    ASSERT_GT(pageErrors, 0) << "the seed should make some listing pages fail";
    ASSERT_GT(shopErrors, 0) << "the seed should make some information pages fail";
    std::vector<int> retryWaits;
    // Retry waits are 1000 or more, so whatever is not 500 is a retry wait.
    for (int pause : host.Pauses())
        if (pause != 500) retryWaits.push_back(pause);
    EXPECT_EQ(retryWaits, waits);
    // Each listing request posts a status, repeats included, while an information page is
    // requested once plus once per error. With 8 page statuses, 17 shops and 4 shop errors that
    // makes 29 requests.
    EXPECT_EQ(FMarket->totalRequests(),
              int(host.Statuses.filter("ジャンル ").size() + expected.size() + shopErrors));
    ASSERT_TRUE(host.Outcome);
    EXPECT_TRUE(host.Outcome->Finished);
    EXPECT_EQ(host.Outcome->ShopsStored, expected.size());
    EXPECT_EQ(host.Outcome->ShopsWithDetails, expected.size());
    EXPECT_EQ(host.Outcome->ShopsUnreadable(), 0);
    EXPECT_EQ(host.Statuses.back(), FinalStatus);
}

TEST_F(CrawlJobTest, AnInformationPageThatKeepsFailingCostsOnlyItsShop) {
    const struct {
        int Status;
        int Requests;  // of each failing page
        bool Unreadable;
    } cases[] = {{503, InfoPageMaxAttempts, true}, {404, 1, false}, {410, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        // The database carries over from the previous case, so each run also has to replace the
        // shops stored before it.
        Start({.Genres = 1,
               .ShopsPerGenre = 7,
               .ShopsPerPage = 5,
               .FailingInfoEvery = 3,
               .FailingInfoStatus = c.Status});
        AppOptions().PauseMs = 0;  // the next request goes out before the store
        TRecordingHost host;
        RunShopJob(host, {Genre(0)});

        QList<QStringList> expected = FMarket->expectedShopTable({FMarket->genres()[0].Name});
        const std::vector<qint32> ids = FDb.ShopIds();
        // IDs and expected rows are paired by position below, so their numbers must agree first.
        ASSERT_EQ(ids.size(), size_t(expected.size()));
        std::vector<qint32> failing;
        for (int i = 0; i < expected.size(); ++i) {
            // With a single genre, the order of its listing is also the order in which shops are
            // stored, so i serves for all three lists.
            const TSampleShop& shop = FMarket->shops()[FMarket->genres()[0].ShopIndexes[i]];
            if (!FMarket->infoFails(shop)) {
                EXPECT_EQ(InfoPath(*FMarket, shop), 1);
                continue;
            }
            failing.push_back(ids[i]);
            expected[i] = WithoutDetails({expected[i]}).front();
            EXPECT_EQ(InfoPath(*FMarket, shop), c.Requests);
        }
        ASSERT_EQ(failing.size(), 2u);
        EXPECT_EQ(ShopTable(), expected);
        std::vector<int> waits;
        // PauseMs is 0 here, so the pauses above zero are the retry waits alone.
        for (int pause : host.Pauses())
            if (pause > 0) waits.push_back(pause);
        // Four doubling waits for each of the two failing pages. The second page starts at 1000
        // again, because the doubling belongs to one page and not to the run.
        const std::vector<int> twoPages{1000, 2000, 4000, 8000, 1000, 2000, 4000, 8000};
        EXPECT_EQ(waits, c.Unreadable ? twoPages : std::vector<int>{});
        ASSERT_TRUE(host.Outcome);
        EXPECT_EQ(host.Outcome->UnreadableShopIds, c.Unreadable ? failing : std::vector<qint32>{});
        EXPECT_EQ(host.Outcome->ShopsWithoutPage, c.Unreadable ? 0 : 2);
        EXPECT_EQ(host.Outcome->ShopsWithDetails, expected.size() - 2);
        EXPECT_TRUE(host.Outcome->Finished);
    }
}

TEST_F(CrawlJobTest, AListingPageThatIsNotReadyIsRequestedAgainAtOnce) {
    Start({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 5, .PlaceholderCount = 10});
    TRecordingHost host;
    RunShopJob(host, {Genre(0)});

    const QList<QStringList> table = FMarket->expectedShopTable({FMarket->genres()[0].Name});
    EXPECT_EQ(
        host.Statuses,
        QStringList({PageStatus(0, 1), "ページの取得に失敗しました。\n" + FMarket->listingUrl(0, 1),
                     PageStatus(0, 1), ShopStatus(1, table[0][1]), ShopStatus(2, table[1][1]),
                     FinalStatus}));
    // These ten waits stay at 1000 each: waiting for a page that is not ready does not double as
    // waiting after an error does.
    std::vector<int> pauses(10, 1000);  // the fetcher's waits, then no politeness pause
    // Four pauses remain: after the listing page once it has come, after its genre, and after each
    // of the two shops.
    pauses.insert(pauses.end(), {500, 500, 500, 500});
    EXPECT_EQ(host.Pauses(), pauses);
    EXPECT_EQ(ShopTable(), table);
}

TEST_F(CrawlJobTest, CancelDuringListingStillAppliesTheCheckList) {
    Start({.Genres = 2, .ShopsPerGenre = 15, .ShopsPerPage = 5});
    const QList<QStringList> genreShops = FMarket->expectedShopTable({FMarket->genres()[0].Name});
    const QString markedCode = FMarket->shops()[FMarket->genres()[0].ShopIndexes[1]].Code;
    SetCheckList({markedCode});

    TRecordingHost host;
    const QString cancelAt = PageStatus(0, 2);
    // The cancel arrives as page 2 is announced. That page is still fetched and stored, which is
    // why ten shops are expected at five per page; page 3 and the second genre are not requested.
    host.CancelWhen = [&](const QString& status) { return status == cancelAt; };
    RunShopJob(host, {Genre(0), Genre(1)});

    EXPECT_EQ(host.Statuses, QStringList({PageStatus(0, 1), cancelAt, CancelledStatus}));
    QList<QStringList> expected = WithoutDetails(genreShops.mid(0, 10));  // pages 1 and 2
    expected[1][12] = "○";
    EXPECT_EQ(ShopTable(), expected);
    EXPECT_EQ(FMarket->totalRequests(), 2);  // no information page was read
    // After each of the two pages and after the genre; the cancelled genre step has none.
    EXPECT_EQ(host.Pauses(), std::vector<int>({500, 500, 500}));
}

TEST_F(CrawlJobTest, CancelDuringDetailsFinishesTheCurrentShop) {
    Start({.Genres = 1, .ShopsPerGenre = 6, .ShopsPerPage = 5});
    const QList<QStringList> full = FMarket->expectedShopTable({FMarket->genres()[0].Name});
    ASSERT_EQ(full.size(), 6);
    // The fifth shop lies beyond the cancel at the second, so its mark shows that the check list
    // also reaches shops whose details were not read.
    const QString markedCode = FMarket->shops()[FMarket->genres()[0].ShopIndexes[4]].Code;
    SetCheckList({markedCode});

    TRecordingHost host;
    host.CancelWhen = [&](const QString& status) { return status.startsWith("(2) "); };
    RunShopJob(host, {Genre(0)});

    // Shops 1 and 2 have their details, as the shop on screen is finished; shops 3 to 6 keep what
    // the listing gave.
    QList<QStringList> expected = full.mid(0, 2) + WithoutDetails(full.mid(2));
    expected[4][12] = "○";
    EXPECT_EQ(ShopTable(), expected);
    EXPECT_EQ(host.Statuses.mid(host.Statuses.size() - 3),
              QStringList({ShopStatus(1, full[0][1]), ShopStatus(2, full[1][1]), CancelledStatus}));
    EXPECT_FALSE(FDb.Data.WorkTransaction.Active());
}

// Every request of a job goes over one kept-alive connection. One commit per listing page and
// per shop keeps a crash from losing more than the page or shop in progress; the next shop is
// looked up inside the shop's transaction rather than in one of its own.
TEST_F(CrawlJobTest, TheJobKeepsOneConnectionAndTakesOneTransactionPerShop) {
    Start({.Genres = 1, .ShopsPerGenre = 12, .ShopsPerPage = 5});
    // Reading the number takes a transaction of its own, which is why one is subtracted below. If
    // before is 100 and the job starts 20, the second reading is 121, and 121 - 100 - 1 = 20.
    auto Current = [&] {
        return FDb.Rows("select CURRENT_TRANSACTION from RDB$DATABASE").at(0).at(0).toLongLong();
    };
    const qint64 before = Current();
    TRecordingHost host;
    RunShopJob(host, {Genre(0)});
    const qint64 started = Current() - before - 1;

    const QList<QStringList> full = FMarket->expectedShopTable({FMarket->genres()[0].Name});
    ASSERT_EQ(ShopTable(), full);
    EXPECT_EQ(FMarket->totalRequests(), FMarket->listingPageCount(0) + full.size());
    EXPECT_EQ(FMarket->connectionCount(), 1);
    // Besides the pages and the shops: the reset, the start of the detail walk, the check
    // list and the end of the run.
    const qint64 units = FMarket->listingPageCount(0) + full.size();
    EXPECT_GE(started, units);
    // The margin is small enough to notice one extra transaction per shop: 3 pages and 12 shops
    // allow 15 to 21, while a separate lookup for each shop would bring at least 27.
    EXPECT_LE(started, units + 6);
}

// Without pauses the next shop's request goes out before the shop is stored, so that the
// server answers it meanwhile. Nothing else changes: the same table and statuses, each page
// requested once over one connection, failed shops reported right after their own status,
// and a cancel still finishing the shop on screen and storing nothing after it.
TEST_F(CrawlJobTest, WithoutPausesTheNextRequestOverlapsTheStoreAndNothingElseChanges) {
    Start({.Genres = 2, .ShopsPerGenre = 9, .ShopsPerPage = 4});
    // Has to follow Start, which sets 500. A pause of 0 is what makes the job send the next
    // request early.
    AppOptions().PauseMs = 0;
    const QList<QStringList> full = FMarket->expectedShopTable(
        {FMarket->genres()[0].Name, FMarket->genres()[1].Name});
    TRecordingHost clean;
    RunShopJob(clean, {Genre(0), Genre(1)});
    EXPECT_EQ(ShopTable(), full);
    EXPECT_EQ(ShopsWithoutGridColumns(), 0);
    EXPECT_EQ(clean.Statuses, CleanRunStatuses({0, 1}));
    // Checked before the second run, because the marketplace keeps counting requests and
    // connections for as long as it lives.
    EXPECT_EQ(FMarket->totalRequests(),
              FMarket->listingPageCount(0) + FMarket->listingPageCount(1) + full.size());
    EXPECT_EQ(FMarket->connectionCount(), 1);
    EXPECT_FALSE(FDb.Data.WorkTransaction.Active());
    // The healthy path waits nowhere.
    for (int pause : clean.Pauses()) EXPECT_EQ(pause, 0);

    TRecordingHost cancelled;
    cancelled.CancelWhen = [&](const QString& status) { return status.startsWith("(2) "); };
    RunShopJob(cancelled, {Genre(0), Genre(1)});
    // The third shop's page may already have been requested when the cancel comes; its row must
    // still have no details.
    EXPECT_EQ(ShopTable(), full.mid(0, 2) + WithoutDetails(full.mid(2)));
    EXPECT_EQ(cancelled.Statuses.mid(cancelled.Statuses.size() - 3),
              QStringList({ShopStatus(1, full[0][1]), ShopStatus(2, full[1][1]), CancelledStatus}));

    Start({.Genres = 1, .ShopsPerGenre = 12, .ShopsPerPage = 5, .Seed = 3, .ErrorRate = 0.3});
    AppOptions().PauseMs = 0;
    TRecordingHost failing;
    RunShopJob(failing, {Genre(0)});
    EXPECT_EQ(ShopTable(), FMarket->expectedShopTable({FMarket->genres()[0].Name}));
    int shopErrors = 0;
    for (int i = 1; i < failing.Statuses.size(); ++i) {
        // Counts shops rather than errors: a second failure in a row follows another error and is
        // skipped.
        if (failing.Statuses[i].startsWith("エラー：") &&
            failing.Statuses[i - 1].endsWith(" 情報の取得中..."))
            ++shopErrors;
    }
    EXPECT_GT(shopErrors, 0) << "the seed should make some information pages fail";
    // A failed page is asked again before the next shop's request goes out: each page's
    // requests come in one run.
    QStringList runs;
    // Neighbouring repeats count once: A, A, B, C, C gives three runs for three shops. Had B been
    // requested between two attempts at A, the log A, B, A would give three runs for two shops,
    // and the size check below would fail.
    for (const QString& target : FMarket->requestLog()) {
        if (target.endsWith("/info.html") && (runs.isEmpty() || runs.back() != target))
            runs.append(target);
    }
    EXPECT_EQ(runs.size(), FMarket->genres()[0].ShopIndexes.size());
    EXPECT_EQ(failing.Statuses.back(), FinalStatus);
}

TEST_F(CrawlJobTest, ARunWithFewerGenresLeavesOnlyTheirShops) {
    Start({.Genres = 3, .ShopsPerGenre = 6, .ShopsPerPage = 5});
    TRecordingHost first;
    RunShopJob(first, {Genre(0), Genre(1), Genre(2)});
    ASSERT_FALSE(ShopTable().isEmpty());

    // A genre without a listing address requests nothing and is only counted.
    TRecordingHost second;
    // Uses the database the first run filled, so the shops of genres 0 and 1 must be gone
    // afterwards unless genre 2 lists them too.
    RunShopJob(second, {Genre(2), {99, "空", ""}});
    EXPECT_EQ(ShopTable(), FMarket->expectedShopTable({FMarket->genres()[2].Name}));
    EXPECT_EQ(second.Statuses, CleanRunStatuses({2}));
    // The maximum is 2 and both genres make a step, although one of them has no address.
    EXPECT_EQ(std::vector(second.Progress.begin(), second.Progress.begin() + 3),
              std::vector<std::string>({"max 2", "step", "step"}));

    TRecordingHost none;
    // An empty selection is still a full run: it clears the stored shops and ends with the normal
    // final status, not with the cancelled one.
    RunShopJob(none, {});
    EXPECT_TRUE(ShopTable().isEmpty());
    EXPECT_EQ(none.Statuses, QStringList{FinalStatus});
}

}  // namespace
