/*
 * Picks the save dialog's starting folder and file name. RememberFolderOf writes the folder to the
 * window state's INI file, and LastFolder reads it back, falling through when it is gone.
 */
#include "desktop/save_file_place.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "desktop/form_main.h"

namespace {

const QString LastFolderKey = QStringLiteral("SaveDialog/LastFolder");

}  // namespace

QString TSaveFilePlace::LastFolder() {
    const QSettings settings(WindowStateFileName(), QSettings::IniFormat);
    const QString last = settings.value(LastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void TSaveFilePlace::RememberFolderOf(const QString& SavedFile) {
    QSettings settings(WindowStateFileName(), QSettings::IniFormat);
    // Stored as an absolute path, so it means the same folder whatever the working directory of a
    // later run.
    settings.setValue(LastFolderKey, QFileInfo(SavedFile).absolutePath());
}

QString TSaveFilePlace::DefaultName(const QString& CollectionFile, const QDate& Today) {
    // A server address ("host:/srv/team.vcol") ends in a file name as well.
    const QString base = QFileInfo(CollectionFile).completeBaseName();
    // Only the last extension is dropped: "team.v2.vcol" offers "team.v2".
    if (!base.isEmpty()) return base;
    return QStringLiteral("店舗一覧_") + Today.toString(QStringLiteral("yyyyMMdd"));
}
