#include "desktop/open_web_site.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenWebSite(const QString& URL, QWidget* /*Handle*/) {
    // The owner window only matters for shells that ask questions; the desktop services
    // never do, so it is accepted for the callers' sake and not used.
    return QDesktopServices::openUrl(QUrl(URL, QUrl::StrictMode));
}
