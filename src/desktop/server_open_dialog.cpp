/*
 * Asks for the address, user name and password of a collection on a server and lets the dialog
 * close as accepted only when all three pass a check of their form. Both the button and the Enter
 * key end in accept, which asks Problem and either shows its message inside the dialog or closes
 * it. The caller can fill in address and user beforehand and reads the fields back through the
 * getters.
 */
#include "desktop/server_open_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "database/database_address.h"

TServerOpenDialog::TServerOpenDialog(QWidget* Parent)
    : QDialog(Parent),
      FAddress(new QLineEdit(this)),
      FUser(new QLineEdit(this)),
      FPassword(new QLineEdit(this)),
      FProblem(new QLabel(this)) {
    setObjectName(QStringLiteral("ServerOpenDialog"));
    setWindowTitle(QStringLiteral("サーバー上の収集を開く"));
    FAddress->setObjectName(QStringLiteral("ServerAddress"));
    FAddress->setPlaceholderText(QStringLiteral("dbhost:/srv/firebird/vantrel/team.vcol"));
    FAddress->setMinimumWidth(420);
    FUser->setObjectName(QStringLiteral("ServerUser"));
    FPassword->setObjectName(QStringLiteral("ServerPassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    FProblem->setObjectName(QStringLiteral("ServerProblem"));
    FProblem->setWordWrap(true);
    FProblem->setStyleSheet(QStringLiteral("color: #b00020"));

    // Made without a parent: addLayout below hands it to the dialog's own layout, which then owns
    // it.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("アドレス(&A):"), FAddress);
    form->addRow(QStringLiteral("ユーザー名(&U):"), FUser);
    form->addRow(QStringLiteral("パスワード(&P):"), FPassword);
    auto* hint = new QLabel(
        QStringLiteral("アドレスは host:/path、host/port:/path、inet://host:port//path"
                       "（絶対パスの前にスラッシュ 2 つ）の形です。パスワードは保存しません。"),
        this);
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("開く"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TServerOpenDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TServerOpenDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(FProblem);
    layout->addWidget(buttons);
    // Hidden until accept has a message, so that no empty row takes up space.
    FProblem->hide();
}

void TServerOpenDialog::SetAddress(const QString& Address) { FAddress->setText(Address); }
void TServerOpenDialog::SetUser(const QString& User) { FUser->setText(User); }
QString TServerOpenDialog::Address() const { return FAddress->text().trimmed(); }
QString TServerOpenDialog::User() const { return FUser->text().trimmed(); }
// Not trimmed, unlike the other two, since spaces can belong to a password; one made of spaces
// alone therefore passes the check for empty.
QString TServerOpenDialog::Password() const { return FPassword->text(); }

// Returns the message for the first field that fails, from top to bottom, or an empty string when
// none does. No connection is tried here.
QString TServerOpenDialog::Problem() const {
    if (!IsServerAddress(Address())) {
        return QStringLiteral(
            "サーバーのアドレスではありません。host:/path、host/port:/path、"
            "inet://host:port//path の形で入力してください。");
    }
    if (User().isEmpty()) return QStringLiteral("ユーザー名を入力してください。");
    if (Password().isEmpty()) return QStringLiteral("パスワードを入力してください。");
    return {};
}

// Replaces the message of an earlier attempt each time; while one remains, the base class is not
// called and the dialog stays open with its entries.
void TServerOpenDialog::accept() {
    const QString problem = Problem();
    FProblem->setText(problem);
    FProblem->setVisible(!problem.isEmpty());
    if (problem.isEmpty()) QDialog::accept();
}
