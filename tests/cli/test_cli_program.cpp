// Runs the built vantrel-cli as a separate process against the sample marketplace.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include "independent_csv.h"
#include "independent_workbook.h"
#include "sample_marketplace.h"

// Readable failure output.
void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

// The build passes VANTREL_BINARY_DIR as a string literal, which the compiler joins to the
// program's name.
const QString CliPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli");

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Gives each test its own server, folder and settings file, since gtest makes a new fixture object
// for every test. Tests call Run, or Start and Finish when they must act while the program is
// still going.
class CliProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        TSampleMarketplaceOptions options;
        // Port 0 is the usual way to ask for any free port, so the address is read from rootUrl()
        // only after start().
        options.Port = 0;
        options.Genres = 3;
        options.ShopsPerGenre = 7;
        // With 7 shops in a genre and 3 on a page, a genre needs 3 listing pages (3 + 3 + 1), so
        // paging is exercised too.
        options.ShopsPerPage = 3;
        FMarket = std::make_unique<TSampleMarketplace>(options);
        FMarket->start();
        ASSERT_TRUE(FDir.isValid());
        QDir(FDir.path()).mkpath("tmp");
        WriteSettings(QString());
    }

    QString PathOf(const QString& Name) const { return FDir.filePath(Name); }

    // Replaces the whole file. More goes after the CheckList line, so it has to open its own
    // section, as "[Settings]" does, or its keys would belong to [Vantrel].
    void WriteSettings(const QString& CheckList, const QByteArray& More = QByteArray()) {
        QFile file(PathOf("settings.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Vantrel]\r\nCheckList=" + CheckList.toLatin1() + "\r\n" + More);
    }

    // A file that cannot be opened gives a marker text instead of nothing, so it is not mistaken
    // for an empty file.
    QByteArray ReadAll(const QString& Name) const {
        QFile file(PathOf(Name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // The common options come first and the test's own after them, so a test can override one:
    // "--pause-ms 300" has to win over the "0" given here. The caller owns the process and hands
    // it to Finish.
    QProcess* Start(QStringList Arguments) {
        Arguments = QStringList{"--root",          FMarket->rootUrl(),
                                "--settings",      PathOf("settings.ini"),
                                "--pause-ms",      "0",
                                "--retry-wait-ms", "0"} +
                    Arguments;
        auto* process = new QProcess();
        // setProcessEnvironment replaces the child's whole environment, so the copy starts from
        // the current one and changes only TMPDIR.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", PathOf("tmp"));  // to see that no temporary database stays behind
        process->setProcessEnvironment(env);
        process->start(CliPath, Arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // Waits up to two minutes, collects the result and deletes the process, so call it once for
    // each started process and do not use the pointer afterwards. Err holds only what
    // ReadErrorUntil has not already taken.
    static TRun Finish(QProcess* Process) {
        EXPECT_TRUE(Process->waitForFinished(120000));
        TRun run{Process->exitCode(), QString::fromUtf8(Process->readAllStandardOutput()),
                 QString::fromUtf8(Process->readAllStandardError())};
        delete Process;
        return run;
    }

    TRun Run(const QStringList& Arguments) { return Finish(Start(Arguments)); }

    // Lists files and folders alike, without "." and "..", so an untouched folder gives an empty
    // list.
    QStringList LeftInTmp() const {
        return QDir(PathOf("tmp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TSampleMarketplace> FMarket;
};

TEST_F(CliProgram, FullCollectionWritesTheExpectedTable) {
    const TRun run = Run({"--all-genres", "--csv", PathOf("out.csv")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QList<QStringList> rows = ReadCsvIndependently(PathOf("out.csv"));
    // Stops here when there are no rows, because first() needs a non-empty list.
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), TSampleMarketplace::csvHeader());
    // The lists are compared whole, so the order of the rows counts as well as their contents.
    EXPECT_EQ(rows.mid(1), AsExported(FMarket->expectedShopTable(FMarket->genreNames())));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("取得処理を終了しました。")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("%1 shops stored").arg(rows.size() - 1)));
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(CliProgram, OneRunWritesTheUtf8CsvAndTheWorkbook) {
    const TRun run = Run({"--all-genres", "--csv", PathOf("out.csv"), "--csv-encoding", "utf-8",
                          "--xlsx", PathOf("out.xlsx")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QList<QStringList> expected{TSampleMarketplace::csvHeader()};
    expected += AsExported(FMarket->expectedShopTable(FMarket->genreNames()));

    EXPECT_TRUE(ReadAll("out.csv").startsWith("\xEF\xBB\xBF"));
    // "utf-8-sig" takes off the byte order mark checked above; otherwise it would stick to the
    // first header cell.
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv"), "utf-8-sig"), expected);
    const TIndependentWorkbook workbook = ReadWorkbookIndependently(PathOf("out.xlsx"));
    EXPECT_EQ(workbook.Rows, expected);
    // Rows holds only strings, so equal rows do not tell a text cell from a number; the cell types
    // are checked separately.
    EXPECT_TRUE(AllCellsAreText(workbook)) << workbook.CellTypes.join(' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("workbook written to %1").arg(PathOf("out.xlsx"))));
}

TEST_F(CliProgram, TheCommandLineEncodingWinsOverTheSettings) {
    // --csv alone exports the (empty) table after reading the genre list: the header line.
    const struct {
        const char* Name;
        QByteArray Settings;
        QStringList Arguments;
        bool Utf8;
    } cases[] = {
        {"NoSetting", "", {}, false},
        {"SettingUtf8", "[Settings]\r\nCsvEncoding=utf-8\r\n", {}, true},
        {"OptionOverSetting",
         "[Settings]\r\nCsvEncoding=utf-8\r\n",
         {"--csv-encoding", "cp932"},
         false},
        {"OptionAlone", "", {"--csv-encoding", "utf-8"}, true},
        {"OptionOverABadSetting",
         "[Settings]\r\nCsvEncoding=latin1\r\n",
         {"--csv-encoding", "utf-8"},
         true},
    };
    for (const auto& c : cases) {
        WriteSettings(QString(), c.Settings);
        // Without this, a case could be judged by the file the case before it left behind.
        QFile::remove(PathOf("header.csv"));
        const TRun run = Run(QStringList{"--csv", PathOf("header.csv"), "--quiet"} + c.Arguments);
        ASSERT_EQ(run.ExitCode, 0) << c.Name << ": " << run.Err.toStdString();
        // The byte order mark tells the two encodings apart: UTF-8 output has it, cp932 output
        // does not.
        EXPECT_EQ(ReadAll("header.csv").startsWith("\xEF\xBB\xBF"), c.Utf8) << c.Name;
        EXPECT_EQ(ReadCsvIndependently(PathOf("header.csv"), c.Utf8 ? "utf-8-sig" : "cp932"),
                  QList<QStringList>{TSampleMarketplace::csvHeader()})
            << c.Name;
    }

    // A value the program cannot use is an error before anything is collected or written.
    WriteSettings(QString(), "[Settings]\r\nCsvEncoding=latin1\r\n");
    QFile::remove(PathOf("header.csv"));
    // The same bad setting was harmless in the last case above, where the option replaced it; with
    // no option it ends the run, and the message has to name both the key and the value.
    const TRun bad = Run({"--all-genres", "--csv", PathOf("header.csv")});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(bad.Err.contains("CsvEncoding") && bad.Err.contains("latin1"))
        << bad.Err.toStdString();
    EXPECT_FALSE(bad.Err.contains(QStringLiteral("取得処理を終了しました。")));
    EXPECT_FALSE(QFile::exists(PathOf("header.csv")));
}

TEST_F(CliProgram, AWorkbookThatCannotBeWrittenIsAFailure) {
    // Known before the collection starts.
    const TRun early = Run({"--all-genres", "--xlsx", PathOf("no/such/folder/out.xlsx")});
    // The folder does not exist, so no file can be created there. The missing end message below
    // shows that the run stopped before completing a collection.
    EXPECT_EQ(early.ExitCode, 1);
    EXPECT_TRUE(early.Err.contains(QStringLiteral("ファイルのオープンに失敗しました。")))
        << early.Err.toStdString();
    EXPECT_FALSE(early.Err.contains(QStringLiteral("取得処理を終了しました。")));

    // Known only when it is written: the CSV beside it is still written.
    const TRun late = Run({"--all-genres", "--xlsx", "/dev/full", "--csv", PathOf("beside.csv")});
    // On Linux /dev/full can be opened, but every write to it fails as if the disk were full, so
    // this failure comes only after the shops are collected.
    EXPECT_EQ(late.ExitCode, 1);
    EXPECT_TRUE(late.Err.contains(QStringLiteral("/dev/full: ファイルの書き込みに失敗しました。")))
        << late.Err.toStdString();
    // The extra one is the header line.
    EXPECT_EQ(ReadCsvIndependently(PathOf("beside.csv")).size(),
              FMarket->expectedShopTable(FMarket->genreNames()).size() + 1);
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(CliProgram, ListsTheGenresInIndexOrder) {
    const TRun run = Run({"--list-genres", "--quiet"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The output ends with a line break, which would otherwise give an empty last entry.
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), FMarket->genreNames().size());
    // Starting from 0 requires the first id to be positive, and each later one must be greater
    // than the one before; gaps are allowed.
    int previousId = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 3) << lines[i].toStdString();
        EXPECT_GT(fields[0].toInt(), previousId);
        previousId = fields[0].toInt();
        EXPECT_EQ(fields[1], FMarket->genreNames()[i]);
        EXPECT_EQ(fields[2], FMarket->listingUrl(i, 1));
    }
    EXPECT_TRUE(run.Err.isEmpty()) << "--quiet printed: " << run.Err.toStdString();
}

TEST_F(CliProgram, CollectsOnlyTheNamedGenresAndMarksTheCheckList) {
    const QString genre = FMarket->genreNames()[1];
    const QStringList expectedNames{genre};
    const QList<QStringList> expected = AsExported(FMarket->expectedShopTable(expectedNames));
    // At least two shops are needed to see a marked row and an unmarked one in the same table.
    ASSERT_GE(expected.size(), 2);
    const QString checkedCode = FMarket->shops()[FMarket->genres()[1].ShopIndexes[0]].Code;
    // One code belongs to the first shop of the chosen genre; the other matches no shop and must
    // mark nothing.
    WriteSettings(checkedCode + ",nosuchshop");

    const TRun run = Run({"--genre", genre, "--csv", PathOf("one.csv")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QList<QStringList> rows = ReadCsvIndependently(PathOf("one.csv")).mid(1);
    ASSERT_EQ(rows.size(), expected.size());
    int marked = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // Columns 0 to 11 are compared with the sample data; column 12 holds the check mark and is
        // judged by itself below.
        EXPECT_EQ(rows[i].mid(0, 12), expected[i].mid(0, 12));
        // The slashes make the whole path segment match, so a code that is only part of a longer
        // one does not count.
        const bool isChecked = rows[i][2].contains("/" + checkedCode + "/");
        EXPECT_EQ(rows[i][12], isChecked ? QStringLiteral("○") : QString()) << i;
        marked += isChecked;
    }
    // Counting guards against a loop that passes because no row matched the code at all.
    EXPECT_EQ(marked, 1);
}

TEST_F(CliProgram, UnknownGenreIsBadUsageAndListsTheNames) {
    const TRun run = Run({"--genre", "存在しないジャンル"});
    // The name can be judged only against the server's genre list, yet the status is 2, as for a
    // bad option, not the 1 of a failed run.
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("存在しないジャンル")));
    EXPECT_TRUE(run.Err.contains(FMarket->genreNames().last()));
}

// Waits until the process's standard error holds Text; returns everything read.
QByteArray ReadErrorUntil(QProcess* Process, const QByteArray& Text) {
    // waitForReadyRead watches only the current read channel, which is standard output by default;
    // without this, new error text would not end the wait.
    Process->setReadChannel(QProcess::StandardError);
    QByteArray err;
    // Ends when Text has come, or when the wait fails because the process ended or was silent for
    // 30 seconds. The bytes are gathered undecoded, so a character split between two reads stays
    // whole.
    while (!err.contains(Text) && Process->waitForReadyRead(30000)) {
        err += Process->readAllStandardError();
    }
    EXPECT_TRUE(err.contains(Text)) << err.toStdString();
    return err;
}

// Call it only while the process runs: processId() is 0 otherwise, and kill() with 0 signals the
// caller's own process group.
void Send(QProcess* Process, int Signal) {
    ::kill(static_cast<pid_t>(Process->processId()), Signal);
}

// Ctrl+C, a stop request and a closed terminal all end a run the same way: the current page or
// shop finishes, the check list is applied, the CSV is written, the temporary database goes,
// and the exit status says which signal it was.
class CliEndingSignal : public CliProgram, public ::testing::WithParamInterface<int> {};

TEST_P(CliEndingSignal, CancelsKeepingWhatWasCollected) {
    const int signal = GetParam();
    // The first listing page is finished whenever the signal comes.
    const QString checkedCode = FMarket->shops()[FMarket->genres()[0].ShopIndexes[0]].Code;
    WriteSettings(checkedCode);
    // Long pauses keep the collection going until the signal arrives.
    QProcess* process = Start({"--all-genres", "--csv", PathOf("part.csv"), "--pause-ms", "300"});
    // Waiting for the first page message makes sure that the collection is under way before the
    // signal is sent.
    const QByteArray err = ReadErrorUntil(process, "ページの取得中");
    Send(process, signal);
    const TRun run = Finish(process);
    // ReadErrorUntil has already taken the first part of the text, so the two parts are joined
    // before searching.
    const QString allErr = QString::fromUtf8(err) + run.Err;
    // The shell's convention for a run ended by a signal: SIGINT (2) gives 130, SIGTERM (15) gives
    // 143 and SIGHUP (1) gives 129.
    EXPECT_EQ(run.ExitCode, 128 + signal) << allErr.toStdString();
    EXPECT_TRUE(allErr.contains(QStringLiteral("キャンセルされました。")));
    EXPECT_TRUE(allErr.trimmed().contains(QStringLiteral("取得処理を中断しました。")));
    const QList<QStringList> rows = ReadCsvIndependently(PathOf("part.csv"));
    ASSERT_FALSE(rows.isEmpty());
    // Fewer rows than the market has shops shows that the run was really cut short; the header is
    // not counted.
    EXPECT_LT(rows.size() - 1, FMarket->shops().size());
    const auto checked = std::find_if(rows.begin() + 1, rows.end(), [&](const QStringList& Row) {
        return Row.value(2).contains("/" + checkedCode + "/");
    });
    // The search starts after the header, and the iterator may be used only when a row was found.
    ASSERT_NE(checked, rows.end());
    EXPECT_EQ(checked->value(12), QStringLiteral("○"));
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

// sigabbrev_np gives "INT", "TERM" and "HUP", so each test's name ends with its signal instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Signals, CliEndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& Info) { return std::string(sigabbrev_np(Info.param)); });

TEST_F(CliProgram, SecondSignalEndsAtOnceWithoutLeavingTheDatabase) {
    // Every page takes long, so the first signal's orderly end would still be waiting.
    FMarket->stop();
    TSampleMarketplaceOptions options;
    options.Port = 0;
    options.DelayMs = 1500;
    FMarket = std::make_unique<TSampleMarketplace>(options);
    FMarket->start();
    QProcess* process = Start({"--all-genres", "--csv", PathOf("never.csv")});
    ReadErrorUntil(process, "ページの取得中");
    // The two signals differ so that the exit status shows which one ended the run: 129 for
    // SIGHUP, not 143 for SIGTERM. The cancel message is awaited in between, so the first is known
    // to have been handled before the second is sent.
    Send(process, SIGTERM);
    ReadErrorUntil(process, "キャンセルされました。");
    Send(process, SIGHUP);
    const TRun run = Finish(process);
    EXPECT_EQ(run.ExitCode, 128 + SIGHUP) << run.Err.toStdString();
    // Unlike the orderly end after one signal, the immediate one writes no CSV, but the temporary
    // database still has to go.
    EXPECT_FALSE(QFile::exists(PathOf("never.csv")));
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(CliProgram, KilledRunLeavesFilesThatTheNextStartRemoves) {
    QProcess* killed = Start({"--all-genres", "--pause-ms", "300"});
    ReadErrorUntil(killed, "ページの取得中");
    // A run still going keeps its files through another program's start.
    EXPECT_EQ(Run({"--list-genres"}).ExitCode, 0);
    // Both entries belong to the run still going; the short run has removed its own.
    EXPECT_EQ(LeftInTmp().size(), 2) << LeftInTmp().join(' ').toStdString();
    // SIGKILL cannot be caught, so the program gets no chance to remove its files.
    Send(killed, SIGKILL);
    // Waits until the process is really gone, so that the next start finds files without a running
    // owner.
    Finish(killed);
    EXPECT_EQ(LeftInTmp().size(), 2) << LeftInTmp().join(' ').toStdString();

    EXPECT_EQ(Run({"--list-genres"}).ExitCode, 0);
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

TEST_F(CliProgram, ServerDownIsAFailureWithAMessage) {
    // The address stays known after the stop, so the program is sent to a place where nothing
    // answers, and its message must name it.
    FMarket->stop();
    const TRun run = Run({"--all-genres"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(FMarket->rootUrl())) << run.Err.toStdString();
    EXPECT_TRUE(LeftInTmp().isEmpty());
}

TEST_F(CliProgram, BadUsageExitsWithTwo) {
    EXPECT_EQ(Run({"--no-such-option"}).ExitCode, 2);
    // Run still adds the server, settings and pause options, so what is refused is a command line
    // that asks for no work.
    EXPECT_EQ(Run({}).ExitCode, 2);
    const TRun help = Run({"--help"});
    // Help is not an error: it goes to standard output with status 0, even with the common options
    // in front of it.
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains("--retry-wait-ms"));
}

}  // namespace
