#pragma once

#include <QDialog>
#include <QUrl>

class QFrame;
class QLabel;
class QPushButton;

// The about box: the program's name, file version, copyright and comment, read from its own
// version block, and a link to the product's web page.
class TFormAboutBox : public QDialog {
    Q_OBJECT
  public:
    // Throws the version reader's error when the program carries no version block; the box is
    // then never shown.
    explicit TFormAboutBox(QWidget* Owner);

    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* ProductPageLink;
    QLabel* LabelComment;
    QPushButton* OKButton;

    // The link's target: the ProductPageUrl setting, or the help page installed with the
    // program when the setting is empty. Empty when there is neither: the box shows no link.
    static QUrl ProductPageUrl();
    // The same for a program in ProgramFolder.
    static QUrl ProductPageUrl(const QString& ProgramFolder);

  private:
    void ProductPageLinkClick(const QString& Link);

    QFrame* FramePanel;
    QLabel* ProgramIcon;
};
