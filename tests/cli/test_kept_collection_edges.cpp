// Kept collections at their edges, through the built vantrel-cli: programs that race for a
// new file or are killed while they make it, a disk that fills, files cut short or
// read-only, exports aimed at the file itself, usage errors that must change nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QThread>

#include "kept_collection_fixture.h"
#include "database/db_connection.h"
#include "database/db_query.h"

namespace {

const QString UnsharePath = QStringLiteral("/usr/bin/unshare");

class KeptCollectionEdges : public KeptCollection {
  protected:
    // The genre list a file holds, read on a copy so that the file itself stays as it is.
    QStringList StoredGenres(const QString& File) {
        QStringList genres;
        for (const QStringList& row : RowsOfCopy(File, "select ID, GENRE from GENRE_URLS order by ID"))
            genres << row.value(0) + ' ' + row.value(1);
        return genres;
    }

    // Runs Script with sh in a mount namespace of its own ("$@" are Arguments), where a
    // tmpfs may be mounted; false when this machine does not allow that.
    bool MountNamespaceAllowed() {
        QProcess probe;
        probe.start(UnsharePath,
                    {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", PathOf("")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }

    // The tmp* files in Folder (a run's database, a check's copy, their lock files).
    static QStringList TempFiles(const QString& Folder) {
        return QDir(Folder).entryList({"tmp*"}, QDir::Files | QDir::Hidden);
    }

    void CollectWhole() {
        const TRun first = Run({"--all-genres"});
        ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    }
};

TEST_F(KeptCollectionEdges, TwoProgramsCreatingTheSameFileLeaveOneWholeCollection) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    for (int round = 0; round < 4; ++round) {
        QFile::remove(Database());
        QProcess* a = Start({"--all-genres"});
        QProcess* b = Start({"--all-genres"});
        const TRun first = Finish(a);
        const TRun second = Finish(b);
        // One of them collects; the other finds the file made, in use or full already.
        EXPECT_TRUE(first.ExitCode == 0 || second.ExitCode == 0)
            << first.Err.toStdString() << second.Err.toStdString();
        ASSERT_TRUE(QFile::exists(Database())) << "round " << round;
        const TRun exported = Run({"--csv", PathOf("race.csv")});
        ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
        EXPECT_EQ(ReadCsvIndependently(PathOf("race.csv")).mid(1), Expected());
    }
    // Nothing half-made is left beside the file.
    EXPECT_TRUE(TempFiles(FDir.path()).isEmpty()) << TempFiles(FDir.path()).join(' ').toStdString();
}

// A program killed at any moment of making its file: the next one either finds no file, or
// one that it resumes or collects into, never a foreign file or a finished empty one.
TEST_F(KeptCollectionEdges, AProgramKilledWhileItMakesTheFileLeavesNothingInTheWay) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 3, .ShopsPerPage = 3, .DelayMs = 100});
    auto checkAfterKill = [&](const std::string& When) {
        const TRun resumed = Run({"--resume", "--csv", PathOf("k.csv")});
        EXPECT_FALSE(resumed.Err.contains(QStringLiteral("収集ファイルではありません")) ||
                     resumed.Err.contains("finished"))
            << When << resumed.Err.toStdString();
        if (resumed.ExitCode != 0) {
            EXPECT_EQ(resumed.ExitCode, 1) << When << resumed.Err.toStdString();
            const TRun again = Run({"--all-genres", "--csv", PathOf("k.csv")});
            ASSERT_EQ(again.ExitCode, 0) << When << again.Err.toStdString();
        }
        EXPECT_EQ(ReadCsvIndependently(PathOf("k.csv")).mid(1), Expected()) << When;
        QFile::remove(Database());
    };
    for (int delayMs : {0, 30, 60, 90, 120, 160}) {
        QProcess* process = Start({"--all-genres"});
        QThread::msleep(delayMs);
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        Finish(process);
        checkAfterKill("killed after " + std::to_string(delayMs) + " ms: ");
    }
    // During the genre list's request, which the marketplace answers slowly.
    QProcess* process = Start({"--all-genres"});
    const QByteArray err = WaitFor(process, "ジャンル一覧情報の取得中");
    ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
    Finish(process, err);
    checkAfterKill("killed in the genre list: ");
    EXPECT_TRUE(TempFiles(FDir.path()).isEmpty()) << TempFiles(FDir.path()).join(' ').toStdString();
}

TEST_F(KeptCollectionEdges, AnExportOntoTheCollectionFileItselfIsRefused) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    CollectWhole();
    const QByteArray hash = FileHash(Database());
    // The same file under another name too: what counts is the file, not its spelling.
    ASSERT_TRUE(QFile::link(Database(), PathOf("link.vcol")));
    for (const QStringList& arguments :
         {QStringList{"--csv", Database()}, QStringList{"--xlsx", PathOf("link.vcol")},
          QStringList{"--csv", PathOf("./shops.vcol"), "--resume"}}) {
        const TRun refused = Run(arguments);
        EXPECT_EQ(refused.ExitCode, 2) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains(QStringLiteral("収集ファイル")))
            << refused.Err.toStdString();
        EXPECT_EQ(FileHash(Database()), hash);
    }
}

// How the disk fills: a file-size limit of the process (its signal left at the default, as a
// shell's ulimit leaves it), or a small file system of its own. With RateLimitEvery the
// marketplace answers every other request with 429, so that the walk waits to ask again shop
// after shop, and the limit lets the disk fill during the shops, at the commit made before such
// a wait. The larger file system fills while the shops' pages are stored: table pages of the
// growth step the disk had no room for may reach the disk without the pointer page that lists
// them, which the engine leaves unused.
struct TFullDisk {
    const char* Name;
    bool Tmpfs;
    int RateLimitEvery = 0;
    int ShopsPerGenre = 80;
    int ShopsPerPage = 10;
    int LimitKiB = 2048;
};

class KeptCollectionFullDisk : public KeptCollectionEdges,
                               public ::testing::WithParamInterface<TFullDisk> {};

TEST_P(KeptCollectionFullDisk, StopsTheRunWithWhatItCommittedAndResumesLater) {
    const TFullDisk& disk = GetParam();
    StartMarket({.Genres = 4,
                 .ShopsPerGenre = disk.ShopsPerGenre,
                 .ShopsPerPage = disk.ShopsPerPage,
                 .RateLimitEvery = disk.RateLimitEvery});
    const QString full = PathOf("disk/shops.vcol");
    ASSERT_TRUE(QDir().mkpath(PathOf("disk")));
    QStringList arguments{"--root", FMarket->rootUrl(), "--database", full, "--all-genres"};
    // A wait of no time commits nothing first.
    if (disk.RateLimitEvery > 0) arguments << "--retry-wait-ms" << "1";
    QProcess* process = nullptr;
    if (disk.Tmpfs) {
        if (!MountNamespaceAllowed())
            GTEST_SKIP() << "mounting a tmpfs in a mount namespace of its own (unshare -rm) is not "
                            "permitted here";
        // The file system goes with the namespace: the file is copied out before it does.
        const QString script =
            QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$0\" || exit 99; \"$@\"; status=$?; "
                           "cp \"$0/shops.vcol\" \"$0.out\"; exit $status")
                .arg(disk.LimitKiB);
        process = StartCli(arguments, 0, {UnsharePath, "-rm", "sh", "-c", script, PathOf("disk")});
    } else {
        FChildSetup = [bytes = rlim_t(disk.LimitKiB) * 1024] {
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
        process = StartCli(arguments);
        FChildSetup = nullptr;
    }
    const TRun stopped = Finish(process);
    ASSERT_FALSE(stopped.Killed) << "ended by a signal: " << stopped.Err.toStdString();
    EXPECT_EQ(stopped.ExitCode, 1) << stopped.Err.toStdString();
    EXPECT_TRUE(stopped.Err.contains(full + QStringLiteral(" に書き込めません")))
        << stopped.Err.toStdString();
    // Not one page or shop was taken for a bad one: nothing was asked of the marketplace once
    // the engine had told of the disk.
    EXPECT_FALSE(stopped.Err.contains(QStringLiteral("取得できないページを飛ばしました")));
    const qsizetype told = stopped.Err.indexOf(
        QLatin1String(disk.Tmpfs ? "No space left on device" : "File too large"));
    ASSERT_GE(told, 0) << stopped.Err.toStdString();
    EXPECT_FALSE(stopped.Err.mid(told).contains(QStringLiteral("の取得中")))
        << stopped.Err.mid(told).left(2000).toStdString();
    EXPECT_FALSE(stopped.Err.contains(QStringLiteral("取得処理を終了しました")));

    // With room again the run goes on where it stopped, to the whole table.
    QFile::remove(Database());
    ASSERT_TRUE(QFile::copy(disk.Tmpfs ? PathOf("disk.out") : full, Database()));
    const int infoBefore = InfoRequests().size();
    ASSERT_LT(infoBefore, FMarket->shops().size()) << "the disk did not fill";
    const TRun resumed = Run({"--resume", "--csv", PathOf("out.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_TRUE(resumed.Err.contains(QStringLiteral("の中断した取得を再開します")))
        << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
}

INSTANTIATE_TEST_SUITE_P(Disks, KeptCollectionFullDisk,
                         ::testing::Values(TFullDisk{"FileSizeLimit", false},
                                           TFullDisk{"SmallTmpfs", true},
                                           TFullDisk{"FileSizeLimitDuringRetryWaits", false, 2,
                                                     250, 50, 2800},
                                           TFullDisk{"LargerTmpfsAmongTheShops", true, 0, 400, 50,
                                                     3600}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(KeptCollectionEdges, TheFileKeepsItsMarketplace) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    QProcess* first = Start({"--all-genres"}, 150);
    const QByteArray err = WaitFor(first, "(3) ");
    ::kill(static_cast<pid_t>(first->processId()), SIGINT);
    ASSERT_EQ(Finish(first, err).ExitCode, 130);

    // Another root is refused for a resume and an update, naming both.
    const QString other = QStringLiteral("http://127.0.0.1:9/");
    auto refusesOtherRoot = [&](const QStringList& Arguments) {
        const QByteArray before = FileHash(Database());
        const TRun refused =
            StartAndFinish(QStringList{"--root", other, "--database", Database()} + Arguments);
        EXPECT_EQ(refused.ExitCode, 2) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains(other) && refused.Err.contains(FMarket->rootUrl()))
            << refused.Err.toStdString();
        EXPECT_EQ(FileHash(Database()), before);
    };
    refusesOtherRoot({"--resume"});
    // Without --root, and with no root in the settings, the file's own marketplace is used.
    const TRun resumed =
        StartAndFinish({"--database", Database(), "--resume", "--csv", PathOf("out.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    refusesOtherRoot({"--update", "--all-genres"});
    const TRun exported = StartAndFinish({"--database", Database(), "--csv", PathOf("again.csv")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("again.csv")).mid(1), Expected());
}

TEST_F(KeptCollectionEdges, AFileCutShortIsRefusedBeforeAnyRequest) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 30, .ShopsPerPage = 10});
    QProcess* first = Start({"--all-genres"});
    const QByteArray err = WaitFor(first, "(20) ");
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    Finish(first, err);
    QFile whole(Database());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    QFile cut(Database());
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(bytes.left(bytes.size() * 2 / 3));
    cut.close();
    const QByteArray hash = FileHash(Database());
    const int requests = FMarket->totalRequests();

    const TRun refused = Run({"--resume"});
    EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
    EXPECT_TRUE(refused.Err.contains(Database() + QStringLiteral(" は途中で切れています")))
        << refused.Err.toStdString();
    EXPECT_EQ(FMarket->totalRequests(), requests);
    EXPECT_EQ(FileHash(Database()), hash);
}

TEST_F(KeptCollectionEdges, AnUpdateAfterAnInterruptedCollectionIsRefused) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    QProcess* first = Start({"--all-genres"}, 150);
    const QByteArray err = WaitFor(first, "(2) ");
    ::kill(static_cast<pid_t>(first->processId()), SIGINT);
    ASSERT_EQ(Finish(first, err).ExitCode, 130);
    const QByteArray hash = FileHash(Database());
    const TRun refused = Run({"--update", "--all-genres"});
    EXPECT_EQ(refused.ExitCode, 2) << refused.Err.toStdString();
    EXPECT_TRUE(refused.Err.contains("--resume")) << refused.Err.toStdString();
    EXPECT_EQ(FileHash(Database()), hash);
    // Once it is finished, the update goes ahead.
    ASSERT_EQ(Run({"--resume"}).ExitCode, 0);
    EXPECT_EQ(Run({"--update", "--all-genres"}).ExitCode, 0);
}

TEST_F(KeptCollectionEdges, UsageErrorsLeaveTheFilesAsTheyWere) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    // A new file: not made at all.
    const TRun fresh = Run({"--genre", "NO SUCH GENRE"});
    EXPECT_EQ(fresh.ExitCode, 2) << fresh.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Database()));
    EXPECT_TRUE(TempFiles(FDir.path()).isEmpty()) << TempFiles(FDir.path()).join(' ').toStdString();

    // An existing file keeps its genre list.
    CollectWhole();
    const QStringList genres = StoredGenres(Database());
    ASSERT_FALSE(genres.isEmpty());
    const TRun update = Run({"--update", "--genre", "NO SUCH GENRE"});
    EXPECT_EQ(update.ExitCode, 2) << update.Err.toStdString();
    EXPECT_EQ(StoredGenres(Database()), genres);
}

TEST_F(KeptCollectionEdges, AKilledCheckLeavesNoCopyBehind) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 30, .ShopsPerPage = 10});
    CollectWhole();
    const QString temp = PathOf("tmpdir");
    ASSERT_TRUE(QDir().mkpath(temp));
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert("TMPDIR", temp);
    int killedWithCopy = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess* process = Start({"--csv", PathOf("x.csv")});
        // Killed as soon as the check's copy shows up in the temporary folder.
        for (int i = 0; i < 5000 && TempFiles(temp).isEmpty(); ++i) QThread::usleep(200);
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        Finish(process);
        killedWithCopy += !TempFiles(temp).isEmpty();
    }
    ASSERT_GT(killedWithCopy, 0) << "never killed during the check";
    // The next start sweeps the copies of killed checks.
    const TRun exported = Run({"--csv", PathOf("x.csv")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_TRUE(TempFiles(temp).isEmpty()) << TempFiles(temp).join(' ').toStdString();
}

TEST_F(KeptCollectionEdges, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2});
    const QString fifo = PathOf("pipe.vcol");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QStringList& arguments :
         {QStringList{"--csv", PathOf("f.csv")}, QStringList{"--all-genres"}}) {
        const TRun run = StartAndFinish(QStringList{"--database", fifo} + arguments);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(fifo + QStringLiteral(" は通常のファイルではありません")))
            << run.Err.toStdString();
    }
}

TEST_F(KeptCollectionEdges, AReadOnlyFileIsExportedButNotChanged) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    if (!MountNamespaceAllowed())
        GTEST_SKIP() << "a read-only mount in a mount namespace of its own (unshare -rm) is not "
                        "permitted here";
    ASSERT_TRUE(QDir().mkpath(PathOf("ro")));
    const QString file = PathOf("ro/kept.vcol");
    const TRun collected =
        StartAndFinish({"--root", FMarket->rootUrl(), "--database", file, "--all-genres"});
    ASSERT_EQ(collected.ExitCode, 0) << collected.Err.toStdString();
    const QByteArray hash = FileHash(file);
    // The folder is mounted read-only over itself for the program alone.
    const QStringList readOnly{
        UnsharePath, "-rm", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" || exit 99; exec \"$@\"",
        PathOf("ro")};
    const TRun exported =
        Finish(StartCli({"--database", file, "--csv", PathOf("ro.csv")}, 0, readOnly));
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("ro.csv")).mid(1), Expected());
    const TRun update =
        Finish(StartCli({"--database", file, "--update", "--all-genres"}, 0, readOnly));
    EXPECT_EQ(update.ExitCode, 1) << update.Err.toStdString();
    EXPECT_TRUE(update.Err.contains(file + QStringLiteral(" に書き込めません")))
        << update.Err.toStdString();
    EXPECT_EQ(FileHash(file), hash);
}

TEST_F(KeptCollectionEdges, ATemporaryFolderTooSmallForTheCheckNamesBothFolders) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 10, .ShopsPerPage = 5});
    CollectWhole();
    if (!MountNamespaceAllowed())
        GTEST_SKIP() << "mounting a tmpfs in a mount namespace of its own (unshare -rm) is not "
                        "permitted here";
    const QString temp = PathOf("smalltmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert("TMPDIR", temp);
    const TRun run = Finish(
        StartCli({"--database", Database(), "--csv", PathOf("t.csv")}, 0,
                 {UnsharePath, "-rm", "sh", "-c",
                  "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 99; exec \"$@\"", temp}));
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(Database()) && run.Err.contains(temp) &&
                run.Err.contains("TMPDIR"))
        << run.Err.toStdString();
}

// The engine's lock folder: what a killed program leaves there goes at the next start, and a
// program that ends normally leaves nothing.
TEST_F(KeptCollectionEdges, WhatAKilledProgramLeavesInTheLockFolderGoesAtTheNextStart) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    const QString runtime = PathOf("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert("XDG_RUNTIME_DIR", runtime);
    FEnvironment.remove("FIREBIRD_LOCK");
    const QString locks = runtime + "/vantrel-firebird";
    auto engineFiles = [&] {
        QStringList found;
        for (QDirIterator it(locks, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next().mid(locks.size() + 1);
        return found;
    };
    for (int kill = 0; kill < 2; ++kill) {
        QProcess* process =
            Start(kill == 0 ? QStringList{"--all-genres"} : QStringList{"--resume"}, 150);
        const QByteArray err = WaitFor(process, kill == 0 ? "(2) " : "情報の取得中");
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        Finish(process, err);
    }
    ASSERT_FALSE(engineFiles().filter("fb_trace_").isEmpty()) << "nothing left to clean";
    const TRun resumed = Run({"--resume", "--csv", PathOf("out.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    EXPECT_TRUE(engineFiles().isEmpty()) << engineFiles().join(' ').toStdString();
}

}  // namespace
