// The main window's view of a collection on a Firebird server.
#include <QSettings>
#include <QTimer>

#include "crawler/collection_resume.h"
#include "database/server_login.h"
#include "desktop/form_main.h"
#include "desktop/form_main_open_job.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/server_open_dialog.h"
#include "model/collection_file.h"
#include "model/collection_state.h"
#include "model/shop_database.h"
#include "model/shop_grid_source.h"
#include "model/viewer_check_list.h"
#include "settings/config.h"

namespace {

const QString AddressKey = QStringLiteral("Server/Address");
const QString UserKey = QStringLiteral("Server/User");

}  // namespace

void TFormMain::ActionOpenServerCollectionExecute() {
    if (JobThread->HasThread()) return;
    AskAndOpenServerCollection(QString());
}

void TFormMain::OpenStartServerCollection(const QString& Address) {
    const TServerLogin login = ServerLoginFromEnvironment();
    if (login.User.isEmpty() || login.Password.isEmpty()) {
        AskAndOpenServerCollection(Address);
        return;
    }
    SetServerLogin(login);
    OpenServerCollection(Address);
}

void TFormMain::AskAndOpenServerCollection(const QString& Address) {
    TServerOpenDialog dialog(this);
    {
        const QSettings settings(WindowStateFileName(), QSettings::IniFormat);
        dialog.SetAddress(Address.isEmpty() ? settings.value(AddressKey).toString() : Address);
        dialog.SetUser(settings.value(UserKey).toString());
    }
    if (dialog.exec() != QDialog::Accepted) return;
    if (!MayDiscardShops(QStringLiteral("サーバー上の収集を開く"))) return;
    {
        // The address and the user name are remembered; the password never is.
        QSettings settings(WindowStateFileName(), QSettings::IniFormat);
        settings.setValue(AddressKey, dialog.Address());
        settings.setValue(UserKey, dialog.User());
    }
    SetServerLogin({dialog.User(), dialog.Password()});
    OpenServerCollection(dialog.Address());
}

bool TFormMain::OpenServerCollection(const QString& Address) {
    if (JobThread->HasThread()) return false;
    // Only read: the collector's lock stays free for the program that collects. Its shops'
    // addresses (the grid, the exports) are built on the marketplace it was collected from,
    // not on the settings' one.
    auto job = std::make_shared<TOpenJob>();
    job->Name = Address;
    job->Use = TCollectionUse::View;
    job->Shown = Address;
    job->Roots = ProcessRoots();
    if (!RunOpenJob(job)) return false;
    const TCollectionCounts counts = job->Counts;
    if (!ShowsServerCollection()) return false;
    UpdateSaveAction();
    // What another program commits there shows at the grid's calm rate.
    FGridRefresh->start();
    const auto storedMarks = FOpen->Refusal(TCollectionAction::EditMarks);
    SetStatusBarText(
        QStringLiteral("%1 を開きました。ショップ %2 件中 %3 件の情報を取得済みです。ほかの"
                       "プログラムが取得中なら、その分も %4 秒ごとに表示します。")
            .arg(Address, GroupedNumber(counts.Shops), GroupedNumber(counts.PagesRead))
            .arg(GridRefreshMs / 1000) +
        (storedMarks ? storedMarks->Text : QString()));
    return true;
}

QStringList TFormMain::OwnCheckList() {
    try {
        return TConfig().CheckList;
    } catch (const std::exception& error) {
        TMessageBox::Show(
            this, QMessageBox::Warning,
            QStringLiteral("チェックリストを読めないため、印を付けずに表示します。\n") +
                TMessageBox::MessageOf(error));
        return {};
    }
}

void TFormMain::ApplyOwnCheckList() {
    if (const auto refusal = FOpen->Refusal(TCollectionAction::EditMarks)) {
        // The collection has nowhere to keep a viewer's list: its marks stay the collector's.
        SetStatusBarText(QStringLiteral("チェックリストを保存しました。") + refusal->Text);
        return;
    }
    if (GridAttached()) TViewerCheckList::Fill(FGridSource->CountsQuery, OwnCheckList());
    RefreshShops();
    SetStatusBarText(
        QStringLiteral("チェックリストを保存しました。印はこのウィンドウだけのもの"
                       "で、サーバー上の収集には書き込みません。"));
}

void TFormMain::LeaveServerCollection() {
    // The follow-up of a server collection ends; a job's own refresh goes on.
    if (!JobThread || !JobThread->HasThread()) FGridRefresh->stop();
}
