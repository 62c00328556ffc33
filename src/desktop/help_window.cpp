/*
 * Shows a local help page in a dialog with a button row below it. The window starts no web browser
 * for the page: it emits OpenInBrowser with the file name, and whoever creates the window has to
 * connect that signal.
 */
#include "desktop/help_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpWindow::THelpWindow(QWidget* Owner, const QString& FileName) : QDialog(Owner) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Vantrel ヘルプ"));
    setSizeGripEnabled(true);
    resize(720, 560);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Addresses outside the help page (the web) go to the browser, not into this window.
    Browser->setOpenExternalLinks(true);
    // Set before the source, so that the page's folder is already searched for relative names when
    // the page loads.
    Browser->setSearchPaths({QFileInfo(FileName).absolutePath()});
    Browser->setSource(QUrl::fromLocalFile(FileName));

    OpenInBrowserButton = new QPushButton(QStringLiteral("ブラウザで開く(&B)"), this);
    OpenInBrowserButton->setObjectName(QStringLiteral("OpenInBrowserButton"));
    CloseButton = new QPushButton(QStringLiteral("閉じる"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    // The lambda keeps its own copy of FileName, since the reference parameter may be gone by the
    // time of a click. It names the page given at construction, even after a link was followed.
    connect(OpenInBrowserButton, &QPushButton::clicked, this,
            [this, FileName] { Q_EMIT OpenInBrowser(FileName); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OpenInBrowserButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Browser, 1);
    layout->addLayout(buttons);
}
