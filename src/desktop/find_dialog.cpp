/*
 * Offers a small window for a search text that can stay open while the user works elsewhere.
 * Execute shows it and returns at once; a click on the find button goes on to Find, and FindText
 * gives the text as it then stands.
 */
#include "desktop/find_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("FindDialogGenre"));
    setWindowTitle(QStringLiteral("検索"));
    setModal(false);

    auto* label = new QLabel(QStringLiteral("検索する文字列(&N):"), this);
    FEdit = new QLineEdit(this);
    label->setBuddy(FEdit);
    FFindButton = new QPushButton(QStringLiteral("次を検索(&F)"), this);
    FFindButton->setDefault(true);
    // Starts disabled because the field starts empty and textChanged comes only with a change. As
    // the default button it also answers Enter, which therefore does nothing while the field is
    // empty.
    FFindButton->setEnabled(false);
    auto* cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(FEdit, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FFindButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addLayout(buttons);
    layout->setAlignment(row, Qt::AlignTop);

    // The find button is only offered for a non-empty text, as in the platform's own dialog.
    connect(FEdit, &QLineEdit::textChanged, this,
            [this](const QString& Text) { FFindButton->setEnabled(!Text.isEmpty()); });
    connect(FFindButton, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);
    resize(360, sizeHint().height());
}

QString TFindDialog::FindText() const { return FEdit->text(); }

// Goes through textChanged when the text differs, so the find button follows text set from code
// too.
void TFindDialog::SetFindText(const QString& Text) { FEdit->setText(Text); }

void TFindDialog::Execute() {
    // show() alone does not bring forward a dialog that is already open, hence the next two calls.
    // Selecting the old text lets typing replace it.
    show();
    raise();
    activateWindow();
    FEdit->setFocus();
    FEdit->selectAll();
}
