#pragma once

#include <QDialog>
#include <QSet>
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
    // The codes of the shops collected: from now on the dialog says how many lines match
    // one and offers to mend pasted addresses and outer spaces.
    void SetShopCodes(const QSet<QString>& Codes);
    // The marketplace root of the shops' addresses: the open collection's. The settings' one
    // until it is set.
    void SetMarketplaceRoot(const QString& Root);

    QLabel* ReviewLabel;
    QPushButton* AddressesToCodesButton;
    QPushButton* TrimSpacesButton;
    QPushButton* HalfWidthButton;

    QLabel* PromptLabel;
    QPlainTextEdit* CheckListEdit;
    QWidget* ButtonPanel;
    QPushButton* OkButton;
    QPushButton* CancelButton;

  private:
    void Review();
    void ReplaceLines(const QStringList& Lines);

    QSet<QString> FShopCodes;
    QString FRoot;
    bool FReviewing = false;
};
