#include "cli/kept_collection.h"

#include <stdexcept>

#include "cli/cli_options.h"
#include "crawler/collection_resume.h"
#include "model/collection_file.h"

namespace {

bool HasGenreOption(const TCliOptions& Options) {
    return Options.AllGenres || !Options.Genres.isEmpty();
}

[[noreturn]] void Refuse(const QString& Message) { throw EUsageError(Message.toStdString()); }

QString Details(const TCollectionCounts& Counts) {
    return QStringLiteral("%1 of %2 shops have details")
        .arg(GroupedNumber(Counts.PagesRead), GroupedNumber(Counts.Shops));
}

}  // namespace

void CheckKeptCollectionOptions(const TCliOptions& Options) {
    if (Options.Resume && !Options.DatabaseFile) Refuse("--resume needs --database FILE");
    if (Options.Update && !Options.DatabaseFile) Refuse("--update needs --database FILE");
    if (Options.Resume && Options.Update) {
        Refuse(
            "--resume and --update do not go together: --resume continues an interrupted "
            "update as an update");
    }
    if (Options.Resume && HasGenreOption(Options)) {
        Refuse(
            "--resume takes no genre option: it continues with the genres the interrupted "
            "collection selected");
    }
    if (Options.Update && !HasGenreOption(Options)) {
        Refuse("--update needs the genres to collect: --genre NAME or --all-genres");
    }
    if ((Options.CsvNewFile || Options.XlsxNewFile) && !Options.Update && !Options.Resume) {
        Refuse("--csv-new and --xlsx-new need --update (or --resume of an update)");
    }
}

void CheckKeptCollectionFile(const TCliOptions& Options, const TCollectionProbe& Probe) {
    const QString file = *Options.DatabaseFile;
    if (Options.Resume && !Probe.Exists) {
        throw std::runtime_error(
            QStringLiteral("%1 does not exist: there is no collection to resume")
                .arg(file)
                .toStdString());
    }
    if (HasGenreOption(Options) && !Options.Update && Probe.Counts.Shops > 0) {
        Refuse(QStringLiteral("%1 already holds %2 shops; a new collection would throw them away.\n"
                              "Use --update to add the new shops, --resume to continue an "
                              "interrupted collection, or remove the file to start again.")
                   .arg(file, GroupedNumber(Probe.Counts.Shops)));
    }
}

QString KeptCollectionSummary(const TCliOptions& Options, const TCollectionProbe& Probe) {
    const QString file = *Options.DatabaseFile;
    if (!Probe.Exists) return QStringLiteral("new collection file %1").arg(file);
    if (Options.Resume) {
        if (!Probe.LastRun || Probe.LastRun->Phase == TRunPhase::Finished) {
            return QStringLiteral("the collection in %1 is finished: nothing to resume (%2)")
                .arg(file, Details(Probe.Counts));
        }
        const TCollectionRun& run = *Probe.LastRun;
        const QString what =
            run.Kind == TRunKind::Update ? QStringLiteral("update") : QStringLiteral("collection");
        QString where;
        if (run.Phase == TRunPhase::Listing && run.GenreIndex < int(run.Genres.size())) {
            where = QStringLiteral("listing genre %1 of %2 from page %3; ")
                        .arg(run.GenreIndex + 1)
                        .arg(run.Genres.size())
                        .arg(run.PageNumber);
        } else {
            where = QStringLiteral("reading information pages, %1 of %2 done; ")
                        .arg(GroupedNumber(run.DetailDone), GroupedNumber(run.DetailTotal));
        }
        return QStringLiteral("resuming the interrupted %1 in %2: %3%4")
            .arg(what, file, where, Details(Probe.Counts));
    }
    if (Options.Update) return QStringLiteral("updating %1: %2").arg(file, Details(Probe.Counts));
    return QStringLiteral("%1: %2").arg(file, Details(Probe.Counts));
}
