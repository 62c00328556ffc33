// The command-line program started with bad files and in a bad environment: each case
// must end with a clear message (or succeed), never with a crash, and lose nothing that
// was there before (the settings file, an earlier CSV file, the temporary folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "../crawler/qstring_printer.h"
#include "independent_csv.h"
#include "sample_marketplace.h"
#include "utility/string_utils.h"

namespace {

// Runs the built command-line program as a child process against a sample marketplace held by the
// test, and judges it by its exit code, its error text, the files it leaves and the requests the
// marketplace counted. Every test gets a fresh folder with a settings file and an empty tmp
// folder, which the child receives as TMPDIR. Start launches the program, Finish waits for it and
// collects the result, and Run does both. A request count of zero is the proof that a run was
// refused before collecting, and the expected CSV rows come from the marketplace's own tables.
const QString CliPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli");

struct TRun {
    int ExitCode = -1;
    QString Err;
};

// A file that cannot be opened gives a marker text instead of empty bytes, so a lost file never
// compares equal to an empty one.
QByteArray ReadAll(const QString& FileName) {
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Works on its own copy, so the caller's table keeps its last column. Every row needs at least one
// cell, the header row included.
QList<QStringList> WithoutMarks(QList<QStringList> Rows) {
    for (QStringList& row : Rows) row.removeLast();
    return Rows;
}

// Returns void because the ASSERT macros leave with a bare return. A failure here marks the test
// as failed but does not stop the caller.
void WriteAll(const QString& FileName, const QByteArray& Bytes) {
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

class BadEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        // Four shops at three to a page make two listing pages in a genre, 3 + 1, so a run has to
        // follow paging too.
        FMarket = std::make_unique<TSampleMarketplace>(TSampleMarketplaceOptions{
            .Port = 0, .Genres = 2, .ShopsPerGenre = 4, .ShopsPerPage = 3});
        FMarket->start();
        ASSERT_TRUE(FDir.isValid());
        QDir(FDir.path()).mkpath("tmp");
        // An empty check list is the baseline: a run with it is expected to mark no shop, as
        // ExpectedCsv() without a code does.
        WriteAll(Settings(), "[Vantrel]\r\nCheckList=\r\n");
    }

    QString PathOf(const QString& Name) const { return FDir.filePath(Name); }
    QString Settings() const { return PathOf("settings.ini"); }

    QProcessEnvironment Environment(const QMap<QString, QString>& Overrides) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", PathOf("tmp"));  // to see that no temporary database stays behind
        // Inserted last, so a test that passes its own TMPDIR replaces the one set above.
        for (auto it = Overrides.begin(); it != Overrides.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // Returns while the program is still running, which lets a test have two at once. The caller
    // owns the process and passes it to Finish.
    std::unique_ptr<QProcess> Start(const QStringList& Arguments,
                                    const QMap<QString, QString>& Env = {}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment(Env));
        process->start(CliPath, QStringList{"--root", FMarket->rootUrl(), "--settings", Settings(),
                                            "--pause-ms", "0", "--retry-wait-ms", "0", "--quiet"} +
                                    Arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    static TRun Finish(QProcess& Process) {
        // EXPECT is used since ASSERT cannot leave a function that returns a value. The exit code
        // means something only after a normal exit, so a crash is reported on its own.
        EXPECT_TRUE(Process.waitForFinished(120000));
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << "the program crashed";
        return {Process.exitCode(), QString::fromUtf8(Process.readAllStandardError())};
    }
    TRun Run(const QStringList& Arguments, const QMap<QString, QString>& Env = {}) {
        // The temporary process object lives to the end of this full expression, so it outlasts
        // the wait inside Finish.
        return Finish(*Start(Arguments, Env));
    }

    QStringList LeftInTmp() const {
        return QDir(PathOf("tmp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    // The CSV a complete collection of every genre gives, with MarkedCode on the check list.
    QList<QStringList> ExpectedCsv(const QString& MarkedCode = QString()) const {
        QList<QStringList> rows = AsExported(FMarket->expectedShopTable(FMarket->genreNames()));
        for (QStringList& row : rows) {
            // Column 2 holds the shop's page address and column 12 the mark. The slash before the
            // code keeps a code from matching one that merely ends in it: "hop1" does not match
            // ".../shop1/info.html".
            if (!MarkedCode.isEmpty() && row[2].endsWith("/" + MarkedCode + "/info.html"))
                row[12] = QStringLiteral("○");
        }
        // Added after the marking loop, so the loop sees shop rows only.
        rows.prepend(TSampleMarketplace::csvHeader());
        return rows;
    }
    QString SomeShopCode() const {
        return FMarket->shops()[FMarket->genres()[1].ShopIndexes[0]].Code;
    }

    // Members are destroyed in reverse order: the marketplace goes first, then the folder with its
    // contents.
    QTemporaryDir FDir;
    std::unique_ptr<TSampleMarketplace> FMarket;
};

TEST_F(BadEnvironment, SettingsFileThatIsAFolderStopsTheRunBeforeItStarts) {
    // SetUp has already written a file under this name, and mkdir would fail while it exists.
    QFile::remove(Settings());
    ASSERT_TRUE(QDir(FDir.path()).mkdir("settings.ini"));
    const TRun run = Run({"--all-genres", "--csv", PathOf("out.csv")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(Settings())) << run.Err.toStdString();
    EXPECT_EQ(FMarket->totalRequests(), 0);
    EXPECT_TRUE(QFileInfo(Settings()).isDir());
    EXPECT_FALSE(QFile::exists(PathOf("out.csv")));
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(BadEnvironment, SettingsFilesInOtherShapesAreReadAsFarAsTheyGoAndLeftAlone) {
    const QString code = SomeShopCode();
    // The fixed seed gives the same 600 bytes on every run, so a failure can be repeated.
    std::mt19937 random(17);
    QByteArray garbage(600, '\0');
    for (char& byte : garbage) byte = static_cast<char>(random());
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Marked;  // the shop the check list marks; null when not checked
    } cases[] = {
        {"RandomBytes", garbage, ""},
        {"Utf8WithMark",
         "\xEF\xBB\xBF[メモ]\n備考=日本語の値\n[Vantrel]\nCheckList=" + code.toUtf8() + "\n", code},
        {"ShiftJisWithCarriageReturns",
         TStringUtils::UnicodeToAnsi("[メモ]\r備考=値\r[Vantrel]\rCheckList=\"" + code + "\"\r",
                                     932),
         code},
        {"Utf16WithMark",
         "\xFF\xFE" + TStringUtils::UnicodeToUTF16LE("[Vantrel]\r\nCheckList=" + code + "\r\n"),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(Settings(), c.Bytes);
        const TRun run = Run({"--all-genres", "--csv", PathOf("out.csv")});
        // Must stop the test on failure: out.csv is shared by the cases, and the rows of the case
        // before would be compared otherwise.
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(ReadAll(Settings()), c.Bytes) << "the settings file was changed";
        const QList<QStringList> rows = ReadCsvIndependently(PathOf("out.csv"));
        // Null and empty differ here. RandomBytes has "", which is not null, so its whole table is
        // compared and no mark may appear; only the UTF-16 case has a null QString and skips the
        // marks.
        if (c.Marked.isNull()) {
            // Which marks a file in this shape gives is open; the shops are not.
            EXPECT_EQ(WithoutMarks(rows), WithoutMarks(ExpectedCsv()));
        } else {
            EXPECT_EQ(rows, ExpectedCsv(c.Marked));
        }
    }
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(BadEnvironment, CsvTargetThatCannotBeOpenedIsRefusedBeforeCollecting) {
    QDir(FDir.path()).mkdir("folder.csv");
    // The first target exists but is a folder; the second lies in a folder that does not exist and
    // must not be created.
    for (const QString& target : {PathOf("folder.csv"), PathOf("missing/out.csv")}) {
        SCOPED_TRACE(target.toStdString());
        const TRun run = Run({"--all-genres", "--csv", target});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("ファイルのオープンに失敗しました。")))
            << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(target)) << run.Err.toStdString();
    }
    EXPECT_EQ(FMarket->totalRequests(), 0);
    EXPECT_TRUE(QFileInfo(PathOf("folder.csv")).isDir());
    EXPECT_FALSE(QFile::exists(PathOf("missing")));
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(BadEnvironment, CsvWriteThatFailsOrACollectionThatFailsLosesNothingElse) {
    // A full disk is only found out while writing.
    TRun run = Run({"--all-genres", "--csv", "/dev/full"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("ファイルの書き込みに失敗しました。")))
        << run.Err.toStdString();
    // Shows that this failure came after collecting had begun, unlike a target that cannot be
    // opened.
    EXPECT_GT(FMarket->totalRequests(), 0);

    // A collection that fails leaves an earlier export as it was.
    const QByteArray earlier = "ジャンル\r\nold\r\n";
    WriteAll(PathOf("earlier.csv"), earlier);
    // Stopped only now, because the run above needed it to answer.
    FMarket->stop();
    run = Run({"--all-genres", "--csv", PathOf("earlier.csv")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(FMarket->rootUrl())) << run.Err.toStdString();
    // This target can be opened, so the program gets as far as collecting. Checking the target
    // must therefore not empty it.
    EXPECT_EQ(ReadAll(PathOf("earlier.csv")), earlier);
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(BadEnvironment, TemporaryFolderThatIsMissingOrNotAFolder) {
    WriteAll(PathOf("plain-file"), "x");
    for (const QString& folder : {PathOf("no-such-folder"), PathOf("plain-file")}) {
        SCOPED_TRACE(folder.toStdString());
        // Replaces the TMPDIR from SetUp, so the tmp folder plays no part in these runs.
        const TRun run = Run({"--all-genres"}, {{"TMPDIR", folder}});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains("Cannot create a temporary file in " + folder))
            << run.Err.toStdString();
    }
    EXPECT_EQ(FMarket->totalRequests(), 0);
    EXPECT_EQ(ReadAll(PathOf("plain-file")), "x");
}

TEST_F(BadEnvironment, DatabaseLockFolderThatIsAFile) {
    WriteAll(PathOf("lock"), "x");
    // FIREBIRD_LOCK names the folder where the Firebird engine keeps its lock files; here it
    // points to a plain file.
    const TRun run = Run({"--all-genres"}, {{"FIREBIRD_LOCK", PathOf("lock")}});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(PathOf("lock"))) << run.Err.toStdString();
    EXPECT_EQ(FMarket->totalRequests(), 0);
    EXPECT_EQ(ReadAll(PathOf("lock")), "x");
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(BadEnvironment, FilesAndFoldersWithoutPermission) {
    // Root passes over permission bits, so the runs below would not be refused.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    QDir(FDir.path()).mkdir("locked");
    // Without the write bit the folder can be entered and listed, but nothing can be created in
    // it.
    QFile::setPermissions(PathOf("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(Settings(), QFileDevice::Permissions());
    TRun run = Run({"--all-genres"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(Settings())) << run.Err.toStdString();
    // Made readable again so that the next runs get past the settings and fail for the reason
    // under test.
    QFile::setPermissions(Settings(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    run = Run({"--all-genres", "--csv", PathOf("locked/out.csv")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(PathOf("locked/out.csv"))) << run.Err.toStdString();
    for (const QString variable : {"TMPDIR", "FIREBIRD_LOCK"}) {
        SCOPED_TRACE(variable.toStdString());
        run = Run({"--all-genres"}, {{variable, PathOf("locked")}});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains(PathOf("locked"))) << run.Err.toStdString();
    }
    // One count covers all four runs above, since the marketplace is never restarted.
    EXPECT_EQ(FMarket->totalRequests(), 0);
    QFile::setPermissions(PathOf("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(BadEnvironment, TwoProgramsAtOnceEachWithItsOwnDatabase) {
    // Both are started before either is waited for, so they can overlap. They share the settings
    // file, the marketplace and TMPDIR; only the CSV targets differ.
    const auto first = Start({"--all-genres", "--csv", PathOf("first.csv")});
    const auto second = Start({"--all-genres", "--csv", PathOf("second.csv")});
    const TRun one = Finish(*first);
    const TRun two = Finish(*second);
    ASSERT_EQ(one.ExitCode, 0) << one.Err.toStdString();
    ASSERT_EQ(two.ExitCode, 0) << two.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("first.csv")), ExpectedCsv());
    EXPECT_EQ(ReadCsvIndependently(PathOf("second.csv")), ExpectedCsv());
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

}  // namespace
