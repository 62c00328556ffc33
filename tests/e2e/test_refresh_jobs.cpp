/*
 * Collects a sample marketplace into a test database, then refreshes that collection and compares
 * the stored shops with what the marketplace shows. The fixture makes the collection before each
 * test; a test then moves the marketplace's day or leaves it, and calls Refresh. The run id
 * Refresh returns is the key to that run's changes, counts and shop states. Both sides of a
 * comparison are sets of cells joined with '|', so the order of rows does not matter and equal
 * rows count once.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <memory>

#include "../crawler/app_options_scope.h"
#include "../crawler/qstring_printer.h"
#include "../crawler/test_database.h"
#include "crawler/http_client.h"
#include "crawler/shop_collection_job.h"
#include "model/db_utils.h"
#include "model/refresh_state.h"
#include "model/shop_change_rows.h"
#include "model/shop_table_rows.h"
#include "recording_host.h"
#include "sample_day_changes.h"
#include "sample_marketplace.h"

namespace {

// A collection of every genre of the sample marketplace, refreshed as its days go by.
class RefreshJobTest : public ::testing::Test {
  protected:
    // The marketplace must be started before its root addresses are read, since port 0 names no
    // fixed port, and the options must hold those addresses before CollectAllShops runs.
    void SetUp() override {
        FOptions = {.Port = 0, .Genres = 3, .ShopsPerGenre = 12, .ShopsPerPage = 5, .Seed = 3};
        FMarket = std::make_unique<TSampleMarketplace>(FOptions);
        FMarket->start();
        AppOptions().MarketplaceRootUrl = FMarket->rootUrl();
        AppOptions().MarketplaceImageRootUrl = FMarket->imageRootUrl();
        AppOptions().PauseMs = 500;  // recorded, never slept
        TRecordingHost host;
        CollectAllShops(host, FDb.Data, FClient, Genres());
    }

    // Genre numbers start at 1 while the marketplace counts from 0, so its genre 0 is passed as
    // number 1 with the address of its first listing page.
    TAllShopPageParser::TGenreDynArray Genres() const {
        TAllShopPageParser::TGenreDynArray genres;
        for (int g = 0; g < FMarket->genres().size(); ++g)
            genres.push_back({g + 1, TSampleMarketplace::asRead(FMarket->genres()[g].Name),
                              FMarket->listingUrl(g, 1)});
        return genres;
    }

    // The default of -1 sets no limit: the test of an unchanged marketplace expects each stored
    // shop to be reread with it.
    qint32 Refresh(TRecordingHost& Host, int Limit = -1) {
        return RefreshAllShops(Host, FDb.Data, FClient, Genres(), Limit);
    }

    // The shops as the main export writes them: shop name and the nine details.
    QSet<QString> Exported(bool WithGone = false) {
        QSet<QString> rows;
        TDBUtils::EnsureTransaction(FDb.Data.WorkTransaction);
        TShopTableRows::ForEach(
            FDb.Data.WorkQuery, 100,
            [&](const TCsvCells& Cells) {
                // Cell 1 is the shop name and the details run from cell 3 to the one before the
                // last. In a row of 13 cells those are cells 3 to 11, the same nine that
                // Marketplace takes with mid(3, 9); the two must be changed together.
                rows.insert(QStringList(Cells.begin() + 1, Cells.begin() + 2).join(u'|') + u'|' +
                            QStringList(Cells.begin() + 3, Cells.end() - 1).join(u'|'));
            },
            0, TCheckMarks::Stored, FMarket->rootUrl(), WithGone);
        FDb.Data.WorkTransaction.Commit();
        return rows;
    }

    // What the marketplace of Day shows: the same cells.
    QSet<QString> Marketplace(int Day) const {
        TSampleMarketplaceOptions options = FOptions;
        options.Day = Day;
        // A second marketplace, never started, is built from the same options and differs in its
        // day alone. Its expected table is therefore worked out apart from the pages the refresh
        // reads.
        const TSampleMarketplace market(options);
        QSet<QString> rows;
        for (const QStringList& row : market.expectedShopTable(market.genreNames()))
            rows.insert(row.mid(1, 1).join(u'|') + u'|' + row.mid(3, 9).join(u'|'));
        return rows;
    }

    // The changes of Run without their time: shop name, item, before, after.
    QSet<QString> Changes(qint32 Run) {
        QSet<QString> changes;
        TDBUtils::EnsureTransaction(FDb.Data.WorkTransaction);
        ForEachShopChange(FDb.Data.WorkQuery, Run, {}, FMarket->rootUrl(), [&](const TCsvCells& Cells) {
            changes.insert(QStringList({Cells[2], Cells[4], Cells[5], Cells[6]}).join(u'|'));
        });
        FDb.Data.WorkTransaction.Commit();
        return changes;
    }

    int Answered(int Status) const {
        int count = 0;
        for (const auto& request : FMarket->requests()) count += request.Status == Status ? 1 : 0;
        return count;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TAppOptionsScope FScope{QString(), QString()};
    TSampleMarketplaceOptions FOptions;
    std::unique_ptr<TSampleMarketplace> FMarket;
    TTestDatabase FDb;
    THttpClient FClient;
};

TEST_F(RefreshJobTest, EachDayTheCollectionIsTheMarketplaceAndTheChangesAreWhatChanged) {
    ASSERT_EQ(Exported(), Marketplace(0));
    // The days go up one at a time because a refresh records differences from what is already
    // stored: day 2's changes are right only if day 1 was refreshed before it.
    for (int day = 1; day <= 3; ++day) {
        FMarket->setDay(day);
        TRecordingHost host;
        const qint32 run = Refresh(host);
        ASSERT_TRUE(host.Outcome && host.Outcome->Finished) << day;
        EXPECT_EQ(Exported(), Marketplace(day)) << day;
        const QSet<QString> expected = SampleDayChanges(FOptions, day);
        // Two empty sets would compare equal, so a day without changes would let the next check
        // pass without proving anything.
        ASSERT_FALSE(expected.isEmpty()) << "the sample's day " << day << " changes nothing";
        EXPECT_EQ(Changes(run), expected) << day;
    }
    // Gone shops stay in the file, out of the export.
    EXPECT_GT(Exported(true).size(), Exported().size());
}

TEST_F(RefreshJobTest, AnUnchangedMarketplaceAnswersNotModifiedAndNothingIsRecorded) {
    // The requests of the first collection are counted too. With no 304 among them, those counted
    // further down all come from the refresh.
    EXPECT_EQ(Answered(304), 0);
    // The collection kept each page's validators; the refresh sends them back.
    TRecordingHost host;
    const qint32 run = Refresh(host);
    TDBUtils::EnsureTransaction(FDb.Data.WorkTransaction);
    const TRefreshCounts counts = TRefreshState::Counts(FDb.Data.WorkQuery, run);
    FDb.Data.WorkTransaction.Commit();
    // Taking the size of a set as the number of shops relies on no two shops having the same name
    // and details.
    const int shops = Exported().size();
    EXPECT_EQ(counts, (TRefreshCounts{.Reread = shops, .Unchanged = shops}));
    EXPECT_EQ(Answered(304), shops);
    EXPECT_TRUE(Changes(run).isEmpty());
    EXPECT_EQ(Exported(), Marketplace(0));
}

TEST_F(RefreshJobTest, ALimitReadsThatManyKnownShopsAndTheNextRefreshGoesOnWithTheOthers) {
    FMarket->setDay(1);
    TRecordingHost first;
    const qint32 run = Refresh(first, 5);
    // Known shops were stored by a run before this one and are not marked gone. The day stays at 1
    // from here on, so their number holds while the later refreshes work through them.
    const QString known = QStringLiteral("RUN_ID < %1 and GONE_ON is null").arg(run);
    const auto count = [&](const QString& Where) {
        return FDb.Rows(QStringLiteral("select count(*) from SHOP_STATE where ") + Where)[0][0].toInt();
    };
    const int present = count(known);
    ASSERT_GT(present, 10);
    // The new shops are read besides the limit.
    EXPECT_GT(count(QStringLiteral("RUN_ID = %1").arg(run)), 0);
    EXPECT_EQ(count(QStringLiteral("RUN_ID = %1 and PAGE_READ = 0").arg(run)), 0);
    // Each refresh reads five known shops not read by the earlier ones, until all were read.
    const QString rereadSince = known + QStringLiteral(" and READ_RUN >= %1").arg(run);
    // With 33 known shops the turns go from 1 to 6, expecting 5, 10 and so on to 30; the refresh
    // in the sixth turn reads the last three, and the check after the loop sees 33.
    for (int turn = 1; turn * 5 < present; ++turn) {
        EXPECT_EQ(count(rereadSince), turn * 5) << turn;
        TRecordingHost host;
        Refresh(host, 5);
    }
    EXPECT_EQ(count(rereadSince), present);
}

}  // namespace
