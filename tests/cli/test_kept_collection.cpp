// Kept collections through the built vantrel-cli, run as separate processes against the
// sample marketplace: interrupt, kill, resume, update, and the files that are refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>

#include "cli/terminal_host.h"
#include "crawler/thread_sleeper.h"
#include "independent_csv.h"
#include "independent_workbook.h"
#include "kept_collection_fixture.h"
#include "database/db_connection.h"
#include "database/db_query.h"

namespace {

// Where the collection is stopped, and how.
struct TStopCase {
    const char* Name;
    QByteArray WaitForText;  // on standard error
    int Signal;
};

class KeptCollectionStop : public KeptCollection,
                           public ::testing::WithParamInterface<TStopCase> {};

TEST_P(KeptCollectionStop, ResumeGivesTheFullTableReadingEachPageOnce) {
    const TStopCase& stop = GetParam();
    StartMarket({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    // The pause keeps the collection going long enough for the signal to land mid-phase.
    QProcess* first = Start({"--all-genres"}, 150);
    const QByteArray err = WaitFor(first, stop.WaitForText);
    ::kill(static_cast<pid_t>(first->processId()), stop.Signal);
    const TRun stopped = Finish(first, err);
    if (stop.Signal == SIGKILL) {
        EXPECT_TRUE(stopped.Killed);
    } else {
        EXPECT_EQ(stopped.ExitCode, 128 + stop.Signal) << stopped.Err.toStdString();
    }
    const int infoBefore = InfoRequests().size();
    ASSERT_LT(infoBefore, FMarket->shops().size()) << "stopped too late to resume anything";

    const TRun resumed = Run({"--resume", "--csv", PathOf("out.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_TRUE(resumed.Err.contains(QStringLiteral("%1 の中断した取得を再開します").arg(Database())))
        << resumed.Err.toStdString();
    EXPECT_TRUE(resumed.Err.contains(QStringLiteral("件の情報を取得済みです")))
        << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());

    // Each page once; after a kill, the one page or shop in progress may have gone twice.
    const int allowedTwice = stop.Signal == SIGKILL ? 1 : 0;
    for (const auto& requests : {InfoRequests(), ListingRequests()}) {
        int twice = 0;
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            EXPECT_LE(it.value(), 2) << it.key().toStdString();
            twice += it.value() == 2;
        }
        EXPECT_LE(twice, allowedTwice);
    }
    EXPECT_EQ(InfoRequests().size(), FMarket->shops().size());

    // Nothing is left to resume now.
    const TRun again = Run({"--resume"});
    EXPECT_EQ(again.ExitCode, 0);
    EXPECT_TRUE(again.Err.contains(QStringLiteral("再開するものはありません")))
        << again.Err.toStdString();
    EXPECT_EQ(InfoRequests().size(), FMarket->shops().size());
}

INSTANTIATE_TEST_SUITE_P(Stops, KeptCollectionStop,
                         ::testing::Values(TStopCase{"CtrlCInListing", " 2 ページの取得中", SIGINT},
                                           TStopCase{"CtrlCInDetails", "(3) ", SIGINT},
                                           TStopCase{"TermInDetails", "(5) ", SIGTERM},
                                           TStopCase{"KillInListing", " 2 ページの取得中", SIGKILL},
                                           TStopCase{"KillInDetails", "(3) ", SIGKILL}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Without pauses the pages and shops written within a short while share one commit. A
// Ctrl+C commits every page and shop that arrived; a kill loses the ones written since the
// last commit, whole, and the resume asks for exactly those again.
class KeptCollectionSharedCommit : public KeptCollection,
                                   public ::testing::WithParamInterface<TStopCase> {};

TEST_P(KeptCollectionSharedCommit, ResumeGivesTheFullTableAskingOnlyForWhatWasNotCommitted) {
    const TStopCase& stop = GetParam();
    StartMarket({.Genres = 3, .ShopsPerGenre = 150, .ShopsPerPage = 10});
    QProcess* first = Start({"--all-genres"});
    const QByteArray err = WaitFor(first, stop.WaitForText);
    ::kill(static_cast<pid_t>(first->processId()), stop.Signal);
    const TRun stopped = Finish(first, err);
    ASSERT_EQ(stopped.Killed, stop.Signal == SIGKILL) << stopped.Err.toStdString();
    const QHash<QString, int> before = InfoRequests();
    ASSERT_LT(before.size(), FMarket->shops().size()) << "stopped too late to resume anything";

    const TRun resumed = Run({"--resume", "--csv", PathOf("out.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    EXPECT_EQ(InfoRequests().size(), FMarket->shops().size());
    // Asked again: only pages that had arrived before the stop, each once more at most, and
    // after a Ctrl+C none at all.
    int again = 0;
    for (const auto& requests : {InfoRequests(), ListingRequests()}) {
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            EXPECT_LE(it.value(), 2) << it.key().toStdString();
            again += it.value() == 2;
        }
    }
    if (stop.Signal != SIGKILL) {
        EXPECT_EQ(again, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, KeptCollectionSharedCommit,
    ::testing::Values(TStopCase{"CtrlCInListing", " 7 ページの取得中", SIGINT},
                      TStopCase{"CtrlCInDetails", "(120) ", SIGINT},
                      TStopCase{"KillInListing", " 7 ページの取得中", SIGKILL},
                      TStopCase{"KillInDetails", "(120) ", SIGKILL}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Without pauses against a marketplace that answers slowly (a second a page), every page that
// arrived more than the grouping's tenth of a second before a kill is committed: the kill
// lands while the next page is awaited, and what the file holds is read on a copy. (The slow
// pace leaves a busy machine room for the commit, and still tells apart a program that
// commits a page only when the next one has arrived.)
struct TSlowKillCase {
    const char* Name;
    QByteArray WaitForText;   // on standard error; the kill follows
    int ThenMs;               // and this long after it
    const char* Column;       // of the run record
    int AtLeast;              // committed when the kill came
};

class KeptCollectionSlowMarketplace : public KeptCollection,
                                      public ::testing::WithParamInterface<TSlowKillCase> {
  protected:
    // One column of the file's last run, as committed: read on a copy, as the engine would
    // find the file after a power loss.
    int CommittedRunValue(const QString& Column) {
        const QList<QStringList> rows = RowsOfCopy(
            Database(), "select " + Column + " from COLLECTION_RUNS order by ID desc rows 1");
        return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
    }
};

TEST_P(KeptCollectionSlowMarketplace, AKillLosesOnlyWhatArrivedInTheLastTenthOfASecond) {
    const TSlowKillCase& stop = GetParam();
    StartMarket({.Genres = 1, .ShopsPerGenre = 12, .ShopsPerPage = 2, .DelayMs = 1000});
    QProcess* first = Start({"--all-genres"});
    const QByteArray err = WaitFor(first, stop.WaitForText);
    QThread::msleep(stop.ThenMs);
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(Finish(first, err).Killed);
    EXPECT_GE(CommittedRunValue(stop.Column), stop.AtLeast);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, KeptCollectionSlowMarketplace,
    ::testing::Values(
        // Page 3 arrived just before page 4 was asked for, 600 ms before the kill, and page 4
        // has not arrived yet.
        TSlowKillCase{"InListing", " 4 ページの取得中", 600, "PAGE_NUMBER", 4},
        // Shop 7 arrived just before shop 8 was asked for; shops 1 to 6 a second and more
        // before.
        TSlowKillCase{"InDetails", "(8) ", 0, "DETAIL_DONE", 6}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(KeptCollection, UpdateReadsOnlyNewAndFailedPagesAndExportsTheNewShops) {
    StartMarket({.Genres = 3, .ShopsPerGenre = 7, .ShopsPerPage = 3, .FailingInfoEvery = 4});
    const TRun first = Run({"--all-genres"});
    // Some pages could not be read: the update is what reads them again.
    ASSERT_EQ(first.ExitCode, 3) << first.Err.toStdString();
    const QList<QStringList> before = Expected();
    QSet<QString> failed;
    for (const TSampleShop& shop : FMarket->shops())
        if (FMarket->infoFails(shop)) failed << InfoTarget(shop);
    ASSERT_FALSE(failed.isEmpty());

    FMarket->setFailingInfoEvery(0);
    FMarket->setAddedShopsPerGenre(2);
    const QHash<QString, int> requestsBefore = InfoRequests();
    const TRun update = Run(
        {"--update", "--all-genres", "--csv", PathOf("all.csv"), "--csv-new", PathOf("new.csv")});
    ASSERT_EQ(update.ExitCode, 0) << update.Err.toStdString();
    EXPECT_TRUE(update.Err.contains(QStringLiteral("%1 を更新します。").arg(Database())))
        << update.Err.toStdString();

    // The new shops: those of the grown marketplace the first table did not hold, in the
    // order the update met them.
    QList<QStringList> added;
    for (const QStringList& row : Expected())
        if (!before.contains(row)) added << row;
    ASSERT_EQ(added.size(), 3 * 2);
    QSet<QString> readByUpdate, expectedReads = failed;
    for (const QStringList& row : added) expectedReads << row[2].mid(FMarket->rootUrl().size() - 1);
    const QHash<QString, int> requestsAfter = InfoRequests();
    for (auto it = requestsAfter.begin(); it != requestsAfter.end(); ++it) {
        const int count = it.value() - requestsBefore.value(it.key());
        EXPECT_LE(count, 1) << it.key().toStdString();
        if (count > 0) readByUpdate << it.key();
    }
    EXPECT_EQ(readByUpdate, expectedReads);

    EXPECT_EQ(ReadCsvIndependently(PathOf("new.csv")).mid(1), added);
    // The whole table: the shops of the first collection in their order, the failed ones
    // now with their details, then the new ones.
    QList<QStringList> whole;
    for (const QStringList& row : Expected())
        if (!added.contains(row)) whole << row;
    EXPECT_EQ(ReadCsvIndependently(PathOf("all.csv")).mid(1), whole + added);
}

// A run stopped after a shop's page was given up, then resumed on a healthy marketplace:
// the resume's summary and exit status count that shop, as the collection records it, not
// only the shops its own process gave up.
TEST_F(KeptCollection, AResumeCountsTheShopsItsFirstProcessGaveUp) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3, .FailingInfoEvery = 4});
    QProcess* first = Start({"--all-genres"}, 150);
    const QByteArray err = WaitFor(first, "(7) ");
    ::kill(static_cast<pid_t>(first->processId()), SIGINT);
    const TRun stopped = Finish(first, err);
    ASSERT_EQ(stopped.ExitCode, 130) << stopped.Err.toStdString();
    int givenUp = 0;
    const QHash<QString, int> requests = InfoRequests();
    for (const TSampleShop& shop : FMarket->shops())
        if (FMarket->infoFails(shop) && requests.value(InfoTarget(shop)) > 1) ++givenUp;
    ASSERT_GT(givenUp, 0) << "stopped before any page was given up";

    FMarket->setFailingInfoEvery(0);
    const TRun resumed = Run({"--resume", "--csv", PathOf("out.csv")});
    EXPECT_EQ(resumed.ExitCode, 3) << resumed.Err.toStdString();
    EXPECT_TRUE(resumed.Err.contains(
        QStringLiteral(", %1 whose page could not be read,").arg(givenUp)))
        << resumed.Err.toStdString();

    // The update reads them again, and then the collection is whole.
    const TRun update = Run({"--update", "--all-genres"});
    EXPECT_EQ(update.ExitCode, 0) << update.Err.toStdString();
    EXPECT_TRUE(update.Err.contains(QStringLiteral(", 0 whose page could not be read,")))
        << update.Err.toStdString();
}

TEST_F(KeptCollection, TheNewShopsGoOutInTheSettingsCsvEncodingAndAsAWorkbook) {
    // The settings' encoding applies to --csv-new as to --csv.
    WriteSettings("[Settings]\r\nCsvEncoding=utf-8\r\n");
    StartMarket({.Genres = 2, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    ASSERT_EQ(Run({"--all-genres"}).ExitCode, 0);
    const QList<QStringList> before = Expected();
    FMarket->setAddedShopsPerGenre(1);
    const TRun update = Run({"--update", "--all-genres", "--csv-new", PathOf("new.csv"),
                             "--xlsx-new", PathOf("new.xlsx")});
    ASSERT_EQ(update.ExitCode, 0) << update.Err.toStdString();

    QList<QStringList> added{TSampleMarketplace::csvHeader()};
    for (const QStringList& row : Expected())
        if (!before.contains(row)) added << row;
    ASSERT_EQ(added.size(), 1 + 2);
    QFile csv(PathOf("new.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.read(3), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(ReadCsvIndependently(PathOf("new.csv"), "utf-8-sig"), added);
    const TIndependentWorkbook workbook = ReadWorkbookIndependently(PathOf("new.xlsx"));
    EXPECT_EQ(workbook.Rows, added);
    EXPECT_TRUE(AllCellsAreText(workbook)) << workbook.CellTypes.join(' ').toStdString();
}

TEST_F(KeptCollection, ACollectionIntoAFileWithShopsIsRefusedAndTheFileUnchanged) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 4, .ShopsPerPage = 3});
    ASSERT_EQ(Run({"--genre", FMarket->genreNames()[0]}).ExitCode, 0);
    const QByteArray hash = FileHash(Database());
    const int requests = FMarket->totalRequests();

    for (const QStringList& arguments :
         {QStringList{"--all-genres"},
          QStringList{"--genre", FMarket->genreNames()[1], "--csv", PathOf("x.csv")}}) {
        const TRun refused = Run(arguments);
        EXPECT_EQ(refused.ExitCode, 2) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains("--update") && refused.Err.contains("--resume"))
            << refused.Err.toStdString();
        EXPECT_EQ(FileHash(Database()), hash);
    }
    EXPECT_EQ(FMarket->totalRequests(), requests);
    EXPECT_FALSE(QFile::exists(PathOf("x.csv")));

    // Exporting the kept collection alone reads it and asks the marketplace nothing.
    const TRun exported = Run({"--csv", PathOf("kept.csv")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("kept.csv")).mid(1),
              AsExported(FMarket->expectedShopTable({FMarket->genreNames()[0]})));
    EXPECT_EQ(FMarket->totalRequests(), requests);
}

TEST_F(KeptCollection, FilesOfOtherKindsAreRefusedUntouched) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2});
    // A database of the same engine that another program made.
    const QString foreign = PathOf("foreign.fdb");
    {
        TDbConnection connection;
        connection.Params << "CreateDatabase=Yes"
                          << "Database=" + foreign << "User_Name=sysdba"
                          << "Password=plumtreez";
        connection.Open();
        connection.Close();
    }
    QFile text(PathOf("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database\n");
    text.close();

    for (const QString& file : {foreign, PathOf("notes.txt")}) {
        const QByteArray hash = FileHash(file);
        QProcess* process = new QProcess();
        process->start(CliPath, {"--root", FMarket->rootUrl(), "--settings", PathOf("settings.ini"),
                                 "--database", file, "--all-genres", "--csv", PathOf("y.csv")});
        const TRun run = Finish(process);
        EXPECT_EQ(run.ExitCode, 1) << file.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("収集ファイルではありません")))
            << run.Err.toStdString();
        EXPECT_EQ(FileHash(file), hash) << file.toStdString();
    }
    EXPECT_EQ(FMarket->totalRequests(), 0);
}

TEST_F(KeptCollection, ASecondProgramOnTheSameFileGetsAClearMessage) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    QProcess* first = Start({"--all-genres"}, 200);
    const QByteArray err = WaitFor(first, "ページの取得中");

    const TRun second = Run({"--csv", PathOf("z.csv")});
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_TRUE(second.Err.contains(QStringLiteral("別のプログラムが使用中です")))
        << second.Err.toStdString();

    ::kill(static_cast<pid_t>(first->processId()), SIGINT);
    EXPECT_EQ(Finish(first, err).ExitCode, 130);
    // Once the first has ended, the file opens again and goes on where it stopped.
    const TRun resumed = Run({"--resume", "--csv", PathOf("z.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("z.csv")).mid(1), Expected());
}

TEST_F(KeptCollection, ResumeOfAMissingFileFailsAndCreatesNothing) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2});
    const TRun run = Run({"--resume"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(Database() + QStringLiteral(" がありません。再開する取得はありません")))
        << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Database()));
}

}  // namespace

namespace {

// A resume that starts in the detail walk: the line says so and rates only this run's shops.
TEST(KeptCollectionProgress, AResumedDetailWalkIsShownAsSuchAndRatedFromWhereItStarted) {
    TThreadSleeper sleeper;
    TTerminalHost host(TTerminalHost::TMode::Quiet, sleeper);
    host.SetProgressMax(100);
    host.SetProgressPosition(60);
    host.StepProgress();
    host.ShowStatus(QStringLiteral("(61) 見本ショップ 情報の取得中..."));
    const QString line = host.ProgressLine(200);
    EXPECT_TRUE(line.startsWith(QStringLiteral("[詳細]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" 61/100 ショップ --/分"))) << line.toStdString();
}

}  // namespace
