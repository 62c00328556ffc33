#pragma once

#include <QDialog>

class QLineEdit;
class QLabel;

// "サーバー上の収集を開く": the address of a collection on a Firebird server and the login for
// it. The password field shows no characters; the password is handed to the program's server
// login and never stored.
class TServerOpenDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TServerOpenDialog(QWidget* Parent = nullptr);

    void SetAddress(const QString& Address);
    void SetUser(const QString& User);
    QString Address() const;
    QString User() const;
    QString Password() const;

    // Why the fields cannot be used as they are, or empty when they can.
    QString Problem() const;

    void accept() override;

  private:
    QLineEdit* FAddress;
    QLineEdit* FUser;
    QLineEdit* FPassword;
    QLabel* FProblem;
};
