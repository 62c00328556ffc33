/*
 * Starts sample marketplace servers on the local machine and checks them from the client side,
 * with the crawler's own HTTP client, page fetcher and parsers. One crawl helper follows index,
 * listing and information pages into a table, which must equal the table the marketplace predicts
 * for the same ticked genres. Further tests cover injected faults, the stand-alone program run as
 * a child process, and day-by-day changes with conditional requests. A server has to be started
 * before its root URL is read, because port 0 leaves the choice of port to the system, and the
 * parsers need those roots in place before they run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <vector>

#include "model/marketplace_roots.h"
#include "app_options_scope.h"
#include "crawler/genre_index_page_parser.h"
#include "crawler/genre_page_parser.h"
#include "crawler/http_client.h"
#include "crawler/page_fetcher.h"
#include "crawler/shop_info_page.h"
#include "model/shop.h"
#include "qstring_printer.h"
#include "sample_marketplace.h"

extern char** environ;

namespace {

// Returns at once and records each requested pause, so retry tests run without waiting and can
// still count how often the fetcher wanted to wait.
class TNoSleep : public ISleeper {
  public:
    void Sleep(int Milliseconds) override { Waits.push_back(Milliseconds); }
    std::vector<int> Waits;
};

// Small enough to crawl in full several times, yet with 11 shops at 4 a page a genre needs more
// than one listing page, so next-page links are exercised. The fixed seed keeps the data the same
// from run to run.
TSampleMarketplaceOptions SmallMarketplace() {
    TSampleMarketplaceOptions o;
    o.Port = 0;
    o.Genres = 4;
    o.ShopsPerGenre = 11;
    o.ShopsPerPage = 4;
    o.Seed = 7;
    return o;
}

// Reads the marketplace the way the collection job does, without the database: listing
// chains of the ticked genres in index order, each shop once, then every information page.
struct TCrawl {
    THttpClient Client;
    TNoSleep Sleeper;
    QList<QStringList> Table;
    int ListingPages = 0;

    // Rows follow the order of the index page, not the order of Ticked. The method returns void
    // because ASSERT_LT needs that; a failed assertion leaves only this method, and the caller
    // then sees an incomplete Table.
    void Run(const TSampleMarketplace& Market, const QStringList& Ticked) {
        const QString index = FetchPage(Client, Market.genreIndexUrl(), QString(), Sleeper);
        QSet<QString> seen;
        for (const auto& genre : TGenreIndexPageParser::Parse(index)) {
            if (!Ticked.contains(genre.GenreName)) continue;
            for (QString url = genre.Url; !url.isEmpty();) {
                // Guards against a next-page link that loops: the count runs over all genres of
                // one crawl, and the 100th listing page stops it.
                ASSERT_LT(++ListingPages, 100) << "the listing chain does not end";
                const QString page =
                    FetchPage(Client, url, TSampleMarketplace::placeholderText(), Sleeper);
                for (const auto& shop : TGenrePageParser::Parse(page, ProcessRoots())) {
                    // The key is the lower-cased URL, so links that differ only in case count as
                    // one shop. The first ticked genre that lists a shop keeps it.
                    if (seen.contains(shop.Url.toLower())) continue;
                    seen.insert(shop.Url.toLower());
                    // The third column is rebuilt from the shop code rather than copied from the
                    // link. The second pass below fetches exactly this address.
                    Table.append({genre.GenreName, shop.Name,
                                  TShop::GetShopUrl(ProcessRoots().Root, TShop::GetShopCode(shop.Url))});
                }
                url = GetNextPageUrl(page);
            }
        }
        // Information pages are read only after all listings, once per row. The rows are taken by
        // reference because each grows in place: 3 listing columns, 9 parsed fields and the mark
        // make 13.
        for (QStringList& row : Table) {
            const TShopInfoFields fields =
                ParseShopInfoPage(FetchPage(Client, row[2], QString(), Sleeper));
            for (const QString& field : fields) row << field;
            row << QString();  // the check-list mark
        }
    }
};

class SampleMarketplaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server must be running first: its port, and so both root URLs, are settled only by
        // start().
        Market.start();
        Options = std::make_unique<TAppOptionsScope>(Market.rootUrl(), Market.imageRootUrl());
    }

    TSampleMarketplace Market{SmallMarketplace()};
    // Held by pointer because the scope can be built only once the addresses are known. Declared
    // after Market, it is destroyed before it.
    std::unique_ptr<TAppOptionsScope> Options;
};

TEST_F(SampleMarketplaceTest, PagesAreEucJpWithTheGenreSectionMarkers) {
    THttpClient client;
    // The raw body is taken here, before any decoding, since the encoding itself is under test.
    const QByteArray bytes = client.Get(Market.genreIndexUrl());
    // "ジャンル一覧" in EUC-JP, not in UTF-8.
    EXPECT_TRUE(bytes.contains("\xA5\xB8\xA5\xE3\xA5\xF3\xA5\xEB\xB0\xEC\xCD\xF7"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("ジャンル").toUtf8()));

    TNoSleep sleeper;
    const QString page = FetchPage(client, Market.genreIndexUrl(), QString(), sleeper);
    const int start = page.indexOf(TGenreIndexPageParser::StartMarker);
    const int noscript = page.indexOf(QStringLiteral("<noscript>"));
    const int end = page.indexOf(TGenreIndexPageParser::EndMarker);
    // indexOf gives -1 for a missing text. With start at 0 or more and each position above the one
    // before, this single check also proves that all three texts are present.
    EXPECT_TRUE(start >= 0 && start < noscript && noscript < end) << page.toStdString();

    QStringList names, urls;
    for (const auto& genre : TGenreIndexPageParser::Parse(page))
        names << genre.GenreName, urls << genre.Url;
    EXPECT_EQ(names, Market.genreNames());
    // The page writes a character reference; the name is read with it decoded.
    EXPECT_TRUE(page.contains(QStringLiteral(">本・雑誌&amp;コミック<")));
    EXPECT_TRUE(names.contains(QStringLiteral("本・雑誌&コミック")));
    // Genres count from 0 and listing pages from 1, so each index link must lead to the first page
    // of its genre.
    for (int g = 0; g < urls.size(); ++g) EXPECT_EQ(urls[g], Market.listingUrl(g, 1));
}

// The expected table is what a crawl through the real parsers reads, layout quirks included.
TEST_F(SampleMarketplaceTest, CrawlReadsTheExpectedShopTable) {
    const QStringList all = Market.genreNames();
    // All genres, two that are not neighbours, and one alone. Leaving genres out matters because a
    // shop listed under two of them then moves to the one that remains.
    const std::vector<QStringList> selections = {all, {all[1], all[3]}, {all[2]}};
    for (const QStringList& ticked : selections) {
        SCOPED_TRACE(ticked.join(u'|').toStdString());
        TCrawl crawl;
        crawl.Run(Market, ticked);
        const QList<QStringList> expected = Market.expectedShopTable(ticked);
        // Must stop the test on a mismatch, because the loop below indexes both tables by the
        // expected size.
        ASSERT_EQ(crawl.Table.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(crawl.Table[i], expected[i]) << "row " << i;
        // A shop shared by two ticked genres takes up room in both listings though it gives one
        // row, so pages are added up per genre. The crawl counts calls to FetchPage, not the
        // repeats inside a call.
        int pages = 0;
        for (int g = 0; g < all.size(); ++g)
            if (ticked.contains(all[g])) pages += Market.listingPageCount(g);
        EXPECT_EQ(crawl.ListingPages, pages);
    }

    // The fixture is worth something only if it holds every variant.
    QSet<int> layouts;
    // The comparisons below add 0 or 1 each, so these are counts of shops.
    int shared = 0, awarded = 0;
    for (const TSampleShop& shop : Market.shops()) {
        layouts.insert(int(shop.Layout));
        shared += shop.GenreNames.size() == 2;
        awarded += shop.ShopOfTheYear;
    }
    EXPECT_EQ(layouts.size(), 5);
    EXPECT_GT(shared, 0);
    EXPECT_GT(awarded, 0);
    // A shop under two genres belongs to the first ticked one.
    const TSampleShop* twice = nullptr;
    // The loop does not stop at a match, so the last shop with two genres is used.
    for (const TSampleShop& shop : Market.shops())
        if (shop.GenreNames.size() == 2) twice = &shop;
    ASSERT_NE(twice, nullptr);
    // With every genre ticked the shop belongs to its first genre; with only the second ticked, it
    // has to turn up there instead.
    const std::vector<std::pair<QStringList, QString>> owners = {
        {all, twice->GenreNames[0]}, {{twice->GenreNames[1]}, twice->GenreNames[1]}};
    for (const auto& [ticked, owner] : owners) {
        QStringList genres;
        for (const QStringList& row : Market.expectedShopTable(ticked))
            if (row[1] == TSampleMarketplace::asRead(twice->Name)) genres << row[0];
        // Comparing the whole list also proves that the shop has exactly one row. asRead() is
        // applied to the expected names because the table holds text as the parsers deliver it.
        EXPECT_EQ(genres, QStringList{TSampleMarketplace::asRead(owner)});
    }
}

TEST(SampleMarketplaceFaults, PlaceholderErrorCutAndDelay) {
    TSampleMarketplaceOptions o = SmallMarketplace();
    o.PlaceholderCount = 2;
    o.ErrorRate = 0.4;
    TSampleMarketplace market(o);
    market.start();
    TAppOptionsScope scope(market.rootUrl(), market.imageRootUrl());
    THttpClient client;
    TNoSleep sleeper;

    // Error decisions depend on seed, path and request number only: a second marketplace
    // with the same seed fails the same requests.
    auto failures = [&](TSampleMarketplace& m) {
        // One character per shop in list order: "..x." would mean that the third information page
        // failed and the others arrived.
        QString pattern;
        for (const TSampleShop& shop : m.shops()) {
            try {
                // Each marketplace gets its first request for this page here. The request number
                // enters the decision, so asking one of them earlier would make the two patterns
                // incomparable.
                client.Get(m.infoUrl(shop));
                pattern += u'.';
            } catch (const EHttpError& e) {
                EXPECT_EQ(e.StatusCode(), 503);
                pattern += u'x';
            }
        }
        return pattern;
    };
    const QString first = failures(market);
    // Both outcomes must occur, otherwise two servers that always fail, or never do, would pass
    // the comparison below.
    EXPECT_TRUE(first.contains(u'x') && first.contains(u'.')) << first.toStdString();
    TSampleMarketplace twin(o);
    twin.start();
    EXPECT_EQ(failures(twin), first);

    // The first two requests of a listing page get the placeholder; other pages never do.
    o.ErrorRate = 0;
    TSampleMarketplace placeholders(o);
    placeholders.start();
    // The listing links carry this server's address, so its roots have to replace those of the
    // first server before the page is parsed.
    TAppOptionsScope placeholderRoots(placeholders.rootUrl(), placeholders.imageRootUrl());
    const QString listing = placeholders.listingUrl(0, 2);
    // Two answers carry the placeholder and each costs one pause; the third is the real page. That
    // gives the 2 waits and 3 requests checked below.
    const QString page = FetchPage(client, listing, TSampleMarketplace::placeholderText(), sleeper);
    EXPECT_FALSE(TGenrePageParser::Parse(page, ProcessRoots()).empty());
    EXPECT_EQ(sleeper.Waits.size(), 2u);
    // Requests are counted by path alone, so the query part of the listing URL is dropped before
    // asking.
    EXPECT_EQ(placeholders.requestCount(QUrl(listing).path()), 3);
    EXPECT_FALSE(FetchPage(client, placeholders.genreIndexUrl(), QString(), sleeper)
                     .contains(TSampleMarketplace::placeholderText()));

    // Cut bodies break the transfer; delays hold every page back.
    o.PlaceholderCount = 0;
    // A rate of 1.0 takes chance out of the test: the very first page request is cut.
    o.CutRate = 1.0;
    o.DelayMs = 300;
    TSampleMarketplace faulty(o);
    faulty.start();
    const auto started = std::chrono::steady_clock::now();
    try {
        client.Get(faulty.infoUrl(faulty.shops()[0]));
        // Without this line a transfer that wrongly succeeds would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const EHttpError& e) {
        // A broken transfer is reported with status 0, which sets it apart from the 503 of an
        // injected error.
        EXPECT_EQ(e.StatusCode(), 0);
    }
    // Only a lower bound is checked, so a slow machine cannot fail the test. It also shows that a
    // cut answer is delayed as well.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    // The icon is no page: neither cut nor delayed nor failed.
    EXPECT_FALSE(
        client.Get(faulty.imageRootUrl() + QStringLiteral("com/img/icon/cir_soy.gif")).isEmpty());
}

// The program prints its root URL first and stops on SIGTERM; --expected-csv prints the
// same table as the library.
TEST(SampleMarketplaceProgram, ServesUntilTerminatedAndPrintsTheExpectedCsv) {
    const std::string program = VANTREL_BINARY_DIR "/sample-marketplace";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;

    FILE* csv = popen(
        (program + " --genres 3 --shops-per-genre 7 --per-page 3 --seed 5 --expected-csv").c_str(),
        "r");
    ASSERT_NE(csv, nullptr);
    QByteArray output;
    char buffer[4096];
    // fread may return less than a full buffer, so only the n bytes read are appended; 0 ends the
    // loop.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, csv)) > 0;)
        output.append(buffer, qsizetype(n));
    EXPECT_EQ(pclose(csv), 0);
    TSampleMarketplaceOptions o;
    o.Genres = 3, o.ShopsPerGenre = 7, o.ShopsPerPage = 3, o.Seed = 5;
    // Never started: the expected table needs no running server. Its URLs carry the default port,
    // as no port is given here or on the command line above.
    TSampleMarketplace same(o);
    EXPECT_EQ(output, same.expectedCsv(same.genreNames()));
    EXPECT_TRUE(output.startsWith(QStringLiteral("ジャンル,店舗名,URL,社名,").toUtf8()));
    EXPECT_TRUE(output.contains("http://127.0.0.1:8931/"));

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's standard output goes into the pipe. The read end is closed in the child
    // because only this process reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {program.c_str(), "--port", "0", "--genres", "2", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(
        posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ),
        0);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its write end, or fgets would wait forever if the program ended
    // without printing anything.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    // Blocks until the first line arrives, which doubles as the signal that the server's address
    // is known.
    const bool gotLine = fgets(line, sizeof line, stream) != nullptr;
    const QString root = QString::fromUtf8(line).trimmed();
    EXPECT_TRUE(gotLine);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/$")).match(root).hasMatch())
        << line;
    if (gotLine) {
        THttpClient client;
        TNoSleep sleeper;
        EXPECT_EQ(TGenreIndexPageParser::Parse(
                      FetchPage(client, root + QStringLiteral("shop/?l-id=top_normal_search02"),
                                QString(), sleeper))
                      .size(),
                  2u);
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    fclose(stream);
    // A process killed by the signal itself would fail here: the program has to catch SIGTERM and
    // exit with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

namespace {

// Day N: day 0 is the marketplace as it always was; each later day is the one before with that
// day's changes, the same on every run.
TEST(SampleMarketplaceDays, EachDayFollowsTheOneBeforeTheSameOnEveryRun) {
    TSampleMarketplaceOptions o = SmallMarketplace();
    o.Genres = 4;
    o.ShopsPerGenre = 10;
    // Day is left at its default here and set to 0 for the comparison, so the two must give the
    // same table.
    const TSampleMarketplace today(o);
    o.Day = 0;
    EXPECT_EQ(TSampleMarketplace(o).expectedCsv(today.genreNames()), today.expectedCsv(today.genreNames()));
    int changed = 0, closed = 0, opened = 0;
    for (int day = 1; day <= 4; ++day) {
        TSampleMarketplaceOptions before = o, after = o;
        before.Day = day - 1;
        after.Day = day;
        const TSampleMarketplace was(before), is(after), again(after);
        EXPECT_EQ(is.expectedCsv(is.genreNames()), again.expectedCsv(again.genreNames())) << day;
        // Shops are compared by position, so the later list may grow at its end but must never be
        // shorter. The loop below relies on this when it indexes both lists.
        ASSERT_GE(is.shops().size(), was.shops().size());
        opened += is.shops().size() - was.shops().size();
        for (int i = 0; i < was.shops().size(); ++i) {
            const TSampleShop& a = was.shops()[i];
            const TSampleShop& b = is.shops()[i];
            EXPECT_EQ(a.Code, b.Code);
            // ClosedOnDay is 0 while a shop is open. One that was closed before this day must keep
            // its day and is not counted again.
            if (a.ClosedOnDay > 0) {
                EXPECT_EQ(b.ClosedOnDay, a.ClosedOnDay) << "a closed shop stays closed";
                continue;
            }
            closed += b.ClosedOnDay == day;
            // A shop that changes and closes on the same day counts as closed only.
            changed += b.ChangedOnDay == day && b.ClosedOnDay == 0;
        }
    }
    EXPECT_GT(changed, 0);
    EXPECT_GT(closed, 0);
    EXPECT_GT(opened, 0);
}

// A closed shop is unlisted and its pages answer 404; an information page carries its
// validators and answers 304 to a request that sends them back, until it changes.
TEST(SampleMarketplaceDays, ClosedShopsAre404AndUnchangedPagesAnswer304) {
    TSampleMarketplaceOptions o = SmallMarketplace();
    o.Genres = 4;
    o.ShopsPerGenre = 10;
    TSampleMarketplace market(o);
    market.start();
    THttpClient client;
    // A page that shows what changes (a closed-layout page shows no details).
    int index = 0;
    while (market.shops()[index].Layout != TSampleShop::TLayout::Standard) ++index;
    // A copy, since setDay() further down alters the marketplace; index finds the same shop again
    // afterwards.
    const TSampleShop shop = market.shops()[index];
    client.Get(market.infoUrl(shop));
    const TPageValidators validators = client.AnswerValidators();
    EXPECT_FALSE(validators.ETag.isEmpty());
    EXPECT_TRUE(validators.LastModified.endsWith("GMT")) << validators.LastModified.toStdString();
    struct TCase {
        const char* Name;
        TPageValidators Sent;
        bool NotModified;
    };
    // The third case sends a matching date with a foreign tag and still expects the full page:
    // when both are sent, the tag decides, as HTTP lays down.
    const TCase cases[] = {
        {"same tag", {validators.ETag, QString()}, true},
        {"same date", {QString(), validators.LastModified}, true},
        {"other tag", {"\"other\"", validators.LastModified}, false},
        {"earlier date", {QString(), "Wed, 31 Dec 2025 00:00:00 GMT"}, false},
    };
    for (const TCase& c : cases) {
        // NotModified() and AnswerValidators() are read after Finish(), when the answer is
        // complete. A 304 brings no body but must still carry the tag.
        client.Start(market.infoUrl(shop), c.Sent);
        const QByteArray body = client.Finish();
        EXPECT_EQ(client.NotModified(), c.NotModified) << c.Name;
        EXPECT_EQ(body.isEmpty(), c.NotModified) << c.Name;
        EXPECT_EQ(client.AnswerValidators().ETag, validators.ETag) << c.Name;
    }

    // Days later the page has changed or gone.
    for (int day = 1;; ++day) {
        ASSERT_LT(day, 60) << "the shop never changed";
        // Moves the running server on, so the address and the old validators stay usable.
        market.setDay(day);
        const TSampleShop& later = market.shops()[index];
        if (later.ChangedOnDay == 0 && later.ClosedOnDay == 0) continue;
        try {
            // Sends the day 0 validators. A changed page must come back in full with a new tag; a
            // closed shop leads to the handler below instead.
            client.Start(market.infoUrl(later), validators);
            client.Finish();
            EXPECT_FALSE(client.NotModified());
            EXPECT_NE(client.AnswerValidators().ETag, validators.ETag);
            EXPECT_EQ(later.ClosedOnDay, 0);
        } catch (const EHttpError& error) {
            EXPECT_EQ(error.StatusCode(), 404);
            EXPECT_GT(later.ClosedOnDay, 0);
            for (const TSampleGenre& genre : market.genres()) EXPECT_FALSE(genre.ShopIndexes.contains(index));
        }
        break;
    }
}

}  // namespace
