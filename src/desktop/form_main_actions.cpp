// The main window's dialog actions: save, check list, about box and help.
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "settings/check_list.h"
#include "settings/config.h"
#include "desktop/cursor_hour_glass.h"
#include "desktop/form_about_box.h"
#include "desktop/form_check_list.h"
#include "desktop/form_main.h"
#include "desktop/message_box.h"
#include "desktop/open_web_site.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"

namespace {

QFileDialog* NewSaveDialogCsv(QWidget* Owner) {
    auto* dialog = new QFileDialog(Owner);
    dialog->setObjectName(QStringLiteral("SaveDialogCsv"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("CSV"));
    // The platform's own matching ignores letter case, so "*.CSV" also lists "x.csv".
    dialog->setNameFilters(
        {QStringLiteral("CSVファイル(*.CSV)"), QStringLiteral("すべてのファイル(*)")});
    // Overwriting an existing file is confirmed first (the dialog's default, kept explicit).
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setSizeGripEnabled(true);
    return dialog;
}

}  // namespace

void TFormMain::ActionSaveToFileExecute() {
    if (!SaveDialogCsv) SaveDialogCsv = NewSaveDialogCsv(this);
    if (SaveDialogCsv->exec() != QDialog::Accepted) return;
    const QStringList files = SaveDialogCsv->selectedFiles();
    if (files.isEmpty()) return;
    {
        const auto hourGlass = CreateCursorHourGlass(Qt::WaitCursor);
        TShopRepository::SaveToFile(FDatabase->WorkQuery, files.first(), 1000);
    }
    SetStatusBarText(QStringLiteral("ファイルに保存しました。"));
}

void TFormMain::ActionEditCheckListExecute() {
    TConfig config;
    TFormCheckList dialog(this, config.CheckList);
    if (dialog.exec() != QDialog::Accepted) return;
    config.CheckList = dialog.GetLines();
    try {
        config.Save();
        ApplyCheckList();
    } catch (const std::exception& error) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("チェックリストの保存に失敗しました。\n") +
                              TMessageBox::MessageOf(error));
    }
}

void TFormMain::ApplyCheckList() {
    ::ApplyCheckList(*FDatabase, QString(), [this] { CheckListBoxGenreClick(); });
}

void TFormMain::ActionHelpVersionExecute() {
    TFormAboutBox box(this);
    box.exec();
}

void TFormMain::ActionHelpExecute() {
    const QString file = HelpFileName();
    if (!QFileInfo::exists(file)) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("ヘルプファイルが見つかりません。\n") + file);
        return;
    }
    OpenWebSite(QUrl::fromLocalFile(file).toString(), this);
}
