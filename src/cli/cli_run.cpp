#include "cli/cli_run.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "cli/cli_options.h"
#include "cli/csv_target.h"
#include "cli/export_loss.h"
#include "cli/kept_collection.h"
#include "cli/refresh_run.h"
#include "cli/server_login_prompt.h"
#include "cli/signal_watcher.h"
#include "cli/terminal_host.h"
#include "crawler/genre_list.h"
#include "crawler/genre_list_job.h"
#include "crawler/http_client.h"
#include "crawler/page_text.h"
#include "crawler/shop_collection_job.h"
#include "crawler/thread_sleeper.h"
#include "model/collection_file.h"
#include "model/collection_state.h"
#include "model/collector_lock.h"
#include "database/database_address.h"
#include "database/database_error.h"
#include "database/server_login.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"
#include "model/viewer_grant.h"
#include "settings/config.h"
#include "utility/app_options.h"
#include "utility/process_signals.h"
#include "utility/replacing_file.h"
#include "utility/run_database_file.h"
#include "utility/string_utils.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
// The collection ran to its end, but some shops' pages could not be read.
constexpr int ExitIncomplete = 3;

void PrintError(const QString& Text) {
    std::fprintf(stderr, "vantrel-cli: %s\n", Text.toUtf8().constData());
}

// Settings file first, then the command line on top of it. The CSV's encoding is settled
// here too, so that a bad CsvEncoding in the settings file stops the run before it collects.
void ApplyOptions(TCliOptions& Options) {
    TAppOptions& app = AppOptions();
    TConfig config(Options.SettingsFile.value_or(QString()));
    const bool csv = Options.CsvFile || Options.CsvNewFile || Options.CsvChangesFile;
    if (csv && !Options.CsvFormat) Options.CsvFormat = config.CsvFormat();
    if (csv) Options.Export = config.ExportSettings();
    Options.Export.WithGone = Options.WithGone;
    config.ApplyMarketplaceRoots(app);
    config.ApplyMaxWait(app);
    config.ApplyPauses(app);
    if (Options.RootUrl) {
        app.MarketplaceRootUrl = *Options.RootUrl;
        // A root given alone brings the image root of the same server along.
        if (config.MarketplaceImageRootUrl.isEmpty()) {
            app.MarketplaceImageRootUrl = *Options.RootUrl + QStringLiteral("image/");
        }
    }
    if (Options.ImageRootUrl) app.MarketplaceImageRootUrl = *Options.ImageRootUrl;
    if (Options.PauseMs) app.PauseMs = *Options.PauseMs;
    if (Options.RetryWaitMs) app.RetryWaitMs = *Options.RetryWaitMs;
    if (Options.MaxWaitMs) app.MaxWaitMs = *Options.MaxWaitMs;
}

// The summary's counts of what a collection left.
QString OutcomeSummary(const TCollectionOutcome& Outcome) {
    return QStringLiteral(
               ", %1 whose information page was read, %2 whose page could not be read, %3 whose page does not "
               "exist, %4 listing pages skipped")
        .arg(Outcome.ShopsWithDetails)
        .arg(Outcome.ShopsUnreadable())
        .arg(Outcome.ShopsWithoutPage)
        .arg(Outcome.ListingPagesSkipped);
}

void PrintGenres(const TAllShopPageParser::TGenreDynArray& Genres) {
    for (const auto& genre : Genres) {
        std::printf("%d\t%s\t%s\n", genre.Id, genre.GenreName.toUtf8().constData(),
                    genre.Url.toUtf8().constData());
    }
    std::fflush(stdout);
}

// A name asked for names a genre as the list shows it, and also in the page's raw form
// ("本&amp;雑誌", as earlier versions listed it and scripts may still pass); a genre list
// that an older kept file stored raw is matched both ways too.
bool NamesGenre(const QString& Asked, const QString& GenreName) {
    return Asked == GenreName || TPageText::Value(Asked) == TPageText::Value(GenreName);
}

// Every list entry whose name was asked for, in list order; throws EUsageError naming the
// names that the list does not hold.
TAllShopPageParser::TGenreDynArray SelectGenres(const TAllShopPageParser::TGenreDynArray& Genres,
                                                const TCliOptions& Options) {
    if (Options.AllGenres) return Genres;
    auto asked = [&Options](const QString& GenreName) {
        return std::any_of(Options.Genres.begin(), Options.Genres.end(),
                           [&](const QString& name) { return NamesGenre(name, GenreName); });
    };
    QStringList unknown;
    for (const auto& name : Options.Genres) {
        if (std::none_of(Genres.begin(), Genres.end(),
                         [&](const auto& genre) { return NamesGenre(name, genre.GenreName); }))
            unknown << name;
    }
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const auto& genre : Genres) names << QStringLiteral("  ") + genre.GenreName;
        throw EUsageError(
            QStringLiteral("no genre named %1; the genres are:\n%2")
                .arg(unknown.join(QStringLiteral(", ")), names.join(QLatin1Char('\n')))
                .toStdString());
    }
    TAllShopPageParser::TGenreDynArray selected;
    for (const auto& genre : Genres) {
        if (asked(genre.GenreName)) selected.push_back(genre);
    }
    return selected;
}

TTerminalHost::TMode HostMode(const TCliOptions& Options) {
    if (Options.Quiet) return TTerminalHost::TMode::Quiet;
    return isatty(STDERR_FILENO) ? TTerminalHost::TMode::ProgressBar : TTerminalHost::TMode::Lines;
}

class TCollection {
  public:
    explicit TCollection(const TCliOptions& Options)
        : FOptions(Options), FHost(HostMode(Options), FSleeper) {}

    int Run() {
        // Before anything else: a signal that came while the program started cancels at once.
        TSignalWatcher watcher([this](int Signal) { Cancel(Signal); },
                               [](int Signal) { EndAtOnce(Signal); });
        const bool collect = FOptions.AllGenres || !FOptions.Genres.isEmpty();
        // The information pages' half-width mapping is built on the other core while the
        // database is set up, rather than when the first page is read. The engine's environment
        // is set first: that thread reads the environment the engine's set-up writes.
        TDbConnection::PrepareEngine();
        std::jthread prepare;
        if (collect || FOptions.Resume) prepare = std::jthread(&TStringUtils::PrepareHalfWidth);
        TShopDatabase data;
        TOpenCollection open(data);
        std::unique_ptr<TKeptCollectionFile> kept;
        if (FOptions.DatabaseFile) {
            // Checked before anything is changed: a run the rules refuse leaves the kept file
            // exactly as it was.
            kept = std::make_unique<TKeptCollectionFile>(FOptions, open);
            Say(KeptCollectionSummary(FOptions, kept->Probe()));
        } else {
            FTempFile = CreateRunDatabaseFile();
            open.OpenRunDatabase(FTempFile->GetFileName());
        }
        const QString databaseFile =
            FOptions.DatabaseFile ? *FOptions.DatabaseFile : FTempFile->GetFileName();
        try {
            Collect(data, kept.get());
            if (data.WorkTransaction.Active()) data.WorkTransaction.Commit();
        } catch (const EStorageError& error) {
            // What was committed stays; the rest of the failed unit must not be.
            try {
                if (data.WorkTransaction.Active()) data.WorkTransaction.Rollback();
            } catch (const EDatabaseError&) {
            }
            const QString engine = QString::fromUtf8(error.what());
            // The lock's own message says what happened and how to go on.
            if (dynamic_cast<const ECollectorLockLost*>(&error))
                throw std::runtime_error(error.what());
            throw std::runtime_error(
                (dynamic_cast<const EServerUnreachable*>(&error)
                     ? ServerLostMessage(databaseFile, engine)
                     : StorageFailureMessage(FOptions, databaseFile, engine))
                    .toStdString());
        }
        FHost.Finish();
        Report(data, FRun);
        open.Close();
        const int signal = FEndingSignal.load();
        if (signal != 0) return ProcessSignals::ExitStatus(signal);
        const auto& outcome = FHost.Outcome();
        const bool unread = outcome && outcome->ShopsUnreadable() > 0;
        return outcome && outcome->Finished && (unread || FRefreshUnreadable > 0) ? ExitIncomplete
                                                                                  : ExitDone;
    }

    // The run's work: the genre list, then the collection, resume or update. FRun becomes
    // the collection run whose new shops the --csv-new and --xlsx-new files get.
    void Collect(TShopDatabase& Data, TKeptCollectionFile* Kept) {
        const bool collect = FOptions.AllGenres || !FOptions.Genres.isEmpty();
        THttpClient client;
        TAllShopPageParser::TGenreDynArray genres;
        TAllShopPageParser::TGenreDynArray selected;
        if (FOptions.ListGenres || collect) {
            // An unknown genre is refused before the list is committed: the file keeps its own.
            CollectGenreList(FHost, Data, client, {}, [&] {
                genres = LoadGenres(Data.WorkQuery);
                if (collect) selected = SelectGenres(genres, FOptions);
            });
        }
        if (Kept) Kept->Ready();
        if (FOptions.ListGenres) {
            FHost.Finish();
            PrintGenres(genres);
        }
        const QString settings = FOptions.SettingsFile.value_or(QString());
        if (FOptions.Resume) {
            FRun = ResumeCollection(FHost, Data, client, settings);
            // A finished collection: its last run is still the one whose new shops count.
            if (FRun == 0 && Kept && Kept->Probe().LastRun) FRun = Kept->Probe().LastRun->Id;
        } else if (collect) {
            if (FOptions.ResumeFirst && Kept &&
                UpdateWouldStrandCollection(Kept->Probe().LastRun)) {
                ResumeCollection(FHost, Data, client, settings);
                if (FHost.Terminated()) return;  // cancelled: the update is not started
            }
            if (FOptions.Refresh) {
                if (FOptions.RefreshOwnGenres) selected = CollectionGenres(Data, selected);
                FRun = RefreshAllShops(FHost, Data, client, selected,
                                       FOptions.RefreshLimit.value_or(-1), settings);
                return;
            }
            FRun = FOptions.Update ? UpdateAllShops(FHost, Data, client, selected, settings)
                                   : CollectAllShops(FHost, Data, client, selected, settings);
        }
    }

    // The one way a run is stopped from outside, whichever ending signal it was (Ctrl+C,
    // SIGTERM, SIGHUP): the job's cancel, as the desktop's cancel button does. The job finishes
    // its current page or shop (each one is committed when done), the check list is applied and
    // the CSV written; Run then returns 128 + Signal. Called on the signal watcher's thread.
    void Cancel(int Signal) {
        FEndingSignal.store(Signal);
        FHost.Cancel();
        FSleeper.Cancel();
        if (!FOptions.Quiet) {
            const char* hint = Signal == SIGINT ? "(もう一度 Ctrl+C で即時終了)" : "";
            std::fprintf(stderr, "\nキャンセルされました。%s\n", hint);
        }
    }

    // A second signal: ends now, without unwinding. What the job committed is in the database
    // file already; the temporary database of this run is removed.
    [[noreturn]] static void EndAtOnce(int Signal) {
        RemoveLiveRunDatabaseFiles();
        // An export being written leaves the earlier file as it was, and no part of its own.
        RemoveLiveReplacingFiles();
        _exit(ProcessSignals::ExitStatus(Signal));
    }

  private:
    void Say(const QString& Line) const {
        if (!FOptions.Quiet) std::fprintf(stderr, "%s\n", Line.toUtf8().constData());
    }

    // Run: the collection run whose new shops the --csv-new and --xlsx-new files get.
    void Report(TShopDatabase& Data, qint32 Run) {
        const int shops = TShopRepository::Count(Data.WorkQuery);
        QString line = QStringLiteral("%1 shops stored").arg(shops);
        if (FHost.Outcome()) line += OutcomeSummary(*FHost.Outcome());
        // Every file asked for is tried, even after one failed: the collection lives only
        // in the temporary database, and the other file may still save it.
        QStringList failures;
        // Without a run (nothing was ever collected) there are no new shops: -1 matches none,
        // where 0 would mean every shop.
        const qint32 newShops = Run > 0 ? Run : -1;
        // The addresses are those of the marketplace the collection comes from.
        TExportSettings settings = FOptions.Export;
        settings.Root = Data.Roots().Root;
        auto save = [&](const std::optional<QString>& File, TExportFormat Format,
                        const QString& What, qint32 StoredByRun = 0) {
            if (!File) return;
            try {
                const TExportReport report = TShopRepository::SaveToFile(
                    Data.WorkQuery, *File, Format, 1000, StoredByRun, settings);
                line += QStringLiteral("; %1 written to %2").arg(What, *File);
                // The file is what was asked for; what it could not hold is said, not failed.
                if (report.LostCells > 0) PrintError(ExportLossText(*File, report));
            } catch (const std::exception& e) {
                failures << QStringLiteral("%1: %2").arg(*File, QString::fromUtf8(e.what()));
            }
        };
        save(FOptions.CsvFile, FOptions.CsvFormat.value_or(TExportFormat::CsvAnsi),
             QStringLiteral("CSV"));
        save(FOptions.XlsxFile, TExportFormat::Workbook, QStringLiteral("workbook"));
        if (FOptions.CsvNewFile || FOptions.XlsxNewFile) {
            const int added = TCollectionState::ShopsStoredBy(Data.WorkQuery, newShops);
            save(FOptions.CsvNewFile, FOptions.CsvFormat.value_or(TExportFormat::CsvAnsi),
                 QStringLiteral("%1 new shops as CSV").arg(added), newShops);
            save(FOptions.XlsxNewFile, TExportFormat::Workbook,
                 QStringLiteral("%1 new shops as a workbook").arg(added), newShops);
        }
        // The changes of this run, or of every run since a day.
        const qint32 changesOf = FOptions.ChangesSince ? 0 : newShops;
        const QDate since = FOptions.ChangesSince.value_or(QDate());
        auto saveChanges = [&](const std::optional<QString>& File, TExportFormat Format) {
            if (!File) return;
            try {
                const TExportReport report = TShopRepository::SaveChangesToFile(
                    Data.WorkQuery, *File, Format, changesOf, since, settings);
                line += QStringLiteral("; changes written to %1").arg(*File);
                if (report.LostCells > 0) PrintError(ExportLossText(*File, report));
            } catch (const std::exception& e) {
                failures << QStringLiteral("%1: %2").arg(*File, QString::fromUtf8(e.what()));
            }
        };
        saveChanges(FOptions.CsvChangesFile, FOptions.CsvFormat.value_or(TExportFormat::CsvAnsi));
        saveChanges(FOptions.XlsxChangesFile, TExportFormat::Workbook);
        Say(line);
        if (IsRefreshRun(Data, Run)) {
            TDBUtils::EnsureTransaction(Data.WorkTransaction);
            const TRefreshCounts counts = TRefreshState::Counts(Data.WorkQuery, Run);
            Data.WorkTransaction.Commit();
            FRefreshUnreadable = counts.Unreadable;
            Say(RefreshSummary(counts));
        }
        if (!failures.isEmpty())
            throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
    }

    // The run was a refresh (also one resumed now).
    static bool IsRefreshRun(TShopDatabase& Data, qint32 Run) {
        if (Run <= 0) return false;
        TDBUtils::EnsureTransaction(Data.WorkTransaction);
        const std::optional<TCollectionRun> last = TCollectionState::LastRun(Data.WorkQuery);
        Data.WorkTransaction.Commit();
        return last && last->Id == Run && last->Kind == TRunKind::Refresh;
    }

    const TCliOptions& FOptions;
    TThreadSleeper FSleeper;
    TTerminalHost FHost;
    std::shared_ptr<ITempFile> FTempFile;
    qint32 FRun = 0;
    // The refresh's known shops whose page could not be read (exit status 3).
    int FRefreshUnreadable = 0;
    // The ending signal that cancelled the run; 0 while none came.
    std::atomic<int> FEndingSignal{0};
};

bool HasAction(const TCliOptions& Options) {
    return Options.ListGenres || Options.AllGenres || !Options.Genres.isEmpty() ||
           Options.CsvFile || Options.XlsxFile || Options.Resume || Options.GrantViewer ||
           Options.Refresh || Options.CsvChangesFile || Options.XlsxChangesFile;
}

// --grant-viewer: an action of its own, on a collection on a server only.
int GrantViewerRun(const TCliOptions& Options) {
    if (!Options.DatabaseFile || !IsServerAddress(*Options.DatabaseFile))
        throw EUsageError("--grant-viewer needs --database with a collection on a server");
    if (Options.ListGenres || Options.AllGenres || !Options.Genres.isEmpty() || Options.Resume ||
        Options.Update || Options.CsvFile || Options.XlsxFile || Options.CsvNewFile ||
        Options.XlsxNewFile)
        throw EUsageError("--grant-viewer goes with --database alone");
    if (!IsViewerUserName(*Options.GrantViewer)) {
        throw EUsageError(QStringLiteral("--grant-viewer needs a user name, not \"%1\"")
                              .arg(*Options.GrantViewer)
                              .toStdString());
    }
    SetServerLogin(AskServerLogin(*Options.DatabaseFile));
    GrantViewer(*Options.DatabaseFile, *Options.GrantViewer);
    if (!Options.Quiet) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("%1 が %2 を閲覧できるようにしました（読むことと自分のチェック"
                                    "リストだけで、書き込みはできません）。")
                         .arg(Options.GrantViewer->toUpper(), *Options.DatabaseFile)
                         .toUtf8()
                         .constData());
    }
    return ExitDone;
}

}  // namespace

int RunCli(const QStringList& Arguments) {
    ProcessSignals::BlockEndingSignals();
    // Past a file-size limit a write then fails, and is reported like a full disk, instead
    // of the signal ending the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    TCliOptions options;
    try {
        options = ParseCliOptions(Arguments);
        if (options.Help) {
            std::fputs(CliUsageText().toUtf8().constData(), stdout);
            return ExitDone;
        }
        if (options.Version) {
            std::printf("vantrel-cli %s\n", VANTREL_VERSION);
            return ExitDone;
        }
        if (!HasAction(options)) {
            throw EUsageError(
                "nothing to do: give --list-genres, --genre, --all-genres, --csv, --xlsx, "
                "--resume, --refresh, --csv-changes or --grant-viewer");
        }
        if (options.GrantViewer) return GrantViewerRun(options);
        PrepareRefreshOptions(options);
        CheckKeptCollectionOptions(options);
        ApplyOptions(options);
        if (options.DatabaseFile && IsServerAddress(*options.DatabaseFile))
            SetServerLogin(AskServerLogin(*options.DatabaseFile));
        if (options.CsvFile) CheckCsvTarget(*options.CsvFile);
        if (options.XlsxFile) CheckCsvTarget(*options.XlsxFile);
        if (options.CsvNewFile) CheckCsvTarget(*options.CsvNewFile);
        if (options.XlsxNewFile) CheckCsvTarget(*options.XlsxNewFile);
        if (options.CsvChangesFile) CheckCsvTarget(*options.CsvChangesFile);
        if (options.XlsxChangesFile) CheckCsvTarget(*options.XlsxChangesFile);
        return TCollection(options).Run();
    } catch (const ELoginCancelled& e) {
        return ProcessSignals::ExitStatus(e.Signal());
    } catch (const EUsageError& e) {
        PrintError(QString::fromUtf8(e.what()));
        std::fputs("Try 'vantrel-cli --help'.\n", stderr);
        return ExitUsage;
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
        return ExitFailure;
    }
}
