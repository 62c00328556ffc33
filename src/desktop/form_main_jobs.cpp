// The main window's job frame: starting a job, locking and unlocking the window around it,
// status and progress, cancel.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTimer>
#include <stdexcept>

#include "crawler/genre_list_job.h"
#include "crawler/http_client.h"
#include "crawler/http_error_text.h"
#include "crawler/shop_collection_job.h"
#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/progress_bar.h"
#include "desktop/shop_table_model.h"
#include "model/collection_rules.h"
#include "database/database_error.h"
#include "database/db_transaction.h"
#include "model/shop_database.h"

void TFormMain::ConnectJobThread() {
    connect(JobThread, &TJobThread::Begin, this, &TFormMain::JobThreadBegin);
    connect(JobThread, &TJobThread::Finish, this, &TFormMain::JobThreadFinish);
    connect(JobThread, &TJobThread::CancelExecute, this, &TFormMain::JobThreadCancelExecute);
    connect(JobThread, &TJobThread::StatusPosted, this, &TFormMain::UpdateStatusBar);
    connect(JobThread, &TJobThread::OutcomePosted, this, &TFormMain::JobThreadOutcome);
    connect(JobThread, &TJobThread::FailureLogged, this, &TFormMain::AddToErrorLog);
    connect(JobThread, &TJobThread::Exception, this, [this](std::exception_ptr Error) {
        // The job ends here: the text of the step it was on no longer holds.
        SetStatusBarText(QString());
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& error) {
            // Logged first: the list then holds it while the message box is open.
            AddToErrorLog(FailureText(error));
            TMessageBox::Show(this, QMessageBox::Critical, FailureText(error));
        } catch (...) {
            TMessageBox::ShowCurrentException(this);
        }
    });
    connect(JobThread, &TJobThread::ProgressMaxChanged, ProgressBar, &TProgressBar::SetMax);
    connect(JobThread, &TJobThread::ProgressPositionChanged, ProgressBar,
            &TProgressBar::SetPosition);
    connect(JobThread, &TJobThread::ProgressStepped, ProgressBar, &TProgressBar::StepIt);
    // The bar's text follows the same calls, after the bar has taken them.
    connect(JobThread, &TJobThread::StatusPosted, this, [this](const QString& Text) {
        FProgressText.Status(Text);
        ShowProgressText();
    });
    connect(JobThread, &TJobThread::ProgressMaxChanged, this, [this](int Max) {
        FProgressText.SetMax(Max, TProgressText::TClock::now());
        ShowProgressText();
    });
    connect(JobThread, &TJobThread::ProgressPositionChanged, this, [this](int Position) {
        FProgressText.SetPosition(Position);
        ShowProgressText();
    });
    connect(JobThread, &TJobThread::ProgressStepped, this, [this] {
        FProgressText.Step();
        ShowProgressText();
    });
}

void TFormMain::ShowProgressText() {
    const QString text = FProgressText.Text(TProgressText::TClock::now());
    ProgressBar->setFormat(text);
    ProgressBar->setTextVisible(!text.isEmpty());
}

namespace {

// The job stopped because the database file could not be written: which file, that what was
// committed before stays, and how to go on.
QString StorageFailureMessage(const QString& DatabaseFile, bool Kept, const QString& EngineText) {
    QString text = StorageFailureText(DatabaseFile);
    if (Kept) {
        text += QStringLiteral("それまでに取得した分はファイルに残っています。空きを作ってから"
                               "「中断した取得を再開する」で続けられます。");
    }
    return text + QLatin1Char('\n') + EngineText;
}

}  // namespace

void TFormMain::StartJob(const std::function<void(IJobHost& Host)>& Body) {
    if (JobThread->HasThread()) return;
    const bool kept = FOpen->Kept();
    const QString file = kept ? FOpen->Name() : DatabaseFileName();
    JobThread->Execute([this, Body, file, kept](IJobHost& Host) {
        try {
            Body(Host);
        } catch (const EStorageError& error) {
            // The disk's fault: what was committed stays, the unit that failed goes, so the
            // file claims no more than it holds and the run can be resumed.
            try {
                if (FDatabase->WorkTransaction.Active()) FDatabase->WorkTransaction.Rollback();
            } catch (const EDatabaseError&) {
            }
            throw std::runtime_error(
                StorageFailureMessage(file, kept, QString::fromUtf8(error.what())).toStdString());
        }
    });
}

void TFormMain::ActionGetDataAllShopGenreExecute() {
    if (!MayChangeCollection()) return;
    StartJob([this](IJobHost& Host) {
        CollectGenreList(Host, *FDatabase, *HttpClient, [this] { RefreshGenreList(); });
    });
}

void TFormMain::ActionAllShopGenreSelectOkExecute() {
    if (JobThread->HasThread()) return;
    // What the place refuses is said first, what the file holds once genres are ticked.
    if (!MayDo(TCollectionAction::Collect, {TRefusalReason::StoredShops}) || !GenresTicked())
        return;
    if (!MayDo(TCollectionAction::Collect)) return;
    if (!MayDiscardShops(QStringLiteral("ショップ情報を取得し直す"))) return;
    if (!FOpen->Kept()) FUnsavedShops = true;
    // The job gets the ticks as they are now; ticking while it runs changes the next job.
    StartJob([this, genres = CheckedGenres()](IJobHost& Host) {
        CollectAllShops(Host, *FDatabase, *HttpClient, genres);
    });
}

bool TFormMain::GenresTicked() {
    if (!CheckedGenres().empty()) return true;
    // A run over no genre would end at once and look like a finished collection.
    const QString text = QStringLiteral("ジャンルを選択してください。");
    SetStatusBarText(text);
    TMessageBox::Show(this, QMessageBox::Information, text);
    return false;
}

void TFormMain::EnableCollectionActions(bool Enabled) {
    ActionGetDataAllShopGenre->setEnabled(Enabled);
    ActionAllShopGenreSelectOk->setEnabled(Enabled);
    ActionEditCheckList->setEnabled(Enabled);
    ActionSettings->setEnabled(Enabled);
    // Once the job has ended, UpdateFileActions says which of these the collection allows.
    if (Enabled) return;
    for (QAction* action : {ActionOpenCollection, ActionOpenServerCollection, ActionNewCollection,
                            ActionResumeCollection, ActionUpdateCollection}) {
        action->setEnabled(false);
    }
}

void TFormMain::JobThreadBegin() {
    if (FOpenJob) {
        OpenJobBegin();
        return;
    }
    EnableCollectionActions(false);
    UpdateSaveAction();
    ActionCancel->setEnabled(true);
    ProgressBar->SetPosition(0);
    ProgressBar->SetMax(0);
    FProgressText.Start(TProgressText::TClock::now());
    FErrorLog.Clear();
    FErrorCountLabel->clear();
    ShowProgressText();
    PanelStatus->show();
    // The grid and the lists stay in use: the grid reads what the job commits through its
    // own connection, at a calm pace.
    FRefreshShopCount = FTotalCounts.Shops;
    FGridRefresh->start();
    UpdateGridHint();
}

void TFormMain::JobThreadFinish() {
    if (FOpenJob) {
        OpenJobFinish();
        return;
    }
    // Whatever the job wrote stays, also after an exception; a failing commit is shown and
    // the window still comes back.
    RunGuarded(this, [this] {
        if (FDatabase->WorkTransaction.Active()) FDatabase->WorkTransaction.Commit();
    });
    EnableCollectionActions(true);
    UpdateSaveAction();
    ActionCancel->setEnabled(false);
    PanelStatus->hide();
    FGridRefresh->stop();
    FTotalsStale = true;
    RunGuarded(this, [this] { FinishErrorLog(); });
    RunGuarded(this, [this] { MarkLastUpdateShops(); });
    RunGuarded(this, [this] {
        if (DataSourceShops->View().ShowsShops())
            RefreshShops();
        else
            ShowShops();
    });
    UpdateFileActions();
    if (FCloseWhenFinished) QTimer::singleShot(0, this, &QWidget::close);
}

QString TFormMain::OutcomeStatus(const TCollectionOutcome& Outcome) {
    // The counts follow the sentence that says how the run ended.
    const QString ending = Outcome.Finished ? QStringLiteral("取得処理を終了しました。")
                                            : QStringLiteral("取得処理を中断しました。");
    return ending + QStringLiteral(
               "保存したショップ %1 件（情報ページを読めたショップ %2 件）、"
               "情報ページを読めなかったショップ %3 件、情報ページがないショップ %4 件、"
               "飛ばした一覧ページ %5 件")
        .arg(Outcome.ShopsStored)
        .arg(Outcome.ShopsWithDetails)
        .arg(Outcome.ShopsUnreadable())
        .arg(Outcome.ShopsWithoutPage)
        .arg(Outcome.ListingPagesSkipped);
}

void TFormMain::JobThreadOutcome(const TCollectionOutcome& Outcome) {
    SetStatusBarText(OutcomeStatus(Outcome));
    DataSourceShops->SetUnreadableShops(
        QSet<qint32>(Outcome.UnreadableShopIds.begin(), Outcome.UnreadableShopIds.end()));
}

void TFormMain::ActionCancelExecute() { JobThread->Cancel(); }

void TFormMain::JobThreadCancelExecute() {
    JobThread->Terminate();
    SetStatusBarText(QStringLiteral("キャンセルされました。"));
}

void TFormMain::UpdateStatusBar(const QString& Text) {
    SetStatusBarText(Text);
    statusBar()->repaint();
    // The job thread waits meanwhile; this keeps the window alive and lets the cancel button
    // be pressed between two status texts.
    QApplication::processEvents();
}
