// The main window's file menu: kept collections. A kept collection lives in a file of the
// user's choosing instead of the temporary database, keeps what each page and shop stored,
// and can be continued after an interruption or updated with the shops that are new.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <optional>

#include "crawler/collection_resume.h"
#include "crawler/genre_list.h"
#include "crawler/shop_collection_job.h"
#include "desktop/file_dialog_exec.h"
#include "desktop/form_main.h"
#include "desktop/form_main_open_job.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/shop_table_model.h"
#include "model/collection_file.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"
#include "utility/temp_file.h"

namespace {

// The object name is a fixed Latin-1 identifier that stays apart from the Japanese caption, so
// code can find the action whatever its caption says. The same hint serves the status bar and the
// tooltip. Parent owns the action and deletes it.
QAction* NewFileAction(QObject* Parent, const char* Name, const QString& Caption,
                       const QString& Hint) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QLatin1String(Name));
    action->setStatusTip(Hint);
    action->setToolTip(Hint);
    return action;
}

}  // namespace

// Works in a fixed order: the five actions are created, then connected, then placed in the menu.
// UpdateFileActions() comes last because it dereferences all five action pointers.
void TFormMain::CreateFileMenu() {
    ActionOpenCollection =
        NewFileAction(this, "ActionOpenCollection", QStringLiteral("収集ファイルを開く..."),
                      QStringLiteral("保存しておいた収集ファイルを開きます"));
    ActionOpenCollection->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionOpenServerCollection = NewFileAction(
        this, "ActionOpenServerCollection", QStringLiteral("サーバー上の収集を開く..."),
        QStringLiteral("Firebird サーバー上の収集を開いて表示します（取得中の収集も見られます）"));
    ActionNewCollection = NewFileAction(
        this, "ActionNewCollection", QStringLiteral("ファイルに保存しながら取得..."),
        QStringLiteral("新しい収集ファイルを作り、チェックしたジャンルのショップ情報を取得します"));
    ActionResumeCollection =
        NewFileAction(this, "ActionResumeCollection", QStringLiteral("中断した取得を再開する"),
                      QStringLiteral("収集ファイルの中断した取得を、止まったところから続けます"));
    ActionUpdateCollection = NewFileAction(
        this, "ActionUpdateCollection", QStringLiteral("新しいショップで更新する"),
        QStringLiteral("チェックしたジャンルの新しいショップだけを収集ファイルに加えます"));
    ConnectActions({
        {ActionOpenCollection, &TFormMain::ActionOpenCollectionExecute},
        {ActionOpenServerCollection, &TFormMain::ActionOpenServerCollectionExecute},
        {ActionNewCollection, &TFormMain::ActionNewCollectionExecute},
        {ActionResumeCollection, &TFormMain::ActionResumeCollectionExecute},
        {ActionUpdateCollection, &TFormMain::ActionUpdateCollectionExecute},
    });
    // The window holds the action as well as the menu, so Ctrl+O does not depend on the menu
    // alone.
    addAction(ActionOpenCollection);

    MenuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    MenuFile->addAction(ActionOpenCollection);
    MenuFile->addAction(ActionOpenServerCollection);
    MenuFile->addAction(ActionNewCollection);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionResumeCollection);
    MenuFile->addAction(ActionUpdateCollection);
    UpdateFileActions();
}

// Each condition narrows the one before: no job, then a grid attached, then a kept file that is
// not a server collection, then a run to resume. While a job runs all five actions are off. With
// the temporary database idle and shown, the two open actions and the new one are on, while resume
// and update are off.
void TFormMain::UpdateFileActions() {
    // A null JobThread counts as idle.
    const bool idle = !JobThread || !JobThread->HasThread();
    const bool ready = idle && GridAttached();
    const bool kept = ready && FOpen->Kept() && !ShowsServerCollection();
    bool resumable = false;
    // Only a kept collection is asked. The flag stays false unless Resumable() returns, so a
    // failed read cannot switch the resume action on.
    if (kept) RunGuarded(this, [&] { resumable = FOpen->Resumable(); });
    ActionOpenCollection->setEnabled(idle);
    ActionOpenServerCollection->setEnabled(idle);
    ActionNewCollection->setEnabled(ready);
    ActionResumeCollection->setEnabled(resumable);
    ActionUpdateCollection->setEnabled(kept);
}

// Returns the chosen path, or an empty string when the dialog is cancelled. Callers must test for
// empty before using it. New selects between naming a file to create and picking one that exists.
QString TFormMain::ChooseCollectionFile(bool New) {
    if (!CollectionDialog) {
        CollectionDialog = new QFileDialog(this);
        CollectionDialog->setObjectName(QStringLiteral("CollectionDialog"));
        CollectionDialog->setNameFilters(
            {QStringLiteral("収集ファイル(*.vcol)"), QStringLiteral("すべてのファイル(*)")});
        // A name typed without an extension gets this one: "shops" becomes "shops.vcol".
        CollectionDialog->setDefaultSuffix(QStringLiteral("vcol"));
        CollectionDialog->setSizeGripEnabled(true);
    }
    // The dialog is kept between calls and shared by both uses, so everything that depends on New
    // is set again each time. Otherwise an open after a save would still show the save mode.
    CollectionDialog->setAcceptMode(New ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An existing file is asked about by ActionNewCollectionExecute, in words of this program.
    CollectionDialog->setOption(QFileDialog::DontConfirmOverwrite, New);
    CollectionDialog->setFileMode(New ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    CollectionDialog->setWindowTitle(New ? QStringLiteral("新しい収集ファイル")
                                         : QStringLiteral("収集ファイルを開く"));
    if (ExecFileDialog(*CollectionDialog) != QDialog::Accepted) return {};
    const QStringList files = CollectionDialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Asks nothing. Clearing FUnsavedShops makes UnsavedShopCount() return 0, so the question about
// unsaved shops must be settled before this is called.
void TFormMain::ReturnToTemporaryDatabase() {
    LeaveServerCollection();
    FUnsavedShops = false;
    FOpen->OpenRunDatabase(TempFile->GetFileName());
}

// Returns true when FOpen has no refusal for the action, or when its reason is listed in Ignored;
// no message is shown then. Otherwise it returns false, mostly after telling the user why and
// which command to use instead. Callers need no message of their own.
bool TFormMain::MayDo(TCollectionAction Action, std::initializer_list<TRefusalReason> Ignored) {
    const std::optional<TRefusal> refusal = FOpen->Refusal(Action);
    if (!refusal) return true;
    for (const TRefusalReason reason : Ignored) {
        if (refusal->Reason == reason) return true;
    }
    switch (refusal->Reason) {
        case TRefusalReason::ReadOnly:
            TMessageBox::Show(
                this, QMessageBox::Warning,
                refusal->Text + QStringLiteral("表示と「ファイルに保存する」はそのままできます。"));
            break;
        case TRefusalReason::Interrupted:
            TMessageBox::Show(this, QMessageBox::Information,
                              refusal->Text +
                                  QStringLiteral("\n先に「中断した取得を再開する」で取得を終えて"
                                                 "から更新してください。"));
            break;
        case TRefusalReason::StoredShops:
            TMessageBox::Show(
                this, QMessageBox::Information,
                refusal->Text +
                    QStringLiteral("\n新しいショップを加えるには「新しいショップで更新する」を、"
                                   "中断した取得を続けるには「中断した取得を再開する」を使って"
                                   "ください。最初から取得し直すには、新しい収集ファイルを作って"
                                   "ください。"));
            break;
        case TRefusalReason::NotKept:
        case TRefusalReason::NothingToResume:
            // The menu offers neither then: nothing to say.
            break;
        // A reason without a case of its own is shown with the refusal's text alone, so a newly
        // added reason is still reported.
        default:
            TMessageBox::Show(this, QMessageBox::Information, refusal->Text);
            break;
    }
    return false;
}

// Asks as for a collection run, except that shops already stored do not stand in the way. Any
// other refusal still gives false.
bool TFormMain::MayChangeCollection() {
    return MayDo(TCollectionAction::Collect, {TRefusalReason::StoredShops});
}

// The grid is attached first because UpdateFileActions() tests GridAttached(); called earlier, it
// would leave the actions that need a grid disabled.
void TFormMain::ShowOpenedDatabase() {
    AttachGrid();
    DataSourceShops->SetUnreadableShops({});  // they were another database's
    RefreshGenreList();
    MarkLastUpdateShops();
    UpdateWindowTitle();
    UpdateFileActions();
}

// Returns true only when a kept collection is open at the end. It does not ask about unsaved
// shops: callers run MayDiscardShops() first.
bool TFormMain::OpenCollection(const QString& FileName) {
    if (JobThread->HasThread()) return false;
    auto job = std::make_shared<TOpenJob>();
    job->Name = QFileInfo(FileName).absoluteFilePath();
    job->Use = TCollectionUse::Change;
    job->Shown = QFileInfo(FileName).fileName();
    // A new file is made with the roots of the settings, not those of the file open before.
    job->Roots = ProcessRoots();
    // The name was made absolute above, so a relative FileName can still match the open file.
    if (job->Name == FOpen->Name()) {
        // Opening the file that is open: it is read again, so this window must let go of it
        // first (the engine's lock would count it as another program's).
        DetachGrid();
        // The grid reads through its own connection, so it is detached before the collection is
        // closed. LetGo records for the job that this has been done.
        FOpen->Close();
        job->LetGo = true;
    }
    if (!RunOpenJob(job)) return false;
    if (!FOpen->Kept()) return false;
    // An update or a resume goes on with the genres of the file's last run.
    if (const auto run = FOpen->LastRun()) {
        // A file without a run skips this block, and no ticks are set from it.
        QStringList names;
        for (const TRunGenre& genre : run->Genres) names << genre.Name;
        TickGenres(names);
    }
    // The file's shops can be saved at once, without a job first.
    UpdateSaveAction();
    SetStatusBarText(OpenedStatus());
    return true;
}

// For 500 shops of which 300 have their pages read, the counts read "ショップ 500 件中 300 件". A further
// sentence follows only when the file's stored root differs from the one in the settings.
QString TFormMain::OpenedStatus() {
    const TCollectionCounts counts = FOpen->Counts();
    const QString name = QFileInfo(FOpen->Name()).fileName();
    // Each part has its placeholders filled before the parts are joined, so a file name that
    // contains "%1" cannot swallow one of the counts.
    QString status =
        (CollectionReadOnly() ? QStringLiteral("%1 を読み取り専用で開きました。")
                              : QStringLiteral("%1 を開きました。"))
            .arg(name) +
        QStringLiteral("ショップ %1 件中 %2 件の情報を取得済みです。")
            .arg(GroupedNumber(counts.Shops), GroupedNumber(counts.PagesRead));
    const QString own = ProcessRoots().Root;
    if (FOpen->StoredRoots() && FOpen->StoredRoots()->Root != own) {
        status += QStringLiteral("このファイルの取得元 %1 を使います（設定は %2）。")
                      .arg(FOpen->StoredRoots()->Root, own);
    }
    return status;
}

// The set drops repeated ids, so the count is of distinct shops: ids 5, 7, 7 give 2. An empty list
// is passed on too and sets the count to 0.
void TFormMain::MarkLastUpdateShops() {
    QSet<qint32> marked;
    for (qint32 id : FOpen->LastUpdateShopIds()) marked.insert(id);
    FLastUpdateShops = static_cast<int>(marked.size());
    DataSourceShops->SetMarkedShops(marked);
}

// Gives the count kept by the last MarkLastUpdateShops(), without reading the database.
int TFormMain::LastUpdateShopCount() const { return FLastUpdateShops; }

void TFormMain::ActionOpenCollectionExecute() {
    if (JobThread->HasThread()) return;
    const QString file = ChooseCollectionFile(false);
    // The file is chosen first, so cancelling the dialog never raises the question about unsaved
    // shops.
    if (file.isEmpty() || !MayDiscardShops(QStringLiteral("収集ファイルを開く"))) return;
    OpenCollection(file);
}

// Only decides; removing or opening the file is left to the caller. A file in use ends in Cancel
// before it is probed.
TFormMain::TExistingFileChoice TFormMain::AskAboutExistingFile(const QString& File) {
    if (CollectionFileInUse(File)) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("%1 は別のプログラムが使用中です。そのプログラムを終了して"
                                         "から、もう一度実行してください。")
                              .arg(File));
        return TExistingFileChoice::Cancel;
    }
    std::optional<TCollectionProbe> probe;
    try {
        probe = ProbeCollectionFile(File);
    } catch (const ECollectionFileError&) {
        // Not a collection (or not one this program can read): only replacing it is offered.
    }
    if (!probe) {
        return TMessageBox::Ask(this,
                                QStringLiteral("%1 は既にあります。置き換えますか？").arg(File),
                                {QStringLiteral("置き換える"), QStringLiteral("キャンセル")}) == 0
                   ? TExistingFileChoice::Replace
                   : TExistingFileChoice::Cancel;
    }
    const int answer = TMessageBox::Ask(
        this,
        QStringLiteral("%1 は収集ファイルで、ショップ %2 件（情報を取得済み %3 件）が保存されて"
                       "います。\n置き換えると、これらのショップはすべて失われます。"
                       "このファイルを開くこともできます。")
            .arg(File, GroupedNumber(probe->Counts.Shops), GroupedNumber(probe->Counts.PagesRead)),
        {QStringLiteral("開く"), QStringLiteral("置き換える"), QStringLiteral("キャンセル")});
    // The answer is the button's position in the list above: 0 opens, 1 replaces. Every other
    // value cancels, so the order of the captions must match these tests.
    if (answer == 0) return TExistingFileChoice::Open;
    return answer == 1 ? TExistingFileChoice::Replace : TExistingFileChoice::Cancel;
}

void TFormMain::ActionNewCollectionExecute() {
    if (JobThread->HasThread()) return;
    const QString file = ChooseCollectionFile(true);
    if (file.isEmpty() || !MayDiscardShops(QStringLiteral("新しい収集ファイルに切り替える"))) return;
    // Checked before the existing file is handled, so the collection this window has open is never
    // offered for replacement or removed.
    if (QFileInfo(file).absoluteFilePath() == FOpen->Name()) {
        TMessageBox::Show(
            this, QMessageBox::Warning,
            QStringLiteral("%1 は開いている収集ファイルです。別の名前を指定してください。")
                .arg(file));
        return;
    }
    if (QFileInfo::exists(file)) {
        switch (AskAboutExistingFile(file)) {
            case TExistingFileChoice::Cancel:
                return;
            case TExistingFileChoice::Open:
                // The unsaved shops were asked about before the file was looked at.
                OpenCollection(file);
                return;
            case TExistingFileChoice::Replace:
                break;
        }
        // Confirmed: the old file gives way to the new collection.
        if (!QFile::remove(file)) {
            TMessageBox::Show(this, QMessageBox::Warning,
                              QStringLiteral("%1 を置き換えられません。").arg(file));
            return;
        }
    }
    // The genre list and its ticks carry over into the new file.
    const TAllShopPageParser::TGenreDynArray genres = FGenres;
    // Both lists are copied before the open, because FGenres and the list box are window state
    // that changes with the collection.
    const TAllShopPageParser::TGenreDynArray ticked = CheckedGenres();
    if (!OpenCollection(file)) return;
    TDBUtils::EnsureTransaction(FDatabase->WorkTransaction);
    SaveGenres(FDatabase->WorkQuery, genres);
    FDatabase->WorkTransaction.Commit();
    RefreshGenreList();
    // Ticks are carried over by genre name, since the list has been rebuilt. A name no longer in
    // the list is passed over.
    for (int index = 0; index < CheckListBoxGenre->count(); ++index) {
        for (const auto& genre : ticked) {
            if (genre.GenreName == CheckListBoxGenre->item(index)->text())
                CheckListBoxGenre->item(index)->setCheckState(Qt::Checked);
        }
    }
    // With no genre ticked, the new file simply stays open without a run being started.
    if (!ticked.empty()) ActionAllShopGenreSelectOkExecute();
}

void TFormMain::ActionResumeCollectionExecute() {
    if (JobThread->HasThread() || !FOpen->Kept()) return;
    // A file without a run says so at the end of the job, as one whose run has finished.
    if (!MayDo(TCollectionAction::Resume, {TRefusalReason::NothingToResume})) return;
    // The lambda is the job's body, so it reports through Host instead of touching the window. A
    // result of 0 means there was nothing to resume.
    StartJob([this](IJobHost& Host) {
        if (ResumeCollection(Host, *FDatabase, *HttpClient) == 0) {
            Host.ShowStatus(QStringLiteral("再開する取得はありません。"));
        }
    });
}

void TFormMain::ActionUpdateCollectionExecute() {
    if (JobThread->HasThread() || !FOpen->Kept()) return;
    // No reason is ignored here: an interrupted run, for example, must be resumed and finished
    // before an update. The ticks are checked only after the collection itself allows the update.
    if (!MayDo(TCollectionAction::Update) || !GenresTicked()) return;
    // The ticked genres are captured by value when the job starts, so ticks changed while it runs
    // do not affect it.
    StartJob([this, genres = CheckedGenres()](IJobHost& Host) {
        UpdateAllShops(Host, *FDatabase, *HttpClient, genres);
    });
}
