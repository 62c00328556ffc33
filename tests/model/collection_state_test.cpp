/*
 * Tests how a collection remembers its progress, first through the stored state of its runs and
 * shops, then through the file that holds them. A run is begun, listed shops are given to it, its
 * details phase is opened, and each visit then moves its position and marks the shop read or
 * leaves it unread. The fixture's tests do this through one shared query. The file tests open a
 * database inside a block so that leaving the block closes the file, which must happen before it
 * can be probed or altered.
 */
#include "model/collection_state.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "database_fixture.h"
#include "model/collection_file.h"
#include "database/database_file_check.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_visit_writer.h"
#include "database/database_error.h"
#include "utility/app_options.h"
#include "utility/temp_file.h"

namespace {

class CollectionState : public TDatabaseFixture {
  protected:
    // Both places of %1 are filled, so 5 gives the row (5,'u5'). The shop belongs to no run until
    // RecordListedShops is called.
    void AddShop(int Id) {
        Exec(QStringLiteral("insert into SHOPS (ID,URL) values (%1,'u%1')").arg(Id));
    }
    // After is exclusive: the walk passes the last shop it handled and gets those with higher ids.
    std::vector<qint32> UnreadIds(qint32 After, int Count = 100) {
        std::vector<qint32> ids;
        for (const TShop& shop : TCollectionState::UnreadShops(Query(), After, Count))
            ids.push_back(shop.FID);
        return ids;
    }
};

TEST_F(CollectionState, ShopsAreGivenToTheRunThatStoredThemAndWalkedUnreadInOrder) {
    EXPECT_EQ(TCollectionState::StoredFormatVersion(Query()), TCollectionState::FormatVersion);
    EXPECT_FALSE(TCollectionState::LastRun(Query()));

    const std::vector<TRunGenre> genres{{"A", "http://a/1"}, {"B", "http://b/1"}};
    TCollectionRun first = TCollectionState::BeginRun(Query(), TRunKind::Collection, genres);
    for (int id : {5, 9, 12}) AddShop(id);
    // Shops that have no state yet go to the run passed in. That is why this call must come before
    // shop 20 is added: 5, 9 and 12 stay with the first run and the update gets 20 alone.
    TCollectionState::RecordListedShops(Query(), first);
    first.GenreIndex = 1;
    first.PageUrl = "http://b/2";
    first.PageNumber = 2;
    TCollectionState::SaveListingPosition(Query(), first);

    TCollectionRun update = TCollectionState::BeginRun(Query(), TRunKind::Update, {genres[1]});
    AddShop(20);
    TCollectionState::RecordListedShops(Query(), update);
    TCollectionState::RecordListedShops(Query(), update);  // nothing new: nothing changes
    EXPECT_EQ(TCollectionState::ShopsStoredBy(Query(), first.Id), 3);
    EXPECT_EQ(TCollectionState::ShopsStoredBy(Query(), update.Id), 1);

    // The details phase takes in what earlier runs left unread: the update stored one shop, but
    // four are waiting.
    EXPECT_EQ(TCollectionState::BeginDetails(Query(), update), 4);
    TCollectionState::ShopVisited(Query(), update, 5, false);  // failed: stays unread
    TCollectionState::ShopVisited(Query(), update, 9, true);
    // Shop 5 failed and is still unread, yet a walk that has passed it does not meet it again: it
    // is returned after 0 but not after 5. Shop 9 was read and appears in no step.
    const std::pair<qint32, std::vector<qint32>> steps[] = {
        {0, {5, 12, 20}}, {5, {12, 20}}, {12, {20}}, {20, {}}};
    for (const auto& [after, unread] : steps) EXPECT_EQ(UnreadIds(after), unread) << after;
    EXPECT_EQ(UnreadIds(0, 2), std::vector<qint32>({5, 12}));  // a batch of at most two
    EXPECT_EQ(TCollectionState::Counts(Query()).Shops, 4);
    EXPECT_EQ(TCollectionState::Counts(Query()).PagesRead, 1);

    const std::optional<TCollectionRun> last = TCollectionState::LastRun(Query());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Id, update.Id);
    EXPECT_EQ(last->Kind, TRunKind::Update);
    EXPECT_EQ(last->Phase, TRunPhase::Details);
    EXPECT_EQ(last->Genres, std::vector<TRunGenre>{genres[1]});
    // Position and progress count visits, not successes. Shops 5 and 9 were both visited, so two
    // are done and the last is 9, though one page was read. The total of 4 is what BeginDetails
    // returned.
    EXPECT_EQ(last->LastShopId, 9);
    EXPECT_EQ(last->DetailTotal, 4);
    EXPECT_EQ(last->DetailDone, 2);

    // Unread shops are found through their states, so with the states cleared the walk has nothing
    // left to visit.
    TCollectionState::ClearShopState(Query());
    EXPECT_EQ(UnreadIds(0), std::vector<qint32>());
}

// The walk reads what it needs to request a shop's page and nothing more: the details it is
// about to replace stay unread.
// The walk writes a few visited shops in one statement: their details, their state and the
// run's position go in together, or nothing of them does.
TEST_F(CollectionState, VisitedShopsAreWrittenTogetherOrNotAtAll) {
    TCollectionRun run = TCollectionState::BeginRun(Query(), TRunKind::Collection, {{"A", "a"}});
    for (int id : {1, 2, 3, 4, 5}) AddShop(id);
    TCollectionState::RecordListedShops(Query(), run);
    TCollectionState::BeginDetails(Query(), run);
    // The visits point into this vector, so it gets its full size at once and must not grow while
    // they are in use.
    std::vector<TShop> shops(5);
    for (int i = 0; i < 5; ++i) {
        shops[i].FID = i + 1;
        shops[i].SetDetail(QStringLiteral("社%1").arg(i + 1), "", "", "", "", "", "", "", i == 2);
    }
    // The failed visit to shop 2 moves the run on like the others but leaves the shop unread:
    // three done, two pages read, and 2 still waiting beside 4 and 5.
    WriteShopVisits(Query(), run, {{&shops[0], true}, {&shops[1], false}, {&shops[2], true}});
    EXPECT_EQ(run.LastShopId, 3);
    EXPECT_EQ(run.DetailDone, 3);
    EXPECT_EQ(UnreadIds(0), std::vector<qint32>({2, 4, 5}));
    EXPECT_EQ(TCollectionState::Counts(Query()).PagesRead, 2);
    // Shops without details have a null name, which makes the joined text null, and list leaves
    // nulls out. Shop 2 is thus missing, shop 1 shows an empty mark and shop 3 its circle, set by
    // i == 2.
    EXPECT_EQ(ScalarText("select list(NAME || SPAM, '/') from (select cast(COMPANY_NAME as "
                         "varchar(100)) NAME, SPAM from SHOPS order by ID)"),
              QStringLiteral("社1/社3○"));

    // A text longer than its column (three bytes a character): the whole group is refused,
    // the run stays where it was.
    shops[3].FCompanyName = QString(3000, QChar(u'漢')) + u'x';
    EXPECT_THROW(WriteShopVisits(Query(), run, {{&shops[3], true}, {&shops[4], true}}),
                 EDatabaseError);
    // The run in memory must not move before the write has succeeded. If it stood at 5 after a
    // refused group, the walk would go on behind shops 4 and 5 and leave them out.
    EXPECT_EQ(run.LastShopId, 3);
    EXPECT_EQ(run.DetailDone, 3);
    EXPECT_EQ(UnreadIds(0), std::vector<qint32>({2, 4, 5}));
    // The stored position is read back as well, since a later session resumes from that and not
    // from the object in memory.
    const std::optional<TCollectionRun> last = TCollectionState::LastRun(Query());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->LastShopId, 3);
    EXPECT_EQ(last->DetailDone, 3);
    EXPECT_EQ(ScalarText("select count(*) from SHOPS where COMPANY_NAME is not null"),
              QStringLiteral("2"));
}

TEST_F(CollectionState, UnreadShopsComeWithTheirAddressNameAndMarkButNotTheirDetails) {
    TCollectionRun run = TCollectionState::BeginRun(Query(), TRunKind::Collection, {});
    const QString root = AppOptions().MarketplaceRootUrl;
    // Inserted out of order, so that the ascending order expected below must come from the walk
    // itself. For id 9 the row gets the root followed by s9/ as its address and n9 as its name.
    for (int id : {12, 5, 9}) {
        Exec(QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME) values (%1,'%2s%1/','g',"
                            "'n%1')")
                 .arg(id)
                 .arg(root));
    }
    // Shop 9 gets details and a mark, so the empty company name and unset spam flag checked below
    // mean that they were not loaded, not that there was nothing to load.
    Exec("update SHOPS set COMPANY_NAME='会社', SPAM='○', CHECKED='○' where ID=9");
    TCollectionState::RecordListedShops(Query(), run);
    // The state outlives its shop row. Such a shop is still returned, with its id but an empty
    // address, so a caller must be ready for one it cannot request.
    Exec("delete from SHOPS where ID=12");  // a row gone under its state

    const std::vector<TShop> shops = TCollectionState::UnreadShops(Query(), 0, 10);
    // The query is shared with the calls that write visits, so it must be closed again when the
    // batch is returned.
    EXPECT_FALSE(Query().Active());
    ASSERT_EQ(shops.size(), 3u);
    EXPECT_EQ(shops[0].FID, 5);
    EXPECT_FALSE(shops[0].FChecked);
    const TShop& nine = shops[1];
    EXPECT_EQ(nine.FID, 9);
    EXPECT_EQ(nine.FUrl, root + "s9/");
    // The short form is the address without the marketplace root and the closing slash, which is
    // why the rows were built on the root from the options.
    EXPECT_EQ(nine.FShopUrl, QStringLiteral("s9"));
    EXPECT_EQ(nine.FGenre, QStringLiteral("g"));
    EXPECT_EQ(nine.FShopName, QStringLiteral("n9"));
    EXPECT_TRUE(nine.FChecked);
    EXPECT_EQ(nine.FCompanyName, QString());
    EXPECT_FALSE(nine.FSpam);
    EXPECT_EQ(shops[2].FID, 12);
    EXPECT_TRUE(shops[2].FUrl.isEmpty());
}

// Hashes the whole content, so that a change of a single byte shows. The file must be readable
// here: a failed open is reported as a test failure and hashes as empty.
QByteArray Hash(const QString& Path) {
    QFile file(Path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

TEST(CollectionFile, CreatedMarkedLockedWhileOpenAndProbedWithoutChange) {
    QTemporaryDir dir;
    const QString file = dir.filePath("kept.vcol");
    // A missing file is an ordinary answer of the probe, not an error.
    EXPECT_FALSE(ProbeCollectionFile(file).Exists);
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        const TCollectionRun run =
            TCollectionState::BeginRun(data.WorkQuery, TRunKind::Collection, {{"A", "http://a/"}});
        data.WorkQuery.SetSQL("insert into SHOPS (ID,URL) values (1,'u')");
        data.WorkQuery.ExecSQL();
        TCollectionState::RecordListedShops(data.WorkQuery, run);
        // While the first database is open the file belongs to it alone: a probe is refused as
        // well as a second opening. The end of the block gives the file up.
        EXPECT_TRUE(CollectionFileInUse(file));
        EXPECT_THROW(ProbeCollectionFile(file), ECollectionFileError);
        TShopDatabase second;
        EXPECT_THROW(OpenCollectionFile(second, file), ECollectionFileError);
    }
    EXPECT_FALSE(CollectionFileInUse(file));

    // Taken after the database is closed, so that its last writes are already in the file and only
    // the probe could change the hash.
    const QByteArray before = Hash(file);
    const TCollectionProbe probe = ProbeCollectionFile(file);
    EXPECT_TRUE(probe.Exists);
    EXPECT_EQ(probe.Counts.Shops, 1);
    EXPECT_EQ(Hash(file), before);

    TShopDatabase reopened;
    OpenCollectionFile(reopened, file);
    EXPECT_EQ(TCollectionState::Counts(reopened.WorkQuery).Shops, 1);
}

TEST(CollectionFile, KeepsItsRootsAndAFileMadeBeforeThemStillOpens) {
    QTemporaryDir dir;
    const QString file = dir.filePath("roots.vcol");
    TAppOptions& options = AppOptions();
    // A copy, not a reference: the options are shared by the whole process and must be put back
    // for the other tests.
    const TAppOptions saved = options;
    options.MarketplaceRootUrl = "http://market.test/";
    options.MarketplaceImageRootUrl = "http://images.test/";
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
    }
    // Restored before the probe, so that the roots it reports can come only from the file and not
    // from the current options.
    options = saved;
    const TCollectionProbe probe = ProbeCollectionFile(file);
    ASSERT_TRUE(probe.Roots);
    EXPECT_EQ(*probe.Roots, (TMarketplaceRoots{"http://market.test/", "http://images.test/"}));

    // The first format had no root columns: no roots, and keeping them changes nothing.
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        ExecOn(data, "alter table VANTREL_COLLECTION drop ROOT_URL, drop IMAGE_ROOT_URL");
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        TCollectionState::SaveRoots(data.WorkQuery, {"http://other.test/", ""});
        data.WorkTransaction.Commit();
    }
    // The columns are gone, and the probe must answer this with an empty value instead of failing
    // on them.
    EXPECT_FALSE(ProbeCollectionFile(file).Roots);
}

// The marker is one row. An earlier version's upgrade added a second one without roots: in
// whichever order the engine keeps the two, the roots are the file's, and opening the file
// for collecting leaves one row with them; an upgrade today adds none.
TEST(CollectionFile, TheMarkerIsOneRowAndASecondRootlessOneNeverHidesTheRoots) {
    struct TMarkerCase {
        const char* Name;
        std::vector<const char*> Rows;  // what the marker table is made to hold, in order
    };
    // The values are given without column names and so depend on the table's order: version, root,
    // image root.
    const char* roots =
        "insert into VANTREL_COLLECTION values (2, 'http://market.test/', "
        "'http://images.test/')";
    const char* rootless = "insert into VANTREL_COLLECTION (FORMAT_VERSION) values (2)";
    const char* older =
        "insert into VANTREL_COLLECTION values (1, 'http://market.test/', "
        "'http://images.test/')";
    const TMarkerCase cases[] = {
        {"rootless row second", {roots, rootless}},
        {"rootless row first", {rootless, roots}},
        {"an older version's one row, upgraded", {older}},
    };
    const TMarketplaceRoots expected{"http://market.test/", "http://images.test/"};
    for (const TMarkerCase& marker : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("marker.vcol");
        {
            // The first opening creates the table with a marker of its own. That one is deleted so
            // that the table holds exactly the rows of the case.
            TShopDatabase data;
            OpenCollectionFile(data, file);
            ExecOn(data, "delete from VANTREL_COLLECTION");
            for (const char* row : marker.Rows) ExecOn(data, QString::fromUtf8(row));
        }
        // The probe has to come before the next opening. It reads the rows as they were made,
        // while the opening reduces them to one and would hide a wrong choice between two.
        const TCollectionProbe probe = ProbeCollectionFile(file);
        ASSERT_TRUE(probe.Roots) << marker.Name;
        EXPECT_EQ(*probe.Roots, expected) << marker.Name;

        TShopDatabase data;
        OpenCollectionFile(data, file);
        data.WorkQuery.SetSQL("select count(*), max(FORMAT_VERSION) from VANTREL_COLLECTION");
        data.WorkQuery.Open();
        // One row with the current version covers both kinds of case: two rows were reduced to
        // one, and the row of version 1 was raised in place without adding another. Which of two
        // rows survived is told by the roots below.
        EXPECT_EQ(data.WorkQuery.Fields(0).AsInteger(), 1) << marker.Name;
        EXPECT_EQ(data.WorkQuery.Fields(1).AsInteger(), TCollectionState::FormatVersion)
            << marker.Name;
        // StoredRoots uses the same query, so this result is closed first.
        data.WorkQuery.Close();
        EXPECT_EQ(TCollectionState::StoredRoots(data.WorkQuery), expected) << marker.Name;
    }
}

TEST(CollectionFile, DamagedOrCutShortFilesAreNamedAsTheUserNamedThem) {
    QTemporaryDir dir;
    const QString file = dir.filePath("damaged.vcol");
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        TCollectionState::BeginRun(data.WorkQuery, TRunKind::Collection, {{"A", "http://a/"}});
        data.WorkTransaction.Commit();
        // Takes away a column of the runs table. The file remains a whole database of the engine,
        // and the fault shows only when its content is read.
        ExecOn(data, "alter table COLLECTION_RUNS drop DETAIL_DONE");
    }
    // The file is at least as long as its pages require, so the refusal below is due to the
    // damaged content and not to the check of the size.
    const std::optional<qint64> least = DatabaseFileLeastSize(file);
    ASSERT_TRUE(least);
    EXPECT_LE(*least, QFileInfo(file).size());
    // Caught by hand because the text of the error matters. A probe that returns normally has to
    // be reported explicitly, or the test would pass without any error raised.
    try {
        ProbeCollectionFile(file);
        ADD_FAILURE() << "a damaged file passed";
    } catch (const ECollectionFileError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.startsWith(file + QStringLiteral(" は壊れていて読めません。")))
            << message.toStdString();
        EXPECT_FALSE(message.contains(TempFolder() + "/tmp")) << message.toStdString();
    }

    // Cut to a whole number of pages, so that only the page inventory can tell; more than a
    // growth step the engine could not make on a full disk.
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadWrite));
    // 64 times 8192 is 524288 bytes, taken off the least size and not off the actual one. The file
    // may be longer than it needs to be, and a cut from its real end could leave it long enough to
    // pass.
    ASSERT_TRUE(whole.resize(*least - 64 * 8192));
    whole.close();
    try {
        ProbeCollectionFile(file);
        ADD_FAILURE() << "a file cut short passed";
    } catch (const ECollectionFileError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(file + QStringLiteral(" は途中で切れています")))
            << error.what();
    }
    // Not a database of the engine at all: for the engine's own checks to say.
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(20000, 'x'));
    text.close();
    // No value means that nothing can be said about the size, so a file of another kind is not
    // reported as cut short.
    EXPECT_FALSE(DatabaseFileLeastSize(text.fileName()));
}

}  // namespace
