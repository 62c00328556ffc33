#include "utility/shell.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace {

QString AbsoluteFolder(const QByteArray& Path) {
    const QString folder = QFile::decodeName(Path);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return QString();
    return QDir::cleanPath(folder);  // also drops a trailing separator
}

QString HomeFolder() {
    const QString fromEnvironment = AbsoluteFolder(qgetenv("HOME"));
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? AbsoluteFolder(QByteArray(entry->pw_dir)) : QString();
}

// The per-user configuration folder of the XDG base directory rules; a relative
// $XDG_CONFIG_HOME is invalid there and is ignored.
QString ApplicationDataFolder() {
    const QString configured = AbsoluteFolder(qgetenv("XDG_CONFIG_HOME"));
    if (!configured.isEmpty()) return configured;
    const QString home = HomeFolder();
    if (home.isEmpty()) return QString();
    return home == u'/' ? QStringLiteral("/.config") : home + QStringLiteral("/.config");
}

}  // namespace

QString TShell::GetSpecialFolderLocation(int CSIDL, void* /*Handle*/) {
    if (CSIDL == CSIDL_APPDATA) return ApplicationDataFolder();
    return QString();
}
