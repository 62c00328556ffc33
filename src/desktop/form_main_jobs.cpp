// The main window's job frame: starting a job, locking and unlocking the window around it,
// status and progress, cancel.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTimer>

#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/progress_bar.h"
#include "desktop/shop_table_model.h"
#include "crawler/genre_list_job.h"
#include "crawler/shop_collection_job.h"
#include "model/shop_database.h"

void TFormMain::ConnectJobThread() {
    connect(JvThread1, &TJvThread::Begin, this, &TFormMain::JvThread1Begin);
    connect(JvThread1, &TJvThread::Finish, this, &TFormMain::JvThread1Finish);
    connect(JvThread1, &TJvThread::CancelExecute, this, &TFormMain::JvThread1CancelExecute);
    connect(JvThread1, &TJvThread::StatusPosted, this, &TFormMain::UpdateStatusBar);
    connect(JvThread1, &TJvThread::Exception, this, [this](std::exception_ptr Error) {
        try {
            std::rethrow_exception(Error);
        } catch (...) {
            TMessageBox::ShowCurrentException(this);
        }
    });
    connect(JvThread1, &TJvThread::ProgressMaxChanged, ProgressBar1, &TProgressBar::SetMax);
    connect(JvThread1, &TJvThread::ProgressPositionChanged, ProgressBar1,
            &TProgressBar::SetPosition);
    connect(JvThread1, &TJvThread::ProgressStepped, ProgressBar1, &TProgressBar::StepIt);
}

void TFormMain::StartJob(const std::function<void(IJobHost& Host)>& Body) {
    if (JvThread1->HasThread()) return;
    JvThread1->Execute(Body);
}

void TFormMain::ActionGetDataAllShopGenreExecute() {
    StartJob([this](IJobHost& Host) {
        JvThreadExecuteGetDataAllShopGenre(Host, *FDataModule, *IdHTTP1,
                                           [this] { RefreshGenreList(); });
    });
}

void TFormMain::ActionAllShopGenreSelectOkExecute() {
    if (JvThread1->HasThread()) return;
    // The ticks cannot change while the job runs (the list is disabled), so reading them
    // here is reading them at the job's start.
    StartJob([this, genres = CheckedGenres()](IJobHost& Host) {
        JvThreadExecuteGetDataAllShop(Host, *FDataModule, *IdHTTP1, genres);
    });
}

void TFormMain::JvThread1Begin() {
    ActionGetDataAllShopGenre->setEnabled(false);
    ActionAllShopGenreSelectOk->setEnabled(false);
    ActionEditCheckList->setEnabled(false);
    ActionSaveToFile->setEnabled(false);
    ActionCancel->setEnabled(true);
    ProgressBar1->SetPosition(0);
    ProgressBar1->SetMax(0);
    PanelStatus->show();
    CheckListBoxGenre->setEnabled(false);
    // From here on the job thread alone uses the database.
    CloseShops();
}

void TFormMain::JvThread1Finish() {
    // Whatever the job wrote stays, also after an exception; a failing commit is shown and
    // the window still comes back.
    RunGuarded(this, [this] {
        if (FDataModule->FDTransaction1.Active()) FDataModule->FDTransaction1.Commit();
    });
    ActionGetDataAllShopGenre->setEnabled(true);
    ActionAllShopGenreSelectOk->setEnabled(true);
    ActionEditCheckList->setEnabled(true);
    ActionSaveToFile->setEnabled(true);
    ActionCancel->setEnabled(false);
    PanelStatus->hide();
    CheckListBoxGenre->setEnabled(true);
    RunGuarded(this, [this] { CheckListBoxGenreClick(); });
    if (FCloseWhenFinished) QTimer::singleShot(0, this, &QWidget::close);
}

void TFormMain::ActionCancelExecute() { JvThread1->Cancel(); }

void TFormMain::JvThread1CancelExecute() {
    JvThread1->Terminate();
    SetStatusBarText(QStringLiteral("キャンセルされました。"));
}

void TFormMain::UpdateStatusBar(const QString& Text) {
    SetStatusBarText(Text);
    statusBar()->repaint();
    // The job thread waits meanwhile; this keeps the window alive and lets the cancel button
    // be pressed between two status texts.
    QApplication::processEvents();
}

void TFormMain::CloseShops() {
    if (FDataModule) FDataModule->FDQueryShops.Close();
    DataSourceShops->DataSetChanged();
}
