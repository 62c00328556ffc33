/*
 * Checks and settles the options of a refresh and of the change exports, reduces a genre list to
 * the genres stored in the collection, and words the closing summary. A refresh travels on as an
 * update: PrepareRefreshOptions sets Update, and AllGenres when no genre was named. It therefore
 * has to run before CheckKeptCollectionOptions, which refuses an update without genres.
 */
#include "cli/refresh_run.h"

#include <QSet>

#include "cli/cli_options.h"
#include "database/db_query.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "utility/grouped_number.h"

namespace {

[[noreturn]] void Refuse(const QString& Message) { throw EUsageError(Message.toStdString()); }

bool ExportsChanges(const TCliOptions& Options) {
    return Options.CsvChangesFile || Options.XlsxChangesFile;
}

}  // namespace

void PrepareRefreshOptions(TCliOptions& Options) {
    if (Options.Refresh && !Options.DatabaseFile)
        Refuse(QStringLiteral("--refresh には --database FILE が必要です。"));
    // Must stand before Update is set below, or it would refuse each refresh. For the same reason
    // a second call with the settled options throws.
    if (Options.Refresh && (Options.Update || Options.Resume)) {
        Refuse(QStringLiteral("--refresh は --update や --resume と一緒には使えません（中断した確認は "
                              "--resume だけで続けます）。"));
    }
    if (Options.RefreshLimit && !Options.Refresh)
        Refuse(QStringLiteral("--refresh-limit は --refresh と一緒に使います。"));
    if (ExportsChanges(Options) && !Options.DatabaseFile)
        Refuse(QStringLiteral("--csv-changes と --xlsx-changes には --database FILE が必要です。"));
    if (ExportsChanges(Options) && !Options.ChangesSince &&
        !(Options.Refresh || Options.Update || Options.Resume)) {
        Refuse(QStringLiteral("--csv-changes と --xlsx-changes は --refresh、--update、--resume の"
                              "いずれかと、または --changes-since YYYY-MM-DD と一緒に使います。"));
    }
    if (Options.ChangesSince && !ExportsChanges(Options))
        Refuse(QStringLiteral("--changes-since は --csv-changes か --xlsx-changes と一緒に使います。"));
    if (Options.WithGone && !Options.CsvFile && !Options.XlsxFile)
        Refuse(QStringLiteral("--with-gone は --csv か --xlsx と一緒に使います。"));
    if (!Options.Refresh) return;
    Options.Update = true;
    // RefreshOwnGenres keeps this default apart from an --all-genres the user gave, which looks
    // the same in AllGenres.
    if (!Options.AllGenres && Options.Genres.isEmpty()) {
        Options.AllGenres = true;
        Options.RefreshOwnGenres = true;
    }
}

TAllShopPageParser::TGenreDynArray CollectionGenres(
    TShopDatabase& Database, const TAllShopPageParser::TGenreDynArray& Genres) {
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    TDbQuery& query = Database.WorkQuery;
    query.SetSQL(QStringLiteral("select distinct GENRE from RUN_GENRES"));
    QSet<QString> names;
    for (query.Open(); !query.Eof(); query.Next()) names.insert(query.Fields(0).AsString());
    query.Close();
    Database.WorkTransaction.Commit();
    TAllShopPageParser::TGenreDynArray selected;
    // The result keeps the order of Genres. A stored name that Genres lacks drops out: stored A
    // and B against a list of B and C gives B alone.
    for (const auto& genre : Genres)
        if (names.contains(genre.GenreName)) selected.push_back(genre);
    return selected;
}

QString RefreshSummary(const TRefreshCounts& Counts) {
    return QStringLiteral("確認したショップ %1 件（変更あり %2 件、変更なし %3 件）、掲載終了 %4 件、"
                          "再掲載 %5 件、新規 %6 件、読めなかったもの %7 件")
        .arg(GroupedNumber(Counts.Reread), GroupedNumber(Counts.Changed),
             GroupedNumber(Counts.Unchanged), GroupedNumber(Counts.Gone), GroupedNumber(Counts.Back),
             GroupedNumber(Counts.New), GroupedNumber(Counts.Unreadable));
}
