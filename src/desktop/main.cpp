// The desktop program's entry point.
#include <signal.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "database/server_login.h"
#include "desktop/application_setup.h"
#include "desktop/command_line.h"
#include "desktop/form_main.h"
#include "desktop/message_box.h"
#include "desktop/process_end.h"
#include "desktop/screenshot_tour.h"
#include "settings/config.h"
#include "utility/app_options.h"
#include "utility/process_signals.h"

namespace {

// Bad usage, as the command-line program reports it.
constexpr int ExitUsage = 2;

QString WithTrailingSlash(QString Url) {
    if (!Url.endsWith(QLatin1Char('/'))) Url += QLatin1Char('/');
    return Url;
}

// Settings file first, then the command line over it. Returns the usage error of a bad
// value, empty when every option was taken.
QString ApplyOptions(const QCommandLineParser& Parser) {
    TAppOptions& options = AppOptions();
    // An unreadable settings file must not keep the program from starting: say so, go on
    // with the defaults.
    RunGuarded(nullptr, [&] {
        const TConfig config;
        config.ApplyMarketplaceRoots(options);
        config.ApplyProductPageUrl(options);
        config.ApplyMaxWait(options);
        config.ApplyPauses(options);
    });
    if (Parser.isSet(QStringLiteral("root"))) {
        options.MarketplaceRootUrl = WithTrailingSlash(Parser.value(QStringLiteral("root")));
    }
    if (Parser.isSet(QStringLiteral("image-root"))) {
        options.MarketplaceImageRootUrl =
            WithTrailingSlash(Parser.value(QStringLiteral("image-root")));
    }
    // Checked as the command-line program checks them: garbage read as 0 would switch the
    // politeness pauses off.
    const struct {
        const char* Name;
        int& Value;
    } pauses[] = {{"pause-ms", options.PauseMs}, {"retry-wait-ms", options.RetryWaitMs}};
    for (const auto& pause : pauses) {
        const QString name = QString::fromLatin1(pause.Name);
        if (!Parser.isSet(name)) continue;
        const QString value = Parser.value(name);
        const std::optional<int> milliseconds = ParseMilliseconds(value);
        if (!milliseconds) return MillisecondsUsageError(QStringLiteral("--") + name, value);
        pause.Value = *milliseconds;
    }
    if (Parser.isSet(QStringLiteral("max-wait"))) {
        const QString value = Parser.value(QStringLiteral("max-wait"));
        const std::optional<int> milliseconds = ParseMaxWaitSeconds(value);
        if (!milliseconds) return MaxWaitUsageError(QStringLiteral("--max-wait"), value);
        options.MaxWaitMs = *milliseconds;
    }
    return QString();
}

}  // namespace

int main(int argc, char** argv) {
    // Before the application object starts its threads, so that every thread inherits it.
    ProcessSignals::BlockEndingSignals();
    // The server password leaves the environment before anything can start a program.
    ServerLoginFromEnvironment();
    if (const std::optional<int> answered = AnswerWithoutWindow(argc, argv)) return *answered;
    QApplication application(argc, argv);
    InstallUnexpectedExitGuard();
    // Past a file-size limit a write then fails and is reported, instead of the signal
    // ending the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    // Before anything that may wait for a person: an ending signal also ends a start-up
    // that failed and shows why.
    TEndingSignalHandler endingSignals(nullptr);
    int status = 0;
    try {
        SetUpApplication(application);
        QCommandLineParser parser;
        AddDesktopOptions(parser);
        parser.process(application);
        if (const QString error = ApplyOptions(parser); !error.isEmpty()) {
            std::fprintf(stderr, "vantrel: %s\nTry 'vantrel --help'.\n",
                         error.toUtf8().constData());
            return ExitUsage;
        }

        TFormMain form;
        endingSignals.SetWindow(&form);
        if (parser.isSet(QStringLiteral("database"))) {
            form.SetStartCollectionFile(parser.value(QStringLiteral("database")));
        }
        form.show();
        // The window's first idle step, queued by show, connects the database and so loads the
        // engine, which registers exit handlers of its own: the guard goes in again after it.
        QTimer::singleShot(0, &form, [] { InstallUnexpectedExitGuard(); });
        if (parser.isSet(QStringLiteral("screenshot"))) {
            StartScreenshotTour(form, parser.value(QStringLiteral("screenshot")));
        }
        application.exec();
        status = endingSignals.ExitStatus();
    } catch (...) {
        TMessageBox::ShowCurrentException(nullptr);
        // The program could not start (or not go on): a failure, unless a signal ended it.
        status = endingSignals.ExitStatus() != 0 ? endingSignals.ExitStatus() : 1;
    }
    return status;
}
