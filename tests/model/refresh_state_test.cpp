/*
 * Drives the refresh of a stored collection against a real database and checks what it leaves
 * behind. A test first stores shops through an ordinary collection run, then begins a refresh run,
 * has the pages to read chosen, and hands each page's outcome to the visit writer. Results are
 * checked in the SHOP_STATE table, the change rows, the run's counts and the queue of shops still
 * to read. The last test works on a file of its own, because it has to close and reopen it.
 */
#include "model/refresh_state.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "collection_format3.h"
#include "database_fixture.h"
#include "model/collection_file.h"
#include "model/db_utils.h"
#include "model/shop_change_rows.h"
#include "model/shop_database.h"
#include "model/shop_table_rows.h"
#include "model/shop_visit_writer.h"

namespace {

// The helpers share the fixture's query and work transaction. Those that write ensure a
// transaction first, since Collect ends by committing and leaves none open for the next step.
class RefreshState : public TDatabaseFixture {
  protected:
    // A collection of genre A with shops 1..Count, stored by its first run, every page read
    // with the telephone number "tel<id>".
    void Collect(int Count) {
        TDBUtils::EnsureTransaction(Module.WorkTransaction);
        TCollectionRun run = TCollectionState::BeginRun(Query(), TRunKind::Collection, {{"A", "a"}});
        // Inserted after the run has begun and before RecordListedShops, so that call has rows to
        // record for this run.
        for (int id = 1; id <= Count; ++id)
            Exec(QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME) values "
                                "(%1,'http://m/s%1/','A','shop%1')")
                     .arg(id));
        TCollectionState::RecordListedShops(Query(), run);
        TCollectionState::BeginDetails(Query(), run);
        for (int id = 1; id <= Count; ++id) Visit(run, Shop(id, QStringLiteral("tel%1").arg(id)));
        Module.WorkTransaction.Commit();
    }

    // The name matches what Collect inserts and the company text is constant, so two results for
    // one Id differ in Tel alone and a re-read can yield no change row but TEL.
    static TShop Shop(int Id, const QString& Tel) {
        TShop shop;
        shop.FID = Id;
        shop.FShopName = QStringLiteral("shop%1").arg(Id);
        shop.SetDetail("社", "", "", Tel, "", "", "", "", false);
        return shop;
    }

    // Read tells whether Shop carries texts from the page; when false, Failure and Answer say why
    // there are none. The writer gets a pointer to Shop, which a temporary argument outlives the
    // call to serve.
    void Visit(TCollectionRun& Run, const TShop& Shop, bool Read = true,
               TPageFailure Failure = TPageFailure::None, TPageAnswer Answer = {}) {
        TDBUtils::EnsureTransaction(Module.WorkTransaction);
        WriteShopVisits(Query(), Run, {{&Shop, Read, Failure, Answer}});
    }

    // A Limit of -1 re-reads without a cap. The position in Genres matters: MarkGenreSkipped names
    // a genre by its zero-based index there.
    TCollectionRun BeginRefresh(int Limit, std::vector<TRunGenre> Genres = {{"A", "a"}}) {
        TDBUtils::EnsureTransaction(Module.WorkTransaction);
        TCollectionRun run = TCollectionState::BeginRun(Query(), TRunKind::Refresh, Genres);
        TRefreshState::SaveLimit(Query(), run.Id, Limit);
        return run;
    }

    // The default Count is larger than the shops of these tests, so it returns the whole queue in
    // reading order. The validators that come with the shops are dropped.
    std::vector<qint32> NextIds(qint32 Run, int Count = 100) {
        std::vector<TPageValidators> validators;
        std::vector<qint32> ids;
        for (const TShop& shop : TRefreshState::NextShops(Query(), Run, Count, validators))
            ids.push_back(shop.FID);
        return ids;
    }

    const QString Root = QStringLiteral("http://market.invalid/");

    // With the time cut off, the cells are genre, name, address of the shop, field, old value and
    // new value, at indexes 0 to 5.
    std::vector<QStringList> ChangeRows(qint32 Run) {
        std::vector<QStringList> rows;
        ForEachShopChange(Query(), Run, {}, Root, [&](const TCsvCells& Cells) {
            rows.push_back(QStringList(Cells.begin() + 1, Cells.end()));  // without the time
        });
        return rows;
    }
};

TEST_F(RefreshState, AReReadRecordsEachChangedFieldAndNothingElse) {
    Collect(2);
    TCollectionRun run = BeginRefresh(-1);
    EXPECT_EQ(TRefreshState::BeginDetails(Query(), run, -1), 2);
    Visit(run, Shop(1, "tel-new"), true, TPageFailure::None, {{"\"e1\"", "Thu, 01 Jan 2026 00:00:00 GMT"}});
    Visit(run, Shop(2, "tel2"));  // the same text: no change
    const std::vector<QStringList> rows = ChangeRows(run.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], QStringList({"A", "shop1", TShop::GetShopUrl(Root, "s1"), "TEL", "tel1", "tel-new"}));
    EXPECT_EQ(ScalarText("select ETAG || '|' || LAST_MODIFIED from SHOP_STATE where SHOP_ID=1"),
              QStringLiteral("\"e1\"|Thu, 01 Jan 2026 00:00:00 GMT"));

    // Not modified: read now, nothing stored or recorded; a failed read keeps the values.
    TCollectionRun next = BeginRefresh(-1);
    // Both shops are queued again, though the previous refresh has just read them.
    TRefreshState::BeginDetails(Query(), next, -1);
    Visit(next, Shop(1, "ignored"), false, TPageFailure::None, {{"\"e1\"", ""}, true});
    Visit(next, Shop(2, "ignored"), false, TPageFailure::Unreadable);
    EXPECT_TRUE(ChangeRows(next.Id).empty());
    // The inner query fixes the order by ID, so the joined text is predictable. Had either
    // "ignored" been stored, it would show here.
    EXPECT_EQ(ScalarText("select list(cast(TEL as varchar(20)), '/') from (select TEL from SHOPS "
                         "order by ID)"),
              QStringLiteral("tel-new/tel2"));
    const TRefreshCounts counts = TRefreshState::Counts(Query(), next.Id);
    // Shop 1 counts as both reread and unchanged, as an unmodified answer is still a completed
    // read. Shop 2 counts as unreadable only.
    EXPECT_EQ(counts.Reread, 1);
    EXPECT_EQ(counts.Unchanged, 1);
    EXPECT_EQ(counts.Unreadable, 1);
    EXPECT_EQ(counts.Gone, 0);
    // The read count of the file grows by first reads only.
    EXPECT_EQ(TCollectionState::Counts(Query()).PagesRead, 2);
}

TEST_F(RefreshState, AFirstReadIsNoChangeAndAMissingPageMakesOnlyAReadShopGone) {
    Collect(1);
    // Begun before shops 2 and 3 are inserted, so that they are new to this run while shop 1
    // already has a read behind it.
    TCollectionRun update = BeginRefresh(-1);
    Exec("insert into SHOPS (ID,URL,GENRE,SHOP_NAME) values (2,'http://m/s2/','A','shop2')");
    Exec("insert into SHOPS (ID,URL,GENRE,SHOP_NAME) values (3,'http://m/s3/','A','shop3')");
    TCollectionState::RecordListedShops(Query(), update);
    TRefreshState::BeginDetails(Query(), update, -1);
    Visit(update, Shop(2, "tel2"));                                    // first read
    Visit(update, Shop(3, ""), false, TPageFailure::Missing);           // never existed
    Visit(update, Shop(1, ""), false, TPageFailure::Missing);           // read before: gone
    EXPECT_EQ(ScalarText("select list(SHOP_ID, ',') from (select SHOP_ID from SHOP_STATE where "
                         "GONE_ON is not null order by SHOP_ID)"),
              QStringLiteral("1"));
    const std::vector<QStringList> rows = ChangeRows(update.Id);
    std::vector<QString> listed;
    // Joins name, field, old and new value. A new shop gives a listing row from なし to あり, a gone
    // one the reverse; the first read of shop 2 adds no TEL row.
    for (const QStringList& row : rows) listed.push_back(row[1] + row[3] + row[4] + row[5]);
    EXPECT_EQ(listed, (std::vector<QString>{"shop2掲載なしあり", "shop3掲載なしあり",
                                            "shop1掲載ありなし"}));
    const TRefreshCounts counts = TRefreshState::Counts(Query(), update.Id);
    // Shop 3 counts as new although its page was missing: being listed makes it new, not being
    // read.
    EXPECT_EQ(counts.New, 2);
    EXPECT_EQ(counts.Gone, 1);
    EXPECT_EQ(counts.Back, 0);
}

TEST_F(RefreshState, UnlistedShopsGoOnlyWhenEveryPageOfTheirGenreWasReadAndComeBackListed) {
    Collect(3);
    // Moves one shop to a second genre, so that one genre can be complete and the other skipped in
    // the same run.
    Exec("update SHOPS set GENRE='B' where ID=3");
    TCollectionRun run = BeginRefresh(-1, {{"A", "a"}, {"B", "b"}});
    TRefreshState::MarkListed(Query(), run.Id, {"http://m/s1/"});
    TRefreshState::MarkGenreSkipped(Query(), run.Id, 1);  // B: shop 3 may be on that page
    // Shop 1 was listed and shop 3 belongs to the skipped genre, which leaves only shop 2 to go.
    EXPECT_EQ(TRefreshState::MarkUnlistedGone(Query(), run.Id), 1);
    EXPECT_EQ(ScalarText("select list(SHOP_ID) from SHOP_STATE where GONE_ON is not null"),
              QStringLiteral("2"));
    // Gone shops are not read again.
    EXPECT_EQ(TRefreshState::BeginDetails(Query(), run, -1), 2);

    TCollectionRun later = BeginRefresh(-1);
    TRefreshState::MarkListed(Query(), later.Id, {"http://m/s2/", "http://m/s1/"});
    // Shop 3 is again unlisted but stays, because this run covers genre A only. Shop 2, gone since
    // the run before, is listed and so comes back.
    EXPECT_EQ(TRefreshState::MarkUnlistedGone(Query(), later.Id), 0);
    const TRefreshCounts counts = TRefreshState::Counts(Query(), later.Id);
    EXPECT_EQ(counts.Back, 1);
    EXPECT_EQ(counts.Gone, 0);
    Module.WorkTransaction.Commit();

    // The main export leaves gone shops out unless asked to keep them.
    Exec("update SHOP_STATE set GONE_ON=current_date where SHOP_ID=1");
    QStringList names;
    TShopTableRows::ForEach(Query(), 10, [&](const TCsvCells& Cells) { names << Cells[1]; });
    EXPECT_EQ(names, QStringList({"shop2", "shop3"}));
    names.clear();
    // The final true keeps gone shops, so shop1 returns to the rows.
    TShopTableRows::ForEach(Query(), 10, [&](const TCsvCells& Cells) { names << Cells[1]; }, 0,
                            TCheckMarks::Stored, Root, true);
    EXPECT_EQ(names, QStringList({"shop1", "shop2", "shop3"}));
}

TEST_F(RefreshState, TheWalkTakesNeverReadThenLeastRecentlyReadAndGoesOnNextTime) {
    Collect(4);
    // Read times: shop 3 longest ago, then 1, 4, 2; shop 5 new, never read.
    const char* times[] = {"2026-01-02", "2026-01-04", "2026-01-01", "2026-01-03"};
    // Shop ids start at 1 and the array at 0, hence id - 1: shop 3 takes times[2], the oldest.
    for (int id = 1; id <= 4; ++id)
        Exec(QStringLiteral("update SHOP_STATE set LAST_READ='%1' where SHOP_ID=%2")
                 .arg(QLatin1String(times[id - 1]))
                 .arg(id));
    TCollectionRun run = BeginRefresh(2);
    Exec("insert into SHOPS (ID,URL,GENRE,SHOP_NAME) values (5,'http://m/s5/','A','shop5')");
    TCollectionState::RecordListedShops(Query(), run);
    EXPECT_EQ(TRefreshState::BeginDetails(Query(), run, 2), 3);  // the new one besides the 2
    // All five come back despite the limit of 2: the limit bounds how many BeginDetails plans,
    // while NextShops is bounded by the count passed to it.
    EXPECT_EQ(NextIds(run.Id), (std::vector<qint32>{5, 3, 1, 4, 2}));
    Visit(run, Shop(5, "tel5"));
    Visit(run, Shop(3, "tel3"));
    // Visited shops leave this run's queue, so 5 and 3 drop out and the first two of 1, 4, 2
    // remain.
    EXPECT_EQ(NextIds(run.Id, 2), (std::vector<qint32>{1, 4}));

    // The next refresh goes on with those not read for longest.
    TCollectionRun next = BeginRefresh(2);
    // Shops 5 and 3 now carry fresh read times and queue behind 1, 4 and 2.
    EXPECT_EQ(NextIds(next.Id, 2), (std::vector<qint32>{1, 4}));
}

// A file of format 3 gets the new columns, table and triggers when opened for a change, and
// keeps its shops; its read shops count as never read.
TEST(RefreshStateFile, AFormatThreeFileIsUpgradedInPlace) {
    // Declared before the databases so that it is destroyed after them, when the file is no longer
    // open.
    QTemporaryDir dir;
    const QString file = dir.filePath("old.vcol");
    {
        // The inner scope closes this connection before the file is opened again below.
        TShopDatabase data;
        OpenCollectionFile(data, file);
        ExecOn(data, "insert into SHOPS (ID,URL,GENRE,SHOP_NAME) values (1,'http://m/s1/','A','s')");
        for (const char* sql : BackToFormat3Sql)
            ExecOn(data, QString::fromUtf8(sql));
        // Proves the step back took effect; otherwise the check after reopening would pass without
        // any upgrade.
        EXPECT_FALSE(TRefreshState::Present(data.WorkQuery));
    }
    TShopDatabase data;
    OpenCollectionFile(data, file);
    TDBUtils::EnsureTransaction(data.WorkTransaction);
    EXPECT_TRUE(TRefreshState::Present(data.WorkQuery));
    EXPECT_EQ(TCollectionState::StoredFormatVersion(data.WorkQuery), 4);
    data.WorkQuery.SetSQL("select count(*) from SHOPS");
    EXPECT_EQ(TDBUtils::ScalarInteger(data.WorkQuery), 1);
    data.WorkTransaction.Commit();
}

}  // namespace
