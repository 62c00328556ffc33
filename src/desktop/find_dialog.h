#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The modeless find dialog of the genre list: a find text and a find button. It searches
// downward only; the match-case, whole-word and direction controls are not offered.
class TFindDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TFindDialog(QWidget* Parent);

    QString FindText() const;
    void SetFindText(const QString& Text);
    // Shows the dialog, or brings it forward when it is already open.
    void Execute();

    QPushButton* FindButton() const { return FFindButton; }

  Q_SIGNALS:
    // The user pressed the find button (or Enter in the text).
    void Find();

  private:
    QLineEdit* FEdit;
    QPushButton* FFindButton;
};
