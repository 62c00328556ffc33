// The desktop program's command line, run as a separate process: a pause option that is not
// a whole number of milliseconds is refused as the command-line program refuses it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>


namespace {

// The macro is a string literal, joined with the program's name at compile time, so the tests run
// the program from the build folder.
const QString DesktopPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel");

// Each test gets a fresh FDir. The processes are locals of the test bodies, so they are gone
// before the folder is removed.
class DesktopOptions : public ::testing::Test {
  protected:
    // The caller owns the process and should hold it in a smart pointer: the QProcess destructor
    // kills a program that still runs. A failed start is reported with EXPECT because ASSERT can't
    // be used in a function that returns a value.
    QProcess* Start(const QStringList& Arguments) {
        auto* process = new QProcess();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", FDir.path());  // no settings file of the user's
        env.insert("TMPDIR", FDir.path());
        process->setProcessEnvironment(env);
        process->start(DesktopPath, Arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    QTemporaryDir FDir;
};

TEST_F(DesktopOptions, BadPauseValuesAreRefusedWithExitStatusTwo) {
    // The values fail in different ways: no number, a sign, a fraction, a number beyond 32 bits,
    // one below the range, a unit suffix. In the case with two options the 10 is good, so the
    // message has to name the second option.
    const struct {
        QStringList Arguments;
        const char* Message;
    } cases[] = {
        {{"--pause-ms", "soon"},
         "--pause-ms needs a whole number of milliseconds (0 or more), not \"soon\""},
        {{"--pause-ms", "-1"},
         "--pause-ms needs a whole number of milliseconds (0 or more), not \"-1\""},
        {{"--retry-wait-ms", "1.5"},
         "--retry-wait-ms needs a whole number of milliseconds (0 or more), not \"1.5\""},
        {{"--retry-wait-ms", ""},
         "--retry-wait-ms needs a whole number of milliseconds (0 or more), not \"\""},
        {{"--pause-ms", "10", "--retry-wait-ms", "99999999999"},
         "--retry-wait-ms needs a whole number of milliseconds (0 or more), not \"99999999999\""},
        {{"--max-wait", "0"},
         "--max-wait needs a whole number of seconds from 1 to 86400, not \"0\""},
        {{"--max-wait", "5m"},
         "--max-wait needs a whole number of seconds from 1 to 86400, not \"5m\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        std::unique_ptr<QProcess> process(Start(c.Arguments));
        // A value accepted by mistake would open the window and run into this timeout; the pointer
        // then ends the process as the test returns.
        ASSERT_TRUE(process->waitForFinished(30000));
        // The exit code means something for a normal exit alone, so that is checked first.
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 2);
        const QString err = QString::fromUtf8(process->readAllStandardError());
        // Looks for the message inside the output, so warnings the toolkit prints beside it don't
        // matter.
        EXPECT_TRUE(err.contains(QStringLiteral("vantrel: ") + QString::fromUtf8(c.Message)))
            << err.toStdString();
    }
}

// Help, version and a mistyped option are answered on the terminal even where no display can
// be reached (over ssh, in a script): no window system is asked for.
TEST_F(DesktopOptions, HelpVersionAndBadOptionsAreAnsweredWithoutADisplay) {
    // The case with --root shows that --version is answered when another option comes before it.
    const struct {
        QStringList Arguments;
        int ExitCode;
        const char* Out;
        const char* Err;
    } cases[] = {
        {{"--help"}, 0, "--database <file>", ""},
        {{"-h"}, 0, "--pause-ms <ms>", ""},
        {{"--version"}, 0, "vantrel " VANTREL_VERSION "\n", ""},
        {{"--root", "http://127.0.0.1:1/", "--version"}, 0, "vantrel " VANTREL_VERSION, ""},
        {{"--no-such-option"}, 2, "", "vantrel: Unknown option 'no-such-option'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: an inherited "offscreen" would let a window system start
        // without a display and hide the mistake this test looks for.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert("XDG_CONFIG_HOME", FDir.path());
        // Without WAYLAND_DISPLAY a client tries the default socket in this folder; a private one
        // has none.
        env.insert("XDG_RUNTIME_DIR", FDir.path());
        process.setProcessEnvironment(env);
        process.start(DesktopPath, c.Arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(process.exitCode(), c.ExitCode) << err.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.Out))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.Err))) << err.toStdString();
    }
}

TEST_F(DesktopOptions, GoodPauseValuesStartTheWindow) {
    // waitForFinished returns false when the time runs out, which is the good outcome here. An
    // option refused by mistake would end the program well within 3 seconds.
    std::unique_ptr<QProcess> process(
        Start({"--pause-ms", "0", "--retry-wait-ms", "250", "--max-wait", "60"}));
    // Still running after a while: the window is up and waits for its user.
    EXPECT_FALSE(process->waitForFinished(3000))
        << process->exitCode() << " " << process->readAllStandardError().toStdString();
    // The window would not close by itself. Waiting after the kill lets the process be gone before
    // its folder is removed.
    process->kill();
    process->waitForFinished(10000);
}

}  // namespace
