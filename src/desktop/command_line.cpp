#include "desktop/command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

namespace {

// Bad usage, as the command-line program reports it.
constexpr int ExitUsage = 2;

}  // namespace

void AddDesktopOptions(QCommandLineParser& Parser) {
    Parser.setApplicationDescription(QStringLiteral("Vantrel desktop program"));
    Parser.addHelpOption();
    Parser.addVersionOption();
    Parser.addOptions({
        {QStringLiteral("root"), QStringLiteral("Marketplace root URL."), QStringLiteral("url")},
        {QStringLiteral("image-root"), QStringLiteral("Marketplace image root URL."),
         QStringLiteral("url")},
        {QStringLiteral("pause-ms"), QStringLiteral("Pause between pages, in ms."),
         QStringLiteral("ms")},
        {QStringLiteral("retry-wait-ms"), QStringLiteral("Wait before a page is asked again."),
         QStringLiteral("ms")},
        {QStringLiteral("max-wait"),
         QStringLiteral("Longest wait before a page is asked again (outages, Retry-After)."),
         QStringLiteral("seconds")},
        {QStringLiteral("database"),
         QStringLiteral("Open this kept collection file (created when missing)."),
         QStringLiteral("file")},
        {QStringLiteral("screenshot"),
         QStringLiteral("Run a collection, save pictures of the windows into the folder, quit."),
         QStringLiteral("folder")},
    });
}

std::optional<int> AnswerWithoutWindow(int ArgumentCount, char** Arguments) {
    QStringList arguments;
    for (int i = 0; i < ArgumentCount; ++i) arguments << QString::fromLocal8Bit(Arguments[i]);
    // The parser needs no application object for this: only the window does.
    QCommandLineParser parser;
    AddDesktopOptions(parser);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "vantrel: %s\nTry 'vantrel --help'.\n",
                     parser.errorText().toUtf8().constData());
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object the parser knows no program name to put in the
        // usage line (the manual page is made from this text too).
        QString help = parser.helpText();
        help.replace(QStringLiteral("<executable_name>"), QStringLiteral("vantrel"));
        std::fputs(help.toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("vantrel %s\n", VANTREL_VERSION);
        return 0;
    }
    return std::nullopt;
}
