// The main window's menu bar: every action of the window under ファイル, 表示, ツール and
// ヘルプ, with its access key and its shortcut shown.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

#include "desktop/error_log.h"
#include "desktop/form_main.h"
#include "desktop/message_box.h"
#include "desktop/settings_dialog.h"
#include "settings/config.h"
#include "utility/app_options.h"

namespace {

QAction* NewMenuAction(QObject* Parent, const char* Name, const QString& Caption,
                       const QString& Hint, const QKeySequence& ShortCut = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QLatin1String(Name));
    action->setStatusTip(Hint);
    action->setShortcut(ShortCut);
    return action;
}

}  // namespace

void TFormMain::CreateMenus() {
    // The captions in menus carry the access letters of the tool bar's buttons, so one
    // action has one letter wherever it is shown.
    ActionGetDataAllShopGenre->setText(QStringLiteral("ジャンル情報を取得する(&X)"));
    ActionAllShopGenreSelectOk->setText(QStringLiteral("ショップ情報を取得する(&Z)"));
    ActionSaveToFile->setText(QStringLiteral("ファイルに保存する(&Y)..."));
    ActionEditCheckList->setText(QStringLiteral("チェックリストの編集(&V)..."));
    // The button shows only its image: the hint names the key that reaches it.
    ActionEditCheckList->setToolTip(QStringLiteral("チェックリストを編集します (Alt+V)"));
    // "キャンセル" keeps its caption: the button of the progress panel shows the same text.
    ActionFind->setText(QStringLiteral("ジャンルを検索(&F)..."));
    ActionAllShopGenreSelectAll->setText(QStringLiteral("すべてチェック(&A)"));
    ActionAllShopGenreSelectNon->setText(QStringLiteral("チェックを外す(&N)"));
    ActionHelp->setText(QStringLiteral("ヘルプ(&H)"));
    ActionHelpVersion->setText(QStringLiteral("バージョン情報(&A)..."));
    ActionOpenCollection->setText(QStringLiteral("収集ファイルを開く(&O)..."));
    ActionOpenServerCollection->setText(QStringLiteral("サーバー上の収集を開く(&R)..."));
    ActionNewCollection->setText(QStringLiteral("ファイルに保存しながら取得(&N)..."));
    ActionResumeCollection->setText(QStringLiteral("中断した取得を再開する(&C)"));
    ActionUpdateCollection->setText(QStringLiteral("新しいショップで更新する(&U)"));

    ActionSettings = NewMenuAction(this, "ActionSettings", QStringLiteral("設定(&E)..."),
                                   QStringLiteral("取得先のアドレスや待ち時間などを設定します"));
    ActionExit = NewMenuAction(this, "ActionExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("Vantrel を終了します"),
                               QKeySequence(Qt::CTRL | Qt::Key_Q));
    ActionErrorLog = NewMenuAction(this, "ActionErrorLog", QStringLiteral("エラー一覧(&E)..."),
                                   QStringLiteral("最後の取得のエラーと飛ばしたページを表示します"));
    ActionFitColumns = NewMenuAction(this, "ActionFitColumns", QStringLiteral("列幅を自動調整(&W)"),
                                     QStringLiteral("一覧の列幅を表示中のショップに合わせます"));
    FErrorCountLabel = new QLabel(this);
    FErrorCountLabel->setObjectName(QStringLiteral("ErrorCountLabel"));
    statusBar()->addPermanentWidget(FErrorCountLabel);
    ConnectActions({
        {ActionErrorLog, &TFormMain::ActionErrorLogExecute},
        {ActionFitColumns, &TFormMain::ActionFitColumnsExecute},
        {ActionSettings, &TFormMain::ActionSettingsExecute},
        {ActionExit, &TFormMain::ActionExitExecute},
    });
    addActions({ActionExit});

    // The file menu's collection entries come first (CreateFileMenu).
    MenuFile->addSeparator();
    MenuFile->addAction(ActionSaveToFile);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionSettings);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionExit);

    // Alt+V belongs to the check list's button, so the view menu takes D.
    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&D)"));
    view->setObjectName(QStringLiteral("MenuView"));
    view->addAction(ActionFind);
    view->addAction(ActionFocusFilter);
    view->addAction(ActionErrorLog);
    view->addAction(ActionFitColumns);
    view->addSeparator();
    view->addAction(ActionAllShopGenreSelectAll);
    view->addAction(ActionAllShopGenreSelectNon);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
    tools->setObjectName(QStringLiteral("MenuTools"));
    tools->addAction(ActionGetDataAllShopGenre);
    tools->addAction(ActionAllShopGenreSelectOk);
    tools->addAction(ActionCancel);
    tools->addSeparator();
    tools->addAction(ActionEditCheckList);
    tools->addAction(ActionSettings);

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    help->addAction(ActionHelp);
    help->addSeparator();
    help->addAction(ActionHelpVersion);
}

void TFormMain::ActionSettingsExecute() {
    // A running job keeps the values it started with: the action is off meanwhile.
    TConfig config;
    TSettingsDialog dialog(this, config);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        config.SaveSettings();
    } catch (const std::exception& error) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("設定の保存に失敗しました。\n") +
                              TMessageBox::MessageOf(error));
        return;
    }
    // The settings' roots; an open file goes on with its own.
    dialog.ApplyChanges(AppOptions());
    QString status = QStringLiteral("設定を保存しました。次の取得から使われます。");
    const auto& fileRoots = FOpen->StoredRoots();
    if (fileRoots && fileRoots->Root != ProcessRoots().Root) {
        status += QStringLiteral("開いている収集ファイルには、その取得元 %1 を使います。")
                      .arg(fileRoots->Root);
    }
    SetStatusBarText(status);
}

void TFormMain::ActionExitExecute() { close(); }

void TFormMain::ActionErrorLogExecute() {
    TErrorLogDialog dialog(this, FErrorLog.Entries());
    dialog.exec();
}

void TFormMain::AddToErrorLog(const QString& Entry) {
    FErrorLog.Add(Entry);
    ShowErrorCount();
}

void TFormMain::ShowErrorCount() {
    const int count = static_cast<int>(FErrorLog.Entries().size());
    FErrorCountLabel->setText(count > 0 ? QStringLiteral("エラー %1 件").arg(count) : QString());
}

void TFormMain::FinishErrorLog() {
    ShowErrorCount();
    if (FOpen->Kept() && !FErrorLog.SaveBeside(FOpen->Name())) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("エラー一覧を保存できませんでした。\n") +
                              TErrorLog::FileNameBeside(FOpen->Name()));
    }
}
