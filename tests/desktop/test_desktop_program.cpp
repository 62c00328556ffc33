// Runs the built desktop program as a separate process and ends it from outside: by a signal,
// or by taking its display away.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "sample_marketplace.h"

namespace {

const QString DesktopPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel");

// Polls Ready every 50 ms for up to TimeoutMs; returns Ready().
bool PollUntil(const std::function<bool()>& Ready, int TimeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!Ready() && timer.elapsed() < TimeoutMs) ::usleep(50 * 1000);
    return Ready();
}

// A loopback server that takes connections into its queue and never answers them: a job that
// asks it for a page waits for ever.
class TSilentServer {
  public:
    TSilentServer() {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FSocket, 8) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on the loopback interface";
        }
        FPort = ntohs(address.sin_port);
    }
    ~TSilentServer() { ::close(FSocket); }

    QString RootUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }
    // True once a request waits in the queue.
    bool WaitForRequest(int TimeoutMs = 20000) const {
        pollfd waiting{FSocket, POLLIN, 0};
        return ::poll(&waiting, 1, TimeoutMs) == 1;
    }
    // Answers the waiting request with 404 and closes its connection: the request fails for
    // good (a dropped connection would be asked again).
    void AnswerNotFound() const {
        const int connection = ::accept(FSocket, nullptr, nullptr);
        EXPECT_GE(connection, 0);
        // Read first: a socket closed on unread bytes resets the connection instead.
        char request[4096];
        EXPECT_GT(::recv(connection, request, sizeof request, 0), 0);
        static const char answer[] =
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        EXPECT_EQ(::write(connection, answer, sizeof answer - 1), ssize_t(sizeof answer - 1));
        ::close(connection);
    }

  private:
    int FSocket = -1;
    int FPort = 0;
};

// An X server of the test's own, on a display number it picks itself.
class TXServer {
  public:
    TXServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) return;
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        // The write end is inherited by the server, which writes its display number there.
        FProcess.start(program, {QStringLiteral("-displayfd"), QString::number(pipe[1]),
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ::close(pipe[1]);
        pollfd ready{pipe[0], POLLIN, 0};
        char number[16] = {};
        if (FProcess.waitForStarted(10000) && ::poll(&ready, 1, 20000) == 1 &&
            ::read(pipe[0], number, sizeof number - 1) > 0) {
            FDisplay = QStringLiteral(":") + QString::fromLatin1(number).trimmed();
        }
        ::close(pipe[0]);
    }
    ~TXServer() { Kill(); }

    // Empty when no server could be started.
    QString Display() const { return FDisplay; }
    // Gone at once, as when a remote session drops.
    void Kill() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }

  private:
    QProcess FProcess;
    QString FDisplay;
};

class DesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        for (const char* folder : {"tmp", "config", "runtime", "shots"}) {
            QDir(FDir.path()).mkpath(folder);
        }
        QFile::setPermissions(PathOf("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString PathOf(const QString& Name) const { return FDir.filePath(Name); }

    void StartMarketplace(int DelayMs = 0) {
        TSampleMarketplaceOptions options;
        options.Port = 0;
        options.Genres = 3;
        options.ShopsPerGenre = 9;
        options.ShopsPerPage = 3;
        options.DelayMs = DelayMs;
        FMarket = std::make_unique<TSampleMarketplace>(options);
        FMarket->start();
    }

    // The program on Root; with Collect it fetches the genre list and collects every genre
    // (the screenshot tour does what a person would), slowly, so that the collection runs when
    // the test ends it. Display empty: the offscreen platform.
    void Start(const QString& Root, bool Collect, const QString& Display = QString(),
               const QString& TempFolder = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (Display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", Display);
        }
        // To see that no temporary database stays behind.
        env.insert("TMPDIR", TempFolder.isEmpty() ? PathOf("tmp") : TempFolder);
        env.insert("XDG_CONFIG_HOME", PathOf("config"));
        env.insert("XDG_RUNTIME_DIR", PathOf("runtime"));
        QStringList arguments{"--root", Root, "--pause-ms", "300", "--retry-wait-ms", "0"};
        if (Collect) arguments << "--screenshot" << PathOf("shots");
        FProgram = std::make_unique<QProcess>();
        FProgram->setProcessEnvironment(env);
        FProgram->start(DesktopPath, arguments);
        ASSERT_TRUE(FProgram->waitForStarted(10000));
    }

    // The database is connected once the engine has written its file.
    bool WaitUntilIdle() {
        return PollUntil([this] {
            const QStringList files = LeftInTmp({"tmp*.tmp"});
            return files.size() == 1 && QFileInfo(PathOf("tmp/" + files[0])).size() > 0;
        });
    }
    // The tour pictures the window once the collection has made progress.
    bool WaitUntilCollecting() {
        return PollUntil([this] { return QFile::exists(PathOf("shots/main-running.png")); });
    }

    void Send(int Signal) { ::kill(static_cast<pid_t>(FProgram->processId()), Signal); }

    // The exit status, or -1 when the program did not end by itself in time.
    int WaitForEnd(int TimeoutMs = 30000) {
        if (!FProgram->waitForFinished(TimeoutMs)) return -1;
        FErr += QString::fromUtf8(FProgram->readAllStandardError());
        return FProgram->exitStatus() == QProcess::NormalExit ? FProgram->exitCode() : -2;
    }

    QStringList LeftInTmp(const QStringList& Filter = {"tmp*"}) const {
        return QDir(PathOf("tmp")).entryList(Filter, QDir::Files);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TSampleMarketplace> FMarket;
    std::unique_ptr<QProcess> FProgram;  // killed by its destructor if a test fails midway
    QString FErr;                        // the program's standard error once it has ended
};

struct TEndingCase {
    const char* Name;
    int Signal;
    bool DuringCollection;
};

class DesktopEndingSignal : public DesktopProgram,
                            public ::testing::WithParamInterface<TEndingCase> {};

// Every ending signal closes the window as its close button does: a running collection is
// cancelled and waited for, the temporary database goes, and the exit status names the signal.
TEST_P(DesktopEndingSignal, ClosesTheWindowAndRemovesTheDatabase) {
    const TEndingCase& c = GetParam();
    StartMarketplace();
    Start(FMarket->rootUrl(), c.DuringCollection);
    ASSERT_TRUE(c.DuringCollection ? WaitUntilCollecting() : WaitUntilIdle());
    Send(c.Signal);
    EXPECT_EQ(WaitForEnd(), 128 + c.Signal) << FErr.toStdString();
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, DesktopEndingSignal,
                         ::testing::Values(TEndingCase{"TermWhileIdle", SIGTERM, false},
                                           TEndingCase{"TermWhileCollecting", SIGTERM, true},
                                           TEndingCase{"HupWhileCollecting", SIGHUP, true},
                                           TEndingCase{"IntWhileCollecting", SIGINT, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A start-up that fails shows why in a box; an ending signal still ends the program then, and
// the exit status is not that of a success.
TEST_F(DesktopProgram, AFailedStartEndsOnASignalWhileItShowsWhy) {
    StartMarketplace();
    Start(FMarket->rootUrl(), false, QString(), PathOf("no-such-folder"));
    // The window's database cannot be made: the box is up as soon as the program has started.
    ASSERT_FALSE(FProgram->waitForFinished(2000)) << "ended without waiting for the box";
    Send(SIGTERM);
    EXPECT_EQ(WaitForEnd(10000), 128 + SIGTERM) << FErr.toStdString();
}

TEST_F(DesktopProgram, SecondSignalEndsAJobThatCannotFinish) {
    TSilentServer server;
    Start(server.RootUrl(), true);
    // The genre list job waits for a page that never comes.
    ASSERT_TRUE(server.WaitForRequest());
    Send(SIGTERM);
    // The window waits for the job, as its close button would.
    EXPECT_EQ(WaitForEnd(500), -1);
    Send(SIGHUP);
    EXPECT_EQ(WaitForEnd(), 128 + SIGHUP);
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

// A job that fails while the window winds up has nobody to answer its message box, and a box
// that is open when the signal comes has nobody to close it: neither holds the program.
class DesktopFailingJob : public DesktopProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopFailingJob, MessageBoxDoesNotHoldTheEnd) {
    const bool signalFirst = GetParam();
    TSilentServer server;
    Start(server.RootUrl(), true);
    ASSERT_TRUE(server.WaitForRequest());
    if (signalFirst) {
        Send(SIGTERM);
        EXPECT_EQ(WaitForEnd(500), -1);  // waiting for the job
        server.AnswerNotFound();
    } else {
        server.AnswerNotFound();
        ::usleep(500 * 1000);  // the failure's message box comes up
        Send(SIGTERM);
    }
    EXPECT_EQ(WaitForEnd(), 128 + SIGTERM) << FErr.toStdString();
    if (signalFirst) {
        EXPECT_TRUE(FErr.contains("vantrel: ")) << FErr.toStdString();
    }
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Order, DesktopFailingJob, ::testing::Values(true, false),
                         [](const auto& Info) {
                             return std::string(Info.param ? "SignalFirst" : "BoxFirst");
                         });

class DesktopLostDisplay : public DesktopProgram, public ::testing::WithParamInterface<bool> {};

// When the X server goes away the program ends by itself, promptly, and leaves nothing behind.
TEST_P(DesktopLostDisplay, EndsAndRemovesTheDatabase) {
    const bool collecting = GetParam();
    TXServer display;
    if (display.Display().isEmpty()) GTEST_SKIP() << "no Xvfb to start";
    StartMarketplace();
    Start(FMarket->rootUrl(), collecting, display.Display());
    ASSERT_TRUE(collecting ? WaitUntilCollecting() : WaitUntilIdle());
    display.Kill();
    EXPECT_EQ(WaitForEnd(10000), 1) << FErr.toStdString();
    EXPECT_TRUE(LeftInTmp().isEmpty()) << LeftInTmp().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(X, DesktopLostDisplay, ::testing::Values(false, true),
                         [](const auto& Info) {
                             return std::string(Info.param ? "WhileCollecting" : "WhileIdle");
                         });

}  // namespace
