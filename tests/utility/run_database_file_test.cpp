#include "utility/run_database_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "qstring_printer.h"

namespace {

class RunDatabaseFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        if (qEnvironmentVariableIsSet("TMPDIR")) FOldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FDir.path()));
    }
    void TearDown() override {
        if (FOldTmp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", FOldTmp);
        }
    }

    QString PathOf(const QString& Name) const { return FDir.filePath(Name); }
    QStringList Left() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::System); }

    void Make(const QString& Name) {
        QFile file(PathOf(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Name.toStdString();
    }

    QTemporaryDir FDir;
    QByteArray FOldTmp;
};

TEST_F(RunDatabaseFile, LivesWithItsLockAndGoesWithTheLastReference) {
    auto file = CreateRunDatabaseFile();
    const QString name = file->GetFileName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(FDir.path()).absolutePath());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith("tmp"));
    EXPECT_TRUE(name.endsWith(".tmp"));
    EXPECT_EQ(QFileInfo(name).size(), 0);
    EXPECT_EQ(Left(), (QStringList{QFileInfo(name).fileName(),
                                   QFileInfo(name).fileName() + ".vantrel-run"}));
    EXPECT_TRUE(HasLiveRunDatabaseFiles());

    // A live run is never stale, not even to a sweep from the same program.
    EXPECT_EQ(RemoveStaleRunDatabaseFiles(FDir.path()), 0);
    EXPECT_EQ(Left().size(), 2);

    file.reset();
    EXPECT_TRUE(Left().isEmpty()) << Left().join(' ').toStdString();
    EXPECT_FALSE(HasLiveRunDatabaseFiles());
}

TEST_F(RunDatabaseFile, RemovingTheLiveFilesAtOnceLeavesNothing) {
    auto first = CreateRunDatabaseFile();
    auto second = CreateRunDatabaseFile();
    EXPECT_EQ(Left().size(), 4);
    RemoveLiveRunDatabaseFiles();
    EXPECT_TRUE(Left().isEmpty()) << Left().join(' ').toStdString();
}

// What killed runs leave behind goes; everything that a live program holds, that another user
// owns or that only looks alike stays.
TEST_F(RunDatabaseFile, SweepRemovesOnlyTheFilesOfThisUsersKilledRuns) {
    Make("tmpAAAAAA.tmp");  // killed during the run
    Make("tmpAAAAAA.tmp.vantrel-run");
    Make("tmpBBBBBB.tmp.vantrel-run");  // killed before its database existed

    Make("tmpCCCCCC.tmp");  // a live program's run
    Make("tmpCCCCCC.tmp.vantrel-run");
    const int holder =
        ::open(QFile::encodeName(PathOf("tmpCCCCCC.tmp.vantrel-run")).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    Make("tmpDDDDDD.tmp");  // someone's temporary file without a run lock
    Make("tmpEEEEEE.tmp");  // a lock name that is a link, not a file of a run
    ASSERT_TRUE(QFile::link(PathOf("tmpEEEEEE.tmp"), PathOf("tmpEEEEEE.tmp.vantrel-run")));
    Make("tmpFFFFFF.tmp.vantrel-run.old");

    QStringList kept{"tmpCCCCCC.tmp", "tmpCCCCCC.tmp.vantrel-run", "tmpDDDDDD.tmp",
                     "tmpEEEEEE.tmp", "tmpEEEEEE.tmp.vantrel-run", "tmpFFFFFF.tmp.vantrel-run.old"};
    if (geteuid() == 0) {
        // Another user's stale run: only root can make one here, and even root leaves it.
        Make("tmpGGGGGG.tmp");
        Make("tmpGGGGGG.tmp.vantrel-run");
        for (const char* name : {"tmpGGGGGG.tmp", "tmpGGGGGG.tmp.vantrel-run"}) {
            ASSERT_EQ(::chown(QFile::encodeName(PathOf(name)).constData(), 65534, 65534), 0);
            kept << name;
        }
        // Our own stale lock beside another user's database file: the lock goes, the file stays.
        Make("tmpHHHHHH.tmp");
        Make("tmpHHHHHH.tmp.vantrel-run");
        ASSERT_EQ(::chown(QFile::encodeName(PathOf("tmpHHHHHH.tmp")).constData(), 65534, 65534), 0);
        kept << "tmpHHHHHH.tmp";
    }

    EXPECT_EQ(RemoveStaleRunDatabaseFiles(FDir.path()), geteuid() == 0 ? 3 : 2);
    kept.sort();
    EXPECT_EQ(Left(), kept);
    ::close(holder);
}

TEST_F(RunDatabaseFile, CreatingOneSweepsFirst) {
    Make("tmpAAAAAA.tmp");
    Make("tmpAAAAAA.tmp.vantrel-run");
    auto file = CreateRunDatabaseFile();
    EXPECT_FALSE(QFile::exists(PathOf("tmpAAAAAA.tmp")));
    EXPECT_EQ(Left().size(), 2);
}

}  // namespace
