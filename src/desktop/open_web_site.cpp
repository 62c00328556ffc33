#include "desktop/open_web_site.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenWebSite(const QString& URL, QWidget* /*Handle*/) {
    // The owner window only matters for shells that ask questions; the desktop services
    // never do, so it is accepted for the callers' sake and not used.
    return OpenWebSite(QUrl(URL, QUrl::StrictMode));
}

bool OpenWebSite(const QUrl& URL, QWidget* /*Handle*/) { return QDesktopServices::openUrl(URL); }
