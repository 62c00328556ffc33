/*
 * Gives the application its names and window icon, then loads the Qt translation; the resources
 * are registered first because the icon paths start with ":/".
 */
#include "desktop/application_setup.h"

#include <QApplication>
#include <QIcon>

#include "desktop/qt_translation.h"

void SetUpApplication(QApplication& Application) {
    // The resources live in a static library: register them explicitly.
    Q_INIT_RESOURCE(desktop);
    Application.setApplicationName(QStringLiteral("Vantrel"));
    Application.setOrganizationName(QStringLiteral("Kirune.co.ltd"));
    Application.setDesktopFileName(QStringLiteral("vantrel"));
    // One icon holding two files lets Qt choose the picture that suits the size being drawn.
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/vantrel-64.png"));
    icon.addFile(QStringLiteral(":/icons/vantrel.png"));
    Application.setWindowIcon(icon);
    LoadQtTranslation(Application);
}
