// The main window's dialog actions: save, check list, about box and help.
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <optional>

#include "desktop/cursor_hour_glass.h"
#include "desktop/file_dialog_exec.h"
#include "desktop/form_about_box.h"
#include "desktop/form_check_list.h"
#include "desktop/form_main.h"
#include "desktop/help_window.h"
#include "desktop/message_box.h"
#include "desktop/open_web_site.h"
#include "desktop/save_file_place.h"
#include "desktop/save_file_types.h"
#include "model/collection_file.h"
#include "model/db_utils.h"
#include "desktop/job_thread.h"
#include "model/shop_database.h"
#include "model/shop_grid_source.h"
#include "model/shop_repository.h"
#include "model/viewer_check_list.h"
#include "settings/check_list.h"
#include "settings/config.h"

namespace {

QFileDialog* NewSaveDialogCsv(QWidget* Owner) {
    auto* dialog = new QFileDialog(Owner);
    dialog->setObjectName(QStringLiteral("SaveDialogCsv"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // The captions are shown without the patterns that follow them.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setNameFilters(TSaveFileTypes::Filters());
    // A name typed without an extension gets the one of the chosen type.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& Filter) {
        dialog->setDefaultSuffix(TSaveFileTypes::DefaultSuffix(Filter));
    });
    // Overwriting an existing file is confirmed first (the dialog's default, kept explicit).
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setSizeGripEnabled(true);
    return dialog;
}

// The file is saved as asked; what Shift_JIS could not hold is said once it is.
void ShowExportLoss(QWidget* Owner, const TExportReport& Report) {
    QStringList cells;
    for (const TExportReport::TLoss& loss : Report.FirstLosses)
        cells << QStringLiteral("「%1」の%2").arg(loss.ShopName, loss.Column);
    if (Report.LostCells > static_cast<int>(Report.FirstLosses.size()))
        cells << QStringLiteral("ほか");
    TMessageBox::Show(Owner, QMessageBox::Warning,
                      QStringLiteral("Shift_JIS にない文字を含むセルが %1 個あり、その文字を「〓」"
                                     "にしました（%2）。\nすべての文字を残すには、UTF-8 の CSV "
                                     "か Excel ブック (*.xlsx) で保存してください。")
                          .arg(Report.LostCells)
                          .arg(cells.join(QStringLiteral("、"))));
}

}  // namespace

void TFormMain::ActionSaveToFileExecute() {
    if (!SaveDialogCsv) SaveDialogCsv = NewSaveDialogCsv(this);
    // The type offered first is the one chosen last time, read from the settings file now,
    // which the command-line program may share. A settings file that cannot be read or holds
    // a bad value is shown, and the table can still be saved.
    std::optional<TConfig> config;
    TExportFormat csvFormat = TExportFormat::CsvAnsi;
    TExportFormat offered = TExportFormat::CsvAnsi;
    TExportSettings settings;
    try {
        config.emplace();
        offered = config->SaveDialogFormat();
        csvFormat = config->CsvFormat();
        settings = config->ExportSettings();
    } catch (const std::exception& error) {
        TMessageBox::Show(this, QMessageBox::Warning, TMessageBox::MessageOf(error));
    }
    const QString offeredFilter = TSaveFileTypes::FilterOf(offered);
    SaveDialogCsv->selectNameFilter(offeredFilter);
    SaveDialogCsv->setDefaultSuffix(TSaveFileTypes::DefaultSuffix(offeredFilter));
    SaveDialogCsv->setDirectory(TSaveFilePlace::LastFolder());
    SaveDialogCsv->selectFile(TSaveFilePlace::DefaultName(FOpen->Name(), QDate::currentDate()));
    if (ExecFileDialog(*SaveDialogCsv) != QDialog::Accepted) return;
    const QStringList files = SaveDialogCsv->selectedFiles();
    if (files.isEmpty()) return;
    if (FOpen->Kept() && SameFile(files.first(), FOpen->Name())) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("%1 は開いている収集ファイルそのものです。書き出すと収集"
                                         "ファイルが失われます。別のファイルを指定してください。")
                              .arg(files.first()));
        return;
    }
    const QString filter = SaveDialogCsv->selectedNameFilter();
    const TExportFormat format = TSaveFileTypes::FormatOf(filter, files.first(), csvFormat);
    // The addresses are those of the marketplace the collection comes from.
    settings.Root = FOpen->Roots().Root;
    if (FOpen->Marks() == TCheckMarks::ViewersOwn) {
        // The export's own attachment gets the list too: the grid's is another one.
        TDBUtils::EnsureTransaction(FDatabase->WorkTransaction);
        TViewerCheckList::Fill(FDatabase->WorkQuery, config ? config->CheckList : QStringList());
        FDatabase->WorkTransaction.Commit();
        settings.Marks = FOpen->Marks();
    }
    // While a job runs its connection is its own: the shops it has committed so far are read
    // through the grid's attachment, which only reads.
    const bool running = JobThread->HasThread();
    TDbQuery& query = running ? FGridSource->CountsQuery : FDatabase->WorkQuery;
    TExportReport report;
    {
        const auto hourGlass = CreateCursorHourGlass(Qt::WaitCursor);
        report = TShopRepository::SaveToFile(query, files.first(), format, 1000, 0, settings);
    }
    // The job goes on storing shops that this file does not hold.
    if (!running) FUnsavedShops = false;
    SetStatusBarText(QStringLiteral("ファイルに保存しました。"));
    TSaveFilePlace::RememberFolderOf(files.first());
    if (report.LostCells > 0) ShowExportLoss(this, report);
    if (!config || !TSaveFileTypes::IsTyped(filter)) return;
    try {
        config->SaveExportChoice(format);
    } catch (const std::exception& error) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("ファイルの種類を設定ファイルに保存できませんでした。\n") +
                              TMessageBox::MessageOf(error));
    }
}

void TFormMain::ActionEditCheckListExecute() {
    TConfig config;
    TFormCheckList dialog(this, config.CheckList);
    dialog.SetMarketplaceRoot(FOpen->Roots().Root);
    dialog.SetShopCodes(ShopCodes());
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

QSet<QString> TFormMain::ShopCodes() {
    QSet<QString> codes;
    TDbQuery& query = FDatabase->WorkQuery;
    query.SetSQL(QStringLiteral("select distinct SHOP_URL from SHOPS"));
    query.Open();
    for (; !query.Eof(); query.Next()) codes.insert(query.Fields(0).AsString());
    query.Close();
    return codes;
}

void TFormMain::ApplyCheckList() {
    if (ShowsServerCollection()) {
        // The stored marks of a server collection are everybody's: a viewer's check list
        // changes only what that viewer sees.
        ApplyOwnCheckList();
        return;
    }
    ::ApplyCheckList(*FDatabase, QString(), {});
    // The grid reads through its own connection: it follows the new marks in any case.
    RefreshShops();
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
    // One window, brought to the front when asked for again; it works without a browser.
    if (!HelpWindow) {
        HelpWindow = new THelpWindow(this, file);
        connect(HelpWindow, &THelpWindow::OpenInBrowser, this,
                [this](const QString& FileName) { OpenHelpFile(FileName); });
    }
    HelpWindow->show();
    HelpWindow->raise();
    HelpWindow->activateWindow();
}

void TFormMain::OpenHelpFile(const QString& FileName) {
    if (!QFileInfo::exists(FileName)) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("ヘルプファイルが見つかりません。\n") + FileName);
        return;
    }
    // The file's URL as it is: as text it would show a space in the path bare, which a
    // strict parse back refuses.
    if (!OpenWebSite(QUrl::fromLocalFile(FileName), this)) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("ブラウザを起動できませんでした。ヘルプはメニューの"
                                         "「ヘルプ」でこのプログラムの中に表示できます。\n") +
                              FileName);
    }
}
