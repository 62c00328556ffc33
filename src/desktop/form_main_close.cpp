// Closing the main window: the shops of the temporary database are asked about before they
// are lost, and a running job is stopped only once the user has chosen to close.
#include <QCloseEvent>
#include <QTimer>

#include "desktop/find_dialog.h"
#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "model/shop_database.h"
#include "model/shop_grid_query.h"
#include "model/shop_grid_source.h"

void TFormMain::closeEvent(QCloseEvent* Event) {
    if (JobThread->HasThread()) {
        // The shop database must outlive the job: the window closes once it has ended.
        Event->ignore();
        if (!FCloseWhenFinished) RunGuarded(this, [this] { CloseDuringJob(); });
        return;
    }
    bool mayClose = false;
    RunGuarded(this, [&] {
        const std::optional<TDiscardAnswer> answered = std::exchange(FCloseAnswer, std::nullopt);
        if (answered == TDiscardAnswer::Discard) {
            mayClose = true;
        } else if (answered == TDiscardAnswer::Save) {
            ActionSaveToFileExecute();
            // A save dialog that was cancelled, or a save that failed, keeps the window.
            mayClose = !FUnsavedShops;
        } else {
            mayClose = MayDiscardShops(QStringLiteral("ウィンドウを閉じる"));
        }
    });
    FCloseWhenFinished = false;
    if (!mayClose) {
        Event->ignore();
        return;
    }
    FindDialogGenre->close();
    SaveWindowState();
    DetachGrid();
    FDatabase->Connection.Close();
    Event->accept();
}

int TFormMain::UnsavedShopCountDuringJob() {
    // An open runs only after the user agreed to give up the shops of the temporary database,
    // and it may be changing which collection is open.
    if (FOpenJob) return 0;
    if (!FUnsavedShops || FOpen->Kept() || !GridAttached()) return 0;
    return TShopGridQuery::StoredShops(FGridSource->CountsQuery);
}

void TFormMain::CloseDuringJob() {
    // Asked before the job is touched: a collection into the temporary database cannot be
    // resumed, so stopping it is part of what the user agrees to. A kept file can be resumed
    // and is not asked about.
    if (const int shops = UnsavedShopCountDuringJob(); shops > 0) {
        const TDiscardAnswer answer =
            TDiscardQuestion::Ask(this, shops, QStringLiteral("取得を中止してウィンドウを閉じる"));
        if (answer == TDiscardAnswer::Cancel) return;
        FCloseAnswer = answer;
    } else {
        // Nothing to lose yet: what the job stores while it winds up is not asked about.
        FCloseAnswer = TDiscardAnswer::Discard;
    }
    FCloseWhenFinished = true;
    if (JobThread->HasThread()) {
        JobThread->Cancel();
    } else {
        // The job ended while the question was open: nothing else will close the window.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}
