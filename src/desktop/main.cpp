// The desktop program's entry point.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "desktop/application_setup.h"
#include "desktop/form_main.h"
#include "desktop/message_box.h"
#include "desktop/process_end.h"
#include "desktop/screenshot_tour.h"
#include "settings/config.h"
#include "utility/app_options.h"
#include "utility/process_signals.h"

namespace {

QString WithTrailingSlash(QString Url) {
    if (!Url.endsWith(QLatin1Char('/'))) Url += QLatin1Char('/');
    return Url;
}

// Settings file first, then the command line over it.
void ApplyOptions(const QCommandLineParser& Parser) {
    TAppOptions& options = AppOptions();
    // An unreadable settings file must not keep the program from starting: say so, go on
    // with the defaults.
    RunGuarded(nullptr, [&] { TConfig().ApplyMarketplaceRoots(options); });
    if (Parser.isSet(QStringLiteral("root"))) {
        options.MarketplaceRootUrl = WithTrailingSlash(Parser.value(QStringLiteral("root")));
    }
    if (Parser.isSet(QStringLiteral("image-root"))) {
        options.MarketplaceImageRootUrl =
            WithTrailingSlash(Parser.value(QStringLiteral("image-root")));
    }
    if (Parser.isSet(QStringLiteral("pause-ms"))) {
        options.PauseMs = std::max(0, Parser.value(QStringLiteral("pause-ms")).toInt());
    }
    if (Parser.isSet(QStringLiteral("retry-wait-ms"))) {
        options.RetryWaitMs = std::max(0, Parser.value(QStringLiteral("retry-wait-ms")).toInt());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before the application object starts its threads, so that every thread inherits it.
    ProcessSignals::BlockEndingSignals();
    QApplication application(argc, argv);
    InstallUnexpectedExitGuard();
    int status = 0;
    try {
        SetUpApplication(application);
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("Vantrel desktop program"));
        parser.addHelpOption();
        parser.addOptions({
            {QStringLiteral("root"), QStringLiteral("Marketplace root URL."),
             QStringLiteral("url")},
            {QStringLiteral("image-root"), QStringLiteral("Marketplace image root URL."),
             QStringLiteral("url")},
            {QStringLiteral("pause-ms"), QStringLiteral("Pause between pages, in ms."),
             QStringLiteral("ms")},
            {QStringLiteral("retry-wait-ms"), QStringLiteral("Wait before a page is asked again."),
             QStringLiteral("ms")},
            {QStringLiteral("screenshot"),
             QStringLiteral(
                 "Run a collection, save pictures of the windows into the folder, quit."),
             QStringLiteral("folder")},
        });
        parser.process(application);
        ApplyOptions(parser);

        TFormMain form;
        TEndingSignalHandler endingSignals(&form);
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
    }
    return status;
}
