#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The check-list dialog: one shop code per line in a memo, OK and cancel.
class TFormCheckList : public QDialog {
    Q_OBJECT
  public:
    TFormCheckList(QWidget* Owner, const QStringList& List);

    // The memo's lines, as the user left them: empty lines and spaces kept, a final line
    // break not counted as one more line.
    QStringList GetLines() const;

    QLabel* PromptLabel;
    QPlainTextEdit* CheckListEdit;
    QWidget* ButtonPanel;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};
