#include "desktop/form_check_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/desktop_fonts.h"
#include "utility/app_options.h"

namespace {

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Caption,
                       const QString& Icon) {
    auto* button = new QPushButton(QIcon(Icon), Caption, Parent);
    button->setObjectName(QLatin1String(Name));
    button->setMinimumSize(75, 25);
    return button;
}

}  // namespace

TFormCheckList::TFormCheckList(QWidget* Owner, const QStringList& List) : QDialog(Owner) {
    setObjectName(QStringLiteral("FormCheckList"));
    setWindowTitle(QStringLiteral("チェックリスト"));
    setFont(TahomaFont(8));
    resize(496, 227);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(List.join(QLatin1Char('\n')));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("チェックするショップのURL(") + AppOptions().MarketplaceRootUrl +
                    QStringLiteral("XXX/のXXXの部分)を一行ずつ入力してください"));
    // A long marketplace address must not cut the sentence off: it wraps instead.
    Label1->setWordWrap(true);
    Label1->setContentsMargins(4, 2, 4, 2);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    BitBtn1 = NewButton(Panel1, "BitBtn1", QStringLiteral("OK"), QStringLiteral(":/icons/ok.png"));
    BitBtn1->setDefault(true);
    BitBtn2 = NewButton(Panel1, "BitBtn2", QStringLiteral("キャンセル"),
                        QStringLiteral(":/icons/cancel.png"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The buttons keep their place at the panel's top right when the dialog is resized.
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 6, 8, 10);
    buttons->setSpacing(6);
    buttons->addStretch();
    buttons->addWidget(BitBtn1, 0, Qt::AlignTop);
    buttons->addWidget(BitBtn2, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Panel1);
    Memo1->setFocus();
}

QStringList TFormCheckList::GetLines() const {
    const QString text = Memo1->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}
