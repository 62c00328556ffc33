#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextBrowser;

// The help page in a window of the program, so that it reads without a web browser. Links
// inside the help folder open in the window; "ブラウザで開く" hands the page to the browser.
class THelpWindow : public QDialog {
    Q_OBJECT
  public:
    THelpWindow(QWidget* Owner, const QString& FileName);

    QTextBrowser* Browser;
    QPushButton* OpenInBrowserButton;
    QPushButton* CloseButton;

  Q_SIGNALS:
    // The user asked for the page in the web browser.
    void OpenInBrowser(const QString& FileName);
};
