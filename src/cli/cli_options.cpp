/*
 * Turns the argument list into a TCliOptions, or throws EUsageError with a message for the user.
 * Two tables map option names to setters: one for flags, one for options that take a string.
 * ParseCliOptions walks the arguments once from left to right, finds the name in one of the tables
 * and lets its setter store or convert the value. Setters run in argument order, so the last use
 * of a repeated option wins, except for --genre, which appends. Whether options fit together is
 * not checked here. The usage text is written by hand beside the tables, so a new option needs an
 * entry in both.
 */
#include "cli/cli_options.h"

#include <functional>
#include <map>

#include "utility/app_options.h"

namespace {

// Wraps the one-argument parser outside this namespace, which the leading :: selects, and adds the
// option's name so that --pause-ms and --retry-wait-ms can share one error path.
int ParseMilliseconds(const QString& Option, const QString& Value) {
    const std::optional<int> result = ::ParseMilliseconds(Value);
    // Tests whether there is a result, not its value, so a 0 handed back by the parser would not
    // be taken for a failure.
    if (!result) throw EUsageError(MillisecondsUsageError(Option, Value).toStdString());
    return *result;
}

// CsvFormatFromEncoding alone decides which spellings are accepted. The message lists cp932 and
// utf-8 by hand, so it has to be changed together with that function.
TExportFormat ParseCsvEncoding(const QString& Value) {
    if (const auto format = CsvFormatFromEncoding(Value)) return *format;
    throw EUsageError(
        QStringLiteral("--csv-encoding needs cp932 or utf-8, not \"%1\"").arg(Value).toStdString());
}

// Accepts 0 and every positive number that fits an int, and throws for the rest.
int ParseRefreshLimit(const QString& Value) {
    bool ok = false;
    const int limit = Value.toInt(&ok);
    // The two tests catch different input: toInt clears ok for empty text, for "ten" and for
    // "3000000000", which overflows an int, while "-5" converts well and is stopped only by the
    // sign test.
    if (!ok || limit < 0) {
        throw EUsageError(QStringLiteral("--refresh-limit needs a number of shops (0 or more), "
                                         "not \"%1\"")
                              .arg(Value)
                              .toStdString());
    }
    return limit;
}

// Returns a calendar day without a time or a zone. The format is fixed and does not depend on the
// user's locale.
QDate ParseChangesSince(const QString& Value) {
    const QDate day = QDate::fromString(Value, QStringLiteral("yyyy-MM-dd"));
    // fromString reports failure through an invalid date, not an exception. That covers text of
    // another shape, such as "1/2/2024", as well as days that do not exist, such as "2024-02-30".
    if (!day.isValid()) {
        throw EUsageError(
            QStringLiteral("--changes-since needs a day as YYYY-MM-DD, not \"%1\"").arg(Value).toStdString());
    }
    return day;
}

QString EnsureTrailingSlash(QString Url) {
    if (!Url.endsWith(QLatin1Char('/'))) Url += QLatin1Char('/');
    return Url;
}

using TValueSetter = std::function<void(TCliOptions&, const QString&)>;
using TFlagSetter = std::function<void(TCliOptions&)>;

// The options that need a value. Each setter gets the text as typed; file names, genre names and
// the viewer are stored unchecked, while encodings, numbers, days and waits go through a parser
// that throws on bad text. The map is built on the first call and then shared, so an iterator from
// one call may be compared with end() from another.
const std::map<QString, TValueSetter>& ValueOptions() {
    static const std::map<QString, TValueSetter> options = {
        {"--root", [](TCliOptions& o, const QString& v) { o.RootUrl = EnsureTrailingSlash(v); }},
        {"--image-root",
         [](TCliOptions& o, const QString& v) { o.ImageRootUrl = EnsureTrailingSlash(v); }},
        {"--settings", [](TCliOptions& o, const QString& v) { o.SettingsFile = v; }},
        {"--genre", [](TCliOptions& o, const QString& v) { o.Genres << v; }},
        {"--csv", [](TCliOptions& o, const QString& v) { o.CsvFile = v; }},
        {"--csv-encoding",
         [](TCliOptions& o, const QString& v) { o.CsvFormat = ParseCsvEncoding(v); }},
        {"--xlsx", [](TCliOptions& o, const QString& v) { o.XlsxFile = v; }},
        {"--database", [](TCliOptions& o, const QString& v) { o.DatabaseFile = v; }},
        {"--csv-new", [](TCliOptions& o, const QString& v) { o.CsvNewFile = v; }},
        {"--xlsx-new", [](TCliOptions& o, const QString& v) { o.XlsxNewFile = v; }},
        {"--grant-viewer", [](TCliOptions& o, const QString& v) { o.GrantViewer = v; }},
        {"--refresh-limit",
         [](TCliOptions& o, const QString& v) { o.RefreshLimit = ParseRefreshLimit(v); }},
        {"--csv-changes", [](TCliOptions& o, const QString& v) { o.CsvChangesFile = v; }},
        {"--xlsx-changes", [](TCliOptions& o, const QString& v) { o.XlsxChangesFile = v; }},
        {"--changes-since",
         [](TCliOptions& o, const QString& v) { o.ChangesSince = ParseChangesSince(v); }},
        {"--pause-ms",
         [](TCliOptions& o, const QString& v) { o.PauseMs = ParseMilliseconds("--pause-ms", v); }},
        {"--retry-wait-ms",
         [](TCliOptions& o, const QString& v) {
             // The option name is repeated here because a setter is given only the value, and the
             // error message has to say which option was wrong.
             o.RetryWaitMs = ParseMilliseconds("--retry-wait-ms", v);
         }},
        {"--max-wait",
         [](TCliOptions& o, const QString& v) {
             // The field is assigned before it is tested. When the value is rejected, the throw
             // leaves ParseCliOptions as well, so the partly filled options never reach the
             // caller.
             o.MaxWaitMs = ParseMaxWaitSeconds(v);
             if (!o.MaxWaitMs) throw EUsageError(MaxWaitUsageError("--max-wait", v).toStdString());
         }},
    };
    return options;
}

// The options that stand alone. Each setter only switches its field on, so repeating a flag
// changes nothing and no flag can undo another. "-h" is a second key for the same field as
// "--help".
const std::map<QString, TFlagSetter>& FlagOptions() {
    static const std::map<QString, TFlagSetter> options = {
        {"--list-genres", [](TCliOptions& o) { o.ListGenres = true; }},
        {"--all-genres", [](TCliOptions& o) { o.AllGenres = true; }},
        {"--quiet", [](TCliOptions& o) { o.Quiet = true; }},
        {"--resume", [](TCliOptions& o) { o.Resume = true; }},
        {"--update", [](TCliOptions& o) { o.Update = true; }},
        {"--resume-first", [](TCliOptions& o) { o.ResumeFirst = true; }},
        {"--refresh", [](TCliOptions& o) { o.Refresh = true; }},
        {"--with-gone", [](TCliOptions& o) { o.WithGone = true; }},
        {"--help", [](TCliOptions& o) { o.Help = true; }},
        {"-h", [](TCliOptions& o) { o.Help = true; }},
        {"--version", [](TCliOptions& o) { o.Version = true; }},
    };
    return options;
}

}  // namespace

// Expects the arguments without the program's name, since element 0 is already read as an option.
// An empty list gives the defaults of TCliOptions. The first bad argument ends the parse by
// exception; there is no partial result.
TCliOptions ParseCliOptions(const QStringList& Arguments) {
    TCliOptions result;
    for (int i = 0; i < Arguments.size(); ++i) {
        QString name = Arguments[i];
        std::optional<QString> inlineValue;
        const int equals = name.indexOf(QLatin1Char('='));
        // Only names with two dashes are split, so "-h=1" stays whole and is later reported as
        // unknown. The test equals > 0 also covers the -1 for no equals sign.
        if (name.startsWith(QLatin1String("--")) && equals > 0) {
            // The value has to be cut out before name is shortened on the next line, because both
            // come from the same string.
            inlineValue = name.mid(equals + 1);
            name = name.left(equals);
        }
        // A flag with an inline value is not accepted as a flag: "--quiet=1" falls through to the
        // value table, is not found there either and is rejected as unknown.
        if (auto flag = FlagOptions().find(name); flag != FlagOptions().end() && !inlineValue) {
            flag->second(result);
            continue;
        }
        auto valued = ValueOptions().find(name);
        if (valued == ValueOptions().end()) {
            // Quotes the argument as typed, with any "=value" part, because name may already have
            // lost it. The index has not moved yet, so it still points at the option itself.
            throw EUsageError(
                QStringLiteral("unknown option \"%1\"").arg(Arguments[i]).toStdString());
        }
        // Asks whether a value was given, not whether it has text: "--csv=" carries an empty value
        // and must not swallow the next argument.
        if (!inlineValue) {
            if (i + 1 >= Arguments.size()) {
                throw EUsageError(QStringLiteral("%1 needs a value").arg(name).toStdString());
            }
            // Moves the index onto the value, so the loop's own increment goes on behind it. With
            // "--csv", "a.csv", "--quiet" the index goes from 0 to 1 here and the next round reads
            // "--quiet". The value is taken whatever it looks like, even if it starts with dashes.
            inlineValue = Arguments[++i];
        }
        // The setter may throw EUsageError for a malformed value; it is passed on to the caller
        // unchanged.
        valued->second(result, *inlineValue);
    }
    return result;
}

// One literal joined from adjacent pieces, with nothing filled in at run time. The defaults it
// names, such as 500 and 1000 milliseconds or 300 seconds, are plain text and must be kept in step
// by hand with the code that sets them.
QString CliUsageText() {
    return QStringLiteral(
        "Usage: vantrel-cli [--root URL] [--image-root URL] [--settings FILE]\n"
        "                   [--list-genres] [--genre NAME]... [--all-genres]\n"
        "                   [--csv FILE] [--csv-encoding cp932|utf-8] [--xlsx FILE]\n"
        "                   [--pause-ms N] [--retry-wait-ms N] [--max-wait SECONDS] [--quiet]\n"
        "                   [--database FILE] [--resume] [--update [--resume-first]]\n"
        "                   [--csv-new FILE]\n"
        "                   [--xlsx-new FILE] [--grant-viewer USER]\n"
        "                   [--refresh [--refresh-limit N]] [--csv-changes FILE]\n"
        "                   [--xlsx-changes FILE] [--changes-since YYYY-MM-DD] [--with-gone]\n"
        "\n"
        "Collects the company information of the marketplace's shops into a temporary database\n"
        "(or a kept collection file) and exports it as a CSV file (Shift_JIS, CR LF) and/or an\n"
        "Excel workbook, the same as the desktop program.\n"
        "\n"
        "  --root URL           the marketplace's web root (default from the settings file, else\n"
        "                       the bundled sample marketplace at http://127.0.0.1:8931/)\n"
        "  --image-root URL     the marketplace's image root (default ROOT + \"image/\" for the\n"
        "                       sample marketplace)\n"
        "  --settings FILE      read the check list and the roots from FILE instead of\n"
        "                       ~/.config/Kirune.co.ltd/Vantrel/Vantrel.ini\n"
        "  --list-genres        print the genres, one a line: ID<TAB>GENRE<TAB>URL\n"
        "  --genre NAME         collect the shops of this genre (exact name; repeatable)\n"
        "  --all-genres         collect the shops of every genre\n"
        "  --csv FILE           export the whole shop table to FILE after the collection\n"
        "  --csv-encoding ENC   cp932 (Shift_JIS, the default) or utf-8 (with a byte-order mark),\n"
        "                       for --csv and --csv-new; default from CsvEncoding in the settings\n"
        "  --xlsx FILE          export the whole shop table to FILE as an Excel workbook (every\n"
        "                       cell text), with or without --csv\n"
        "  --pause-ms N         pause between pages, genres and shops (default 500). The pause "
        "keeps\n"
        "                       the load on the marketplace polite; lower it only for a local "
        "server.\n"
        "  --retry-wait-ms N    wait between repeated requests of a listing page that is not "
        "ready\n"
        "                       yet (default 1000; ten attempts per pass), and the first wait\n"
        "                       before a failed request is asked again; it doubles each time\n"
        "  --max-wait SECONDS   the longest such wait (default 300, or MaxWaitSeconds in the\n"
        "                       settings): while the marketplace cannot be reached the run\n"
        "                       waits and asks again until it can or Ctrl+C; a Retry-After\n"
        "                       longer than this waits this long\n"
        "  --quiet              print no status texts and no progress bar\n"
        "  --database FILE      keep the collection in FILE (created when missing) instead of a\n"
        "                       temporary database. Without a genre option: export FILE (--csv,\n"
        "                       --xlsx) or list the genres. A FILE that holds shops takes a genre\n"
        "                       option only with --update. FILE may be a collection on a Firebird\n"
        "                       server: host:/path, host/port:/path or inet://host:port//path\n"
        "                       (two slashes before an absolute path); the login comes from\n"
        "                       ISC_USER and ISC_PASSWORD or is asked for on the terminal. One\n"
        "                       program at a time collects into it\n"
        "  --resume             continue the interrupted collection (or update) in FILE where it\n"
        "                       stopped; no genre option. A finished one has nothing to resume\n"
        "  --update             collect the genres again into FILE, keeping its shops: store the\n"
        "                       new shops and read only the information pages not read yet\n"
        "  --resume-first       with --update: an interrupted collection in FILE is resumed to\n"
        "                       its end first, then the update runs (for a scheduled update,\n"
        "                       which then needs no one to resume by hand)\n"
        "  --csv-new FILE       after --update (or its --resume), export the shops it added\n"
        "  --xlsx-new FILE      the same as an Excel workbook\n"
        "  --refresh            with --database: walk the listing pages of the collection's\n"
        "                       genres again (or of the genre options), store the new shops,\n"
        "                       mark the known shops no page lists any more as gone, then read\n"
        "                       the information page of every known shop again, least recently\n"
        "                       read first, recording each changed field. Unchanged pages are\n"
        "                       asked for with If-None-Match/If-Modified-Since (304)\n"
        "  --refresh-limit N    with --refresh: read at most N known shops again (besides the new\n"
        "                       ones); the next refresh goes on with the next ones\n"
        "  --csv-changes FILE   export the changes this run recorded (with --refresh, --update or\n"
        "                       --resume): 確認日時,ジャンル,店舗名,URL,項目,変更前,変更後\n"
        "  --xlsx-changes FILE  the same as an Excel workbook\n"
        "  --changes-since DAY  export every change recorded since DAY (YYYY-MM-DD) instead\n"
        "  --with-gone          --csv and --xlsx keep the shops found gone (left out by default)\n"
        "  --grant-viewer USER  with --database on a server alone: let the server's user USER\n"
        "                       read the collection and keep a check list of its own there,\n"
        "                       and nothing else (run as the user who made the collection)\n"
        "  --help, --version    this text; the program's version\n"
        "\n"
        "Ctrl+C cancels: the current page or shop is finished, the check list is applied and the "
        "CSV\n"
        "is still written with what was collected (exit status 130). A second Ctrl+C ends at "
        "once.\n"
        "With --database everything committed stays in FILE, and --resume continues from there.\n"
        "A failed information page is asked for 5 times in all; a page that answers 404 or 410\n"
        "once is not asked again. The last line counts the shops stored, those whose information\n"
        "page was read, whose page could not be read, whose page does not exist, and the listing pages skipped;\n"
        "after a refresh a last line counts the shops read again, changed, unchanged, gone, back\n"
        "and new.\n"
        "Exit status: 0 done (every page that exists was read), 1 failure, 2 bad usage,\n"
        "3 done but some shops' pages could not be read (with --database, --update reads them\n"
        "again), 130/143/129 cancelled by SIGINT/SIGTERM/SIGHUP.\n");
}
