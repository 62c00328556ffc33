/*
 * Checks what the command line asks of a kept collection file, and opens that file once the checks
 * pass. CheckKeptCollectionOptions judges the options by themselves; the TKeptCollectionFile
 * constructor then looks at the file, checks the options against what it holds, settles the
 * marketplace roots and opens it. Ready comes later and publishes a new file or stores the roots
 * of a new collection. Bad option combinations throw EUsageError, other refusals
 * std::runtime_error. Several steps depend on ReadsOnly, so a change to it alters how the file is
 * opened as well as what is refused.
 */
#include "cli/kept_collection.h"

#include <stdexcept>

#include "cli/cli_options.h"
#include "crawler/collection_resume.h"
#include "model/db_utils.h"
#include "model/shop_database.h"

namespace {

bool HasGenreOption(const TCliOptions& Options) {
    return Options.AllGenres || !Options.Genres.isEmpty();
}

[[noreturn]] void Refuse(const QString& Message) { throw EUsageError(Message.toStdString()); }

bool ChangesFile(const TCliOptions& Options) { return !ReadsOnly(Options); }

// A resume or update goes on with the marketplace the file was collected from; an explicit
// root of another one is a mistake.
void CheckRoots(const TCliOptions& Options, const TCollectionProbe& Probe) {
    // A collection without stored roots has nothing to compare, and a run that neither resumes nor
    // updates may name its own roots.
    if (!Probe.Roots || !(Options.Resume || Options.Update)) return;
    const QString file = *Options.DatabaseFile;
    if (Options.RootUrl && *Options.RootUrl != Probe.Roots->Root) {
        Refuse(QStringLiteral("%1 は %2 から取得した収集ファイルです。--root %3 では再開・更新"
                              "できません（--root を省くと %2 を使います）。")
                   .arg(file, Probe.Roots->Root, *Options.RootUrl));
    }
    if (Options.ImageRootUrl && *Options.ImageRootUrl != Probe.Roots->ImageRoot) {
        Refuse(QStringLiteral("%1 の画像ルートは %2 です。--image-root %3 では再開・更新"
                              "できません（--image-root を省くと %2 を使います）。")
                   .arg(file, Probe.Roots->ImageRoot, *Options.ImageRootUrl));
    }
}

// The change the options ask of the file.
TCollectionAction ChangeAsked(const TCliOptions& Options) {
    // CheckKeptCollectionOptions refuses the two options together, so the order of these tests
    // decides nothing. Without either, a run that changes the file is a new collection.
    if (Options.Resume) return TCollectionAction::Resume;
    return Options.Update ? TCollectionAction::Update : TCollectionAction::Collect;
}

// A refusal of the open collection's rules, with the way to go on in options.
void RefuseChange(const TCliOptions& Options, const TRefusal& Refusal) {
    // The exception type tells a usage error from a failure. Only Interrupted with --resume-first
    // returns, and CheckKeptCollectionFile then still compares the roots.
    switch (Refusal.Reason) {
        case TRefusalReason::NothingToResume:
            // Stopped before its genres were chosen: there is nothing to go on with, and the
            // file takes a new collection as it is.
            throw std::runtime_error(
                (Refusal.Text + QStringLiteral("--genre NAME か --all-genres でこのファイル"
                                               "に取得できます。"))
                    .toStdString());
        case TRefusalReason::ReadOnly:
            throw std::runtime_error(
                (Refusal.Text + QStringLiteral("書き出しとジャンル一覧はそのままできます。"))
                    .toStdString());
        case TRefusalReason::Interrupted:
            // --resume-first finishes the interrupted collection before the update.
            if (Options.ResumeFirst) return;
            Refuse(Refusal.Text +
                   QStringLiteral("\n先に --resume で取得を終えてから更新してください。"));
        case TRefusalReason::StoredShops:
            Refuse(Refusal.Text +
                   QStringLiteral("\n新しいショップを加えるには --update を、中断した取得を続ける"
                                  "には --resume を使ってください。最初から取得し直すには、"
                                  "ファイルを削除してください。"));
        default:
            throw std::runtime_error(Refusal.Text.toStdString());
    }
}

QString Details(const TCollectionCounts& Counts) {
    return QStringLiteral("ショップ %1 件中 %2 件の情報を取得済みです。")
        .arg(GroupedNumber(Counts.Shops), GroupedNumber(Counts.PagesRead));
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
    if (Options.ResumeFirst && !Options.Update) Refuse("--resume-first goes with --update");
    if (Options.Update && !HasGenreOption(Options)) {
        Refuse("--update needs the genres to collect: --genre NAME or --all-genres");
    }
    // A resume is let through because the options alone cannot tell whether the interrupted run
    // was an update.
    if ((Options.CsvNewFile || Options.XlsxNewFile) && !Options.Update && !Options.Resume) {
        Refuse("--csv-new and --xlsx-new need --update (or --resume of an update)");
    }
    if (!Options.DatabaseFile) return;
    for (const auto& target :
         {Options.CsvFile, Options.XlsxFile, Options.CsvNewFile, Options.XlsxNewFile}) {
        if (target && SameFile(*target, *Options.DatabaseFile)) {
            Refuse(QStringLiteral("%1 は収集ファイル %2 そのものです。書き出すと収集ファイルが"
                                  "失われます。書き出し先には別のファイルを指定してください。")
                       .arg(*target, *Options.DatabaseFile));
        }
    }
}

void CheckKeptCollectionFile(const TCliOptions& Options, const TCollectionLook& Look) {
    // DatabaseFile must be set: it is dereferenced here without a test, as in
    // KeptCollectionSummary.
    const QString file = *Options.DatabaseFile;
    const TCollectionProbe& Probe = Look.Probe;
    // ReadsOnly is false for a resume, so the next test would let a missing file through; a resume
    // needs this one.
    if (Options.Resume && !Probe.Exists) {
        throw std::runtime_error(
            QStringLiteral("%1 がありません。再開する取得はありません。").arg(file).toStdString());
    }
    if (!Probe.Exists && ReadsOnly(Options)) {
        // A mistyped name must not leave an empty collection behind, here or on a server.
        throw std::runtime_error(
            QStringLiteral("%1 はありません。書き出しとジャンル一覧は既存の収集ファイルから行い、"
                           "新しいファイルは作りません。名前を確かめてください。新しく取得するには "
                           "--genre NAME か --all-genres を指定してください。")
                .arg(file)
                .toStdString());
    }
    if (ChangesFile(Options)) {
        if (const auto refusal = CollectionRefusal(Look.Facts(), ChangeAsked(Options)))
            RefuseChange(Options, *refusal);
    }
    CheckRoots(Options, Probe);
}

QString KeptCollectionSummary(const TCliOptions& Options, const TCollectionProbe& Probe) {
    const QString file = *Options.DatabaseFile;
    if (!Probe.Exists) return QStringLiteral("新しい収集ファイル %1 を作ります。").arg(file);
    if (Options.Resume) {
        if (!Probe.LastRun || Probe.LastRun->Phase == TRunPhase::Finished) {
            return QStringLiteral("%1 の取得は終わっています。再開するものはありません。%2")
                .arg(file, Details(Probe.Counts));
        }
        const TCollectionRun& run = *Probe.LastRun;
        const QString what = run.Kind == TRunKind::Refresh ? QStringLiteral("確認")
                             : run.Kind == TRunKind::Update ? QStringLiteral("更新")
                                                            : QStringLiteral("取得");
        QString where;
        // GenreIndex counts from 0 and is shown from 1: index 2 of 5 genres gives 3 / 5, while
        // PageNumber is shown as it is. An index at or past the end, or a phase other than
        // Listing, gets the wording for the information pages instead.
        if (run.Phase == TRunPhase::Listing && run.GenreIndex < int(run.Genres.size())) {
            where = QStringLiteral("ジャンル %1 / %2 の一覧の %3 ページから続けます。")
                        .arg(run.GenreIndex + 1)
                        .arg(run.Genres.size())
                        .arg(run.PageNumber);
        } else {
            where = QStringLiteral("情報ページの読み込み（%1 / %2 件済み）から続けます。")
                        .arg(GroupedNumber(run.DetailDone), GroupedNumber(run.DetailTotal));
        }
        // The values go in with one arg call, so a percent sign and digit inside the file name is
        // not taken for a placeholder.
        return QStringLiteral("%1 の中断した%2を再開します。%3%4")
            .arg(file, what, where, Details(Probe.Counts));
    }
    // Has to come before the plain update below, which would also match and leave the resumed part
    // unmentioned.
    if (Options.Update && Options.ResumeFirst && UpdateWouldStrandCollection(Probe.LastRun)) {
        return QStringLiteral("%1 の中断した取得を先に再開してから、更新します。%2")
            .arg(file, Details(Probe.Counts));
    }
    if (Options.Update) {
        return QStringLiteral("%1 を更新します。%2").arg(file, Details(Probe.Counts));
    }
    return QStringLiteral("%1 を開きました。%2").arg(file, Details(Probe.Counts));
}

// An update that passed CheckKeptCollectionOptions has a genre option, and PrepareRefreshOptions
// gives a refresh one, so neither counts as reading.
bool ReadsOnly(const TCliOptions& Options) { return !HasGenreOption(Options) && !Options.Resume; }

TMarketplaceRoots KeptCollectionRoots(const TCliOptions& Options, const TCollectionProbe& Probe,
                                      const TMarketplaceRoots& Own) {
    TMarketplaceRoots roots = Own;
    // A genre option without --update means a new collection, which keeps Own in full, whatever
    // roots the file holds.
    const bool ownRoots = HasGenreOption(Options) && !Options.Update;
    if (Probe.Roots && !ownRoots) {
        if (!Options.RootUrl) roots.Root = Probe.Roots->Root;
        // An explicit root without an image root keeps the image root of Own, so that the file's
        // is not paired with another marketplace. With only --image-root given, the root still
        // comes from the file.
        if (!Options.ImageRootUrl && !Options.RootUrl) roots.ImageRoot = Probe.Roots->ImageRoot;
    }
    return roots;
}

// ReadsOnly decides whether the look is for reading or for a change, and Open is not called unless
// the check passes. Options and Open are kept by reference and must outlive this object.
TKeptCollectionFile::TKeptCollectionFile(const TCliOptions& Options, TOpenCollection& Open)
    : FOptions(Options),
      FOpen(Open),
      FLook(TOpenCollection::Look(*Options.DatabaseFile, ReadsOnly(Options)
                                                             ? TCollectionUse::Read
                                                             : TCollectionUse::Change)) {
    CheckKeptCollectionFile(Options, FLook);
    const TMarketplaceRoots roots = KeptCollectionRoots(Options, FLook.Probe, ProcessRoots());
    Open.Open(FLook, roots);
    FLook.Probe.Copy.reset();  // the open collection keeps it while it needs it
    Open.UseRoots(roots);
}

void TKeptCollectionFile::Ready() {
    if (!FLook.Probe.Exists) {
        FOpen.Publish();
        return;
    }
    // An update or a resume keeps the roots already stored; only a new collection in an existing
    // file replaces them.
    if (HasGenreOption(FOptions) && !FOptions.Update) {
        TShopDatabase& data = FOpen.Database();
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        TCollectionState::SaveRoots(data.WorkQuery, FOpen.Roots());
        data.WorkTransaction.Commit();
    }
}

QString StorageFailureMessage(const TCliOptions& Options, const QString& DatabaseFile,
                              const QString& EngineText) {
    QString text = StorageFailureText(DatabaseFile);
    // The advice to resume is given only for a file the user named, since --resume needs
    // --database.
    if (Options.DatabaseFile) {
        text += QStringLiteral(
            "それまでに取得した分はファイルに残っています。空きを作ってから "
            "--resume で続けられます。");
    }
    return text + QLatin1Char('\n') + EngineText;
}

QString ServerLostMessage(const QString& Address, const QString& EngineText) {
    return QStringLiteral("%1 のサーバーとの接続が切れました。取得はここで止めました。それまでに"
                          "取得した分はサーバーに残っています。サーバーが戻ったら --resume で"
                          "続けられます。\n%2")
        .arg(Address, EngineText);
}
