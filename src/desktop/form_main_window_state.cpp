// The main window's title, and its place on the screen, kept between runs: its size and
// position, the splitter between the genre list and the grid, and the grid's column widths
// and order. The place lives in a file of its own beside the settings file, so the settings
// file stays what the user edits.
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QTableView>

#include "database/database_address.h"
#include "desktop/form_main.h"
#include "desktop/grid_column_fit.h"
#include "settings/config.h"

QString WindowStateFileName() {
    return QFileInfo(TConfig::DefaultSettingsFileName())
        .dir()
        .filePath(QStringLiteral("Window.ini"));
}

namespace {

const QString GeometryKey = QStringLiteral("MainWindow/Geometry");
const QString SplitterKey = QStringLiteral("MainWindow/Splitter");
// Widths saved by builds that kept a fit of still empty columns are not read.
const QString ColumnsKey = QStringLiteral("MainWindow/ColumnWidths");

}  // namespace

void TFormMain::SaveWindowState() {
    QSettings settings(WindowStateFileName(), QSettings::IniFormat);
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(SplitterKey, Splitter->saveState());
    // Widths only once they are the user's or fitted to shops, not the empty grid's.
    if (FColumnsFitted || FColumnFit->UserSized()) settings.setValue(ColumnsKey, DBGridShops->horizontalHeader()->saveState());
}

bool TFormMain::RestoreWindowState() {
    const QSettings settings(WindowStateFileName(), QSettings::IniFormat);
    if (!settings.contains(GeometryKey)) return false;
    const bool placed = restoreGeometry(settings.value(GeometryKey).toByteArray());
    Splitter->restoreState(settings.value(SplitterKey).toByteArray());
    if (settings.contains(ColumnsKey) &&
        DBGridShops->horizontalHeader()->restoreState(settings.value(ColumnsKey).toByteArray())) {
        FColumnsFitted = true;
        FColumnFit->TakeWidths();
        // A sort is chosen anew in each run.
        DBGridShops->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    return placed;
}

void TFormMain::UpdateWindowTitle() {
    if (!FOpen->Kept()) {
        setWindowTitle(QStringLiteral("Vantrel"));
        return;
    }
    // A collection on a server is named as the server knows it: its address is no path here.
    const TDatabaseAddress address = ParseDatabaseAddress(FOpen->Name());
    if (address.OnServer) {
        const QString name = FOpen->Name().section(QRegularExpression(QStringLiteral("[/:]")), -1);
        setWindowTitle(name + QStringLiteral(" (サーバー ") + address.Host +
                       QStringLiteral(") - Vantrel"));
        return;
    }
    const QFileInfo file(FOpen->Name());
    setWindowTitle(file.fileName() + QStringLiteral(" (") + file.absolutePath() +
                   QStringLiteral(") - Vantrel"));
}
