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

    CheckListEdit = new QPlainTextEdit(this);
    CheckListEdit->setObjectName(QStringLiteral("CheckListEdit"));
    CheckListEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CheckListEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    CheckListEdit->setPlainText(List.join(QLatin1Char('\n')));

    PromptLabel = new QLabel(this);
    PromptLabel->setObjectName(QStringLiteral("PromptLabel"));
    PromptLabel->setText(QStringLiteral("チェックするショップのURL(") + AppOptions().MarketplaceRootUrl +
                    QStringLiteral("XXX/のXXXの部分)を一行ずつ入力してください"));
    // A long marketplace address must not cut the sentence off: it wraps instead.
    PromptLabel->setWordWrap(true);
    PromptLabel->setContentsMargins(4, 2, 4, 2);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->setFixedHeight(41);
    OkButton = NewButton(ButtonPanel, "OkButton", QStringLiteral("OK"), QStringLiteral(":/icons/ok.png"));
    OkButton->setDefault(true);
    CancelButton = NewButton(ButtonPanel, "CancelButton", QStringLiteral("キャンセル"),
                        QStringLiteral(":/icons/cancel.png"));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The buttons keep their place at the panel's top right when the dialog is resized.
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(0, 6, 8, 10);
    buttons->setSpacing(6);
    buttons->addStretch();
    buttons->addWidget(OkButton, 0, Qt::AlignTop);
    buttons->addWidget(CancelButton, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PromptLabel);
    layout->addWidget(CheckListEdit, 1);
    layout->addWidget(ButtonPanel);
    CheckListEdit->setFocus();
}

QStringList TFormCheckList::GetLines() const {
    const QString text = CheckListEdit->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}
