// The command line's progress bar: its width on a terminal, with double-width Japanese text,
// and the program drawing it on a real pseudo terminal that is resized while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/terminal_host.h"
#include "cli/terminal_width.h"
#include "crawler/thread_sleeper.h"
#include "sample_marketplace.h"

namespace {

const QString CliPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli");
const QRegularExpression WholeBar(QStringLiteral("^\\[(準備|一覧|詳細)\\] \\[[#.]{20}\\] "));

TEST(TerminalWidth, WideCharactersTakeTwoColumnsAndNothingIsSplit) {
    const struct {
        const char16_t* Text;
        int Width;
        int CutAt;
        const char16_t* Cut;
    } cases[] = {
        {u"abc", 3, 2, u"ab"},
        {u"日本語", 6, 5, u"日本"},       // a wide character never straddles the limit
        {u"ｶﾀｶﾅ", 4, 3, u"ｶﾀｶ"},          // half-width katakana: one column each
        {u"ＡＢ", 4, 3, u"Ａ"},           // full-width Latin: two
        {u"a\U00020BB7b", 4, 2, u"a"},    // wide outside the BMP, kept whole
        {u"e\u0301x", 2, 1, u"e\u0301"},  // a combining mark takes no column
        {u"取得処理を終了しました。", 24, 24, u"取得処理を終了しました。"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DisplayWidth(text), c.Width);
        EXPECT_EQ(CutToColumns(text, c.CutAt), QString::fromUtf16(c.Cut));
    }
}

class TDevNull {
  public:
    TDevNull() : File(std::fopen("/dev/null", "w")) {}
    ~TDevNull() { std::fclose(File); }
    std::FILE* File;
};

TEST(ProgressLine, FitsTheTerminalCuttingTheStatusNeverTheBar) {
    TDevNull out;
    TThreadSleeper sleeper;
    TTerminalHost host(TTerminalHost::TMode::ProgressBar, sleeper, out.File);
    host.SetProgressMax(12);
    host.StepProgress();
    const QString status =
        QStringLiteral("レディースファッション ジャンル 1 ページの取得中...") + QString(40, u'長');
    host.ShowStatus(status);
    for (const int columns : {40, 80, 120, 200}) {
        SCOPED_TRACE(columns);
        const QString line = host.ProgressLine(columns);
        EXPECT_LE(DisplayWidth(line), columns - 1);
        EXPECT_TRUE(WholeBar.match(line).hasMatch()) << line.toStdString();
        // What room there is goes to the status, from its start.
        if (columns >= 120) {
            EXPECT_TRUE(line.contains(QStringLiteral("  レディースファッション ジャンル")))
                << line.toStdString();
        }
        if (columns >= 80) {
            EXPECT_GE(DisplayWidth(line), columns - 2);
        }
    }
    // An unknown width counts as 80 columns.
    EXPECT_EQ(host.ProgressLine(0), host.ProgressLine(80));
    // A line break inside a status never reaches the line.
    host.ShowStatus(QStringLiteral("ページの取得に失敗しました。\nhttp://127.0.0.1/genre/1.html"));
    EXPECT_FALSE(host.ProgressLine(200).contains(u'\n'));
    EXPECT_TRUE(host.ProgressLine(200).contains(QStringLiteral("失敗しました。 http://")));
}

TEST(ProgressLine, TheRateWaitsForAFewUnits) {
    TDevNull out;
    TThreadSleeper sleeper;
    TTerminalHost host(TTerminalHost::TMode::ProgressBar, sleeper, out.File);
    host.SetProgressMax(5);
    const QString page = QStringLiteral("g ジャンル 1 ページの取得中...");
    for (int pages = 1; pages <= 3; ++pages) {
        host.ShowStatus(page);
        const QString line = host.ProgressLine(200);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(line.contains(QStringLiteral(" --/分 ")), pages < 3);
        EXPECT_EQ(line.contains(QRegularExpression(QStringLiteral(" \\d+\\.\\d/分 "))), pages >= 3);
    }
    // The shop phase starts again from nothing, and its time left waits for its rate.
    host.SetProgressMax(10);
    host.StepProgress();
    EXPECT_TRUE(host.ProgressLine(200).contains(QStringLiteral(" --/分 ")));
    EXPECT_TRUE(host.ProgressLine(200).contains(QStringLiteral("残り --:--:--")));
    host.StepProgress();
    host.StepProgress();
    EXPECT_FALSE(host.ProgressLine(200).contains(QStringLiteral("残り --:--:--")));
}

// A pseudo terminal whose other end becomes the controlling terminal and the three standard
// streams of a program; everything the program writes is kept.
class TPseudoTerminal {
  public:
    TPseudoTerminal() {
        FMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) FMaster = -1;
    }
    ~TPseudoTerminal() {
        if (FReader.joinable()) FReader.join();
        if (FMaster >= 0) close(FMaster);
    }
    bool Valid() const { return FMaster >= 0; }

    void SetColumns(int Columns) {
        std::lock_guard lock(FLock);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(Columns);
        ioctl(FMaster, TIOCSWINSZ, &size);
        FResizes.push_back({FOutput.size(), Columns});
    }
    // Resizes while the program stands still with everything it wrote read, so that the
    // lines before and after the resize are told apart exactly (but for one redraw that
    // may have measured just before the program was stopped).
    void Resize(pid_t Program, int Columns) {
        kill(Program, SIGSTOP);
        qsizetype seen = -1;
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard lock(FLock);
            if (FOutput.size() == seen) break;
            seen = FOutput.size();
        }
        SetColumns(Columns);
        kill(Program, SIGCONT);
    }

    pid_t Start(const QStringList& Arguments, const QString& TmpDir) {
        const QByteArray slave = ptsname(FMaster);
        std::vector<QByteArray> args{CliPath.toLocal8Bit()};
        for (const QString& argument : Arguments) args.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& argument : args) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The environment is made before the fork: the child of a threaded program may only
        // make calls that are safe after fork until it runs the program.
        std::vector<QByteArray> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (qstrncmp(*entry, "TMPDIR=", 7) != 0) env.emplace_back(*entry);
        }
        env.push_back("TMPDIR=" + TmpDir.toLocal8Bit());
        std::vector<char*> envp;
        for (QByteArray& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            const int fd = open(slave.constData(), O_RDWR);
            if (fd < 0) _exit(127);
            ioctl(fd, TIOCSCTTY, 0);
            termios modes{};
            tcgetattr(fd, &modes);
            modes.c_oflag &= ~OPOST;  // bytes as written, no CR added before LF
            tcsetattr(fd, TCSANOW, &modes);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            if (fd > 2) close(fd);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        FReader = std::thread([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(FMaster, buffer, sizeof buffer);
                if (n <= 0) break;  // EIO once the program and its terminal are gone
                std::lock_guard lock(FLock);
                FOutput.append(buffer, n);
            }
        });
        return pid;
    }

    // How many redraws have been written so far.
    int Redraws() {
        std::lock_guard lock(FLock);
        return int(FOutput.count("\x1b[K"));
    }
    void WaitForRedraws(int Count) {
        for (int i = 0; i < 3000 && Redraws() < Count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Every line the program drew, with the width the terminal had when it was started:
    // the first redraw after a resize may have measured before it and is left out.
    struct TLine {
        QString Text;
        int Columns;
    };
    std::vector<TLine> Lines() {
        std::lock_guard lock(FLock);
        std::vector<TLine> lines;
        const QByteArray end("\x1b[K");
        qsizetype from = 0;
        for (qsizetype at = FOutput.indexOf(end); at >= 0; at = FOutput.indexOf(end, from)) {
            const qsizetype start = FOutput.lastIndexOf('\r', at) + 1;
            int columns = 0;
            bool firstAfterResize = false;
            for (const TResize& resize : FResizes) {
                if (resize.Offset <= start) {
                    firstAfterResize = resize.Offset > from;
                    columns = resize.Columns;
                }
            }
            if (!firstAfterResize)
                lines.push_back({QString::fromUtf8(FOutput.mid(start, at - start)), columns});
            from = at + end.size();
        }
        return lines;
    }

  private:
    struct TResize {
        qsizetype Offset;
        int Columns;
    };
    int FMaster = -1;
    std::mutex FLock;
    QByteArray FOutput;
    std::vector<TResize> FResizes;
    std::thread FReader;
};

TEST(ProgressLine, TheProgramFollowsTheTerminalWidthAsItChanges) {
    TSampleMarketplaceOptions options;
    options.Port = 0;
    options.Genres = 4;
    options.ShopsPerGenre = 15;
    options.ShopsPerPage = 4;
    TSampleMarketplace market(options);
    market.start();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("tmp")));
    QFile settings(dir.filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.close();

    TPseudoTerminal terminal;
    ASSERT_TRUE(terminal.Valid());
    terminal.SetColumns(80);
    const pid_t pid = terminal.Start(
        {"--root", market.rootUrl(), "--settings", settings.fileName(), "--all-genres", "--csv",
         dir.filePath(QStringLiteral("out.csv")), "--pause-ms", "15", "--retry-wait-ms", "0"},
        dir.filePath(QStringLiteral("tmp")));
    ASSERT_GT(pid, 0);
    terminal.WaitForRedraws(20);
    terminal.Resize(pid, 120);
    terminal.WaitForRedraws(terminal.Redraws() + 20);
    terminal.Resize(pid, 60);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::map<int, int> widest;  // columns -> widest line drawn at that width
    std::map<int, int> count;
    for (const auto& line : terminal.Lines()) {
        SCOPED_TRACE(line.Text.toStdString());
        EXPECT_LE(DisplayWidth(line.Text), line.Columns - 1);
        EXPECT_TRUE(WholeBar.match(line.Text).hasMatch());
        widest[line.Columns] = std::max(widest[line.Columns], DisplayWidth(line.Text));
        ++count[line.Columns];
    }
    // Each width saw lines, and the wide terminal's room was used.
    EXPECT_GT(count[80], 5);
    EXPECT_GT(count[120], 5);
    EXPECT_GT(count[60], 5);
    EXPECT_GT(widest[120], 80);
}

}  // namespace
