// Opening a collection on the job thread: the copy, the checks and the upgrade of a large
// collection take long, and the window stays in use meanwhile. The start and the end are the
// open's own: the error list, its log beside the file and the grid's follow-up belong to the
// jobs that collect, and are left alone.
#include <QAction>
#include <QTimer>
#include <optional>
#include <utility>

#include "desktop/form_main.h"
#include "desktop/form_main_open_job.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/progress_bar.h"
#include "model/shop_database.h"

namespace {

void ShowFailure(QWidget* Parent, const std::exception_ptr& Failure) {
    try {
        std::rethrow_exception(Failure);
    } catch (const ECollectionFileError& error) {
        TMessageBox::Show(Parent, QMessageBox::Warning, TMessageBox::MessageOf(error));
    } catch (...) {
        TMessageBox::ShowCurrentException(Parent);
    }
}

}  // namespace

bool TFormMain::RunOpenJob(const std::shared_ptr<TOpenJob>& Job) {
    if (JobThread->HasThread()) return false;
    FOpenJob = Job;
    JobThread->Execute([this, Job](IJobHost& Host) {
        Host.ShowStatus(QStringLiteral("%1 を開いています…").arg(Job->Shown));
        std::optional<TCollectionLook> look;
        try {
            // Checked on a copy first: a file that is refused stays exactly as it was, and the
            // window keeps the database it has.
            look = TOpenCollection::Look(Job->Name, Job->Use);
        } catch (...) {
            Job->Failure = std::current_exception();
            return;
        }
        if (FOpenJobStep) FOpenJobStep(Host);
        // Nothing of the window has changed yet; the look's copy goes with it.
        if (Host.Terminated() && !Job->LetGo) {
            Job->Cancelled = true;
            return;
        }
        Job->Counts = look->Probe.Counts;
        Host.Synchronize([this] {
            DetachGrid();
            LeaveServerCollection();
            // The follow-up of a server collection shown until now ends with it.
            FGridRefresh->stop();
        });
        Job->Attached = true;
        try {
            // An older file's upgrade shows how far it is and stops at 中止; the file is then
            // as it was, and the window goes on with an empty temporary database.
            const TWorkProgress progress{
                [&Host](long long Done, long long Total) {
                    Host.SetProgressMax(int(Total));
                    Host.SetProgressPosition(int(Done));
                },
                [&Host] { return Host.Terminated(); }};
            FOpen->Open(std::move(*look), Job->Roots, progress);
            if (Job->Use == TCollectionUse::Change) FOpen->Publish();
            Job->Opened = true;
        } catch (...) {
            Job->Failure = std::current_exception();
        }
    });
    // The loop turns meanwhile: the grid, the cancel and a closing signal are served.
    JobThread->WaitFor();
    return Job->Attached;
}

void TFormMain::OpenJobBegin() {
    EnableCollectionActions(false);
    // A save would read the grid that the open lets go of.
    ActionSaveToFile->setEnabled(false);
    ActionCancel->setEnabled(true);
    ProgressBar->SetPosition(0);
    ProgressBar->SetMax(0);
    FProgressText.Start(TProgressText::TClock::now());
    ShowProgressText();
    PanelStatus->show();
}

void TFormMain::OpenJobFinish() {
    const std::shared_ptr<TOpenJob> job = std::exchange(FOpenJob, nullptr);
    EnableCollectionActions(true);
    ActionCancel->setEnabled(false);
    PanelStatus->hide();
    if (job->Failure) {
        SetStatusBarText(QString());
        ShowFailure(this, job->Failure);
    }
    if (job->Attached) {
        if (job->Opened) {
            FUnsavedShops = false;
        } else {
            // Back to a temporary database, empty: the one before was closed already.
            RunGuarded(this, [this] { ReturnToTemporaryDatabase(); });
        }
        RunGuarded(this, [this] { ShowOpenedDatabase(); });
    } else if (job->LetGo && !FDatabase->Connection.Connected()) {
        // The window had let go of its own file: it goes on with an empty temporary database.
        RunGuarded(this, [this] {
            ReturnToTemporaryDatabase();
            ShowOpenedDatabase();
        });
    }
    UpdateSaveAction();
    UpdateFileActions();
    if (FCloseWhenFinished) QTimer::singleShot(0, this, &QWidget::close);
}
