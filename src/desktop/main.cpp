// The desktop program's entry point.
#include <QApplication>
#include <QCommandLineParser>

#include "settings/config.h"
#include "desktop/application_setup.h"
#include "desktop/form_main.h"
#include "desktop/message_box.h"
#include "desktop/screenshot_tour.h"
#include "utility/app_options.h"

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
    QApplication application(argc, argv);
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
        form.show();
        if (parser.isSet(QStringLiteral("screenshot"))) {
            StartScreenshotTour(form, parser.value(QStringLiteral("screenshot")));
        }
        application.exec();
    } catch (...) {
        TMessageBox::ShowCurrentException(nullptr);
    }
    return 0;
}
