/*
 * Looks for the help page in a fixed order of places relative to the program's folder and takes
 * the first that exists.
 */
#include "desktop/help_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QStringList InstalledPlaces(const QString& ProgramFolder) {
    const QDir folder(ProgramFolder);
    return {folder.filePath(QStringLiteral("../share/vantrel/help/index.html")),
            folder.filePath(QStringLiteral("help/index.html"))};
}

}  // namespace

QString InstalledHelpFile(const QString& ProgramFolder) {
    for (const QString& place : InstalledPlaces(ProgramFolder)) {
        // Resolves the ".." of the share place: /opt/bin/../share becomes /opt/share.
        if (QFileInfo::exists(place)) return QDir::cleanPath(QFileInfo(place).absoluteFilePath());
    }
    return QString();
}

QString HelpFile(const QString& ProgramFolder) {
    const QString installed = InstalledHelpFile(ProgramFolder);
    if (!installed.isEmpty()) return installed;
#ifdef VANTREL_HELP_SOURCE_DIR
    const QString source = QStringLiteral(VANTREL_HELP_SOURCE_DIR "/index.html");
    if (QFileInfo::exists(source)) return source;
#endif
    // Never empty, though the file does not exist here. It relies on the share place being first
    // in InstalledPlaces.
    return QFileInfo(InstalledPlaces(ProgramFolder).first()).absoluteFilePath();
}
