// The main window's view of a collection on a Firebird server.
#include <QSettings>
#include <QTimer>

#include "crawler/collection_resume.h"
#include "database/server_login.h"
#include "desktop/form_main.h"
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
    TCollectionProbe probe;
    try {
        probe = ProbeCollectionFile(Address);
        if (!probe.Exists) {
            throw ECollectionFileError(
                QStringLiteral("%1 はサーバー上にありません。収集はコマンドラインの vantrel-cli "
                               "で作ってください。")
                    .arg(Address)
                    .toStdString());
        }
    } catch (const ECollectionFileError& error) {
        TMessageBox::Show(this, QMessageBox::Warning, TMessageBox::MessageOf(error));
        return false;
    }
    DetachGrid();
    CloseDatabase();
    RestoreOwnRoots();  // the settings' roots, not those of a file open before
    try {
        // Only read: the collector's lock stays free for the program that collects.
        OpenCollectionCopy(*FDatabase, probe, Address);
        FCollectionFile = Address;
        FServerViewer = true;
        // Its shops' addresses (the grid, the exports) are built on the marketplace it was
        // collected from, not on the settings' one.
        UseCollectionRoots();
        FUnsavedShops = false;
        FMarks = TViewerCheckList::Available(FDatabase->WorkQuery) ? TCheckMarks::ViewersOwn
                                                                   : TCheckMarks::Stored;
    } catch (const ECollectionFileError& error) {
        TMessageBox::Show(this, QMessageBox::Warning, TMessageBox::MessageOf(error));
        ReturnToTemporaryDatabase();
    }
    ShowOpenedDatabase();
    if (!FServerViewer) return false;
    UpdateSaveAction();
    // What another program commits there shows at the grid's calm rate.
    FGridRefresh->start();
    const TCollectionCounts counts = probe.Counts;
    SetStatusBarText(
        QStringLiteral("%1 を開きました。ショップ %2 件中 %3 件の情報を取得済みです。ほかの"
                       "プログラムが取得中なら、その分も %4 秒ごとに表示します。")
            .arg(Address, GroupedNumber(counts.Shops), GroupedNumber(counts.PagesRead))
            .arg(GridRefreshMs / 1000) +
        (FMarks == TCheckMarks::Stored ? StoredMarksText() : QString()));
    return true;
}

QString TFormMain::StoredMarksText() {
    return QStringLiteral(
        "この収集には各自のチェックリストの印を置く場所がまだないため、印は取得した"
        "プログラムのものです。vantrel-cli で一度取得か更新をすると、各自の"
        "チェックリストの印になります。");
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
    if (FMarks == TCheckMarks::Stored) {
        // The collection has nowhere to keep a viewer's list: its marks stay the collector's.
        SetStatusBarText(QStringLiteral("チェックリストを保存しました。") + StoredMarksText());
        return;
    }
    if (GridAttached()) TViewerCheckList::Fill(FGridSource->CountsQuery, OwnCheckList());
    RefreshShops();
    SetStatusBarText(
        QStringLiteral("チェックリストを保存しました。印はこのウィンドウだけのもの"
                       "で、サーバー上の収集には書き込みません。"));
}

void TFormMain::LeaveServerCollection() {
    if (!FServerViewer) return;
    FServerViewer = false;
    FMarks = TCheckMarks::Stored;
    if (!JobThread || !JobThread->HasThread()) FGridRefresh->stop();
}
