/*
 * Lets the user edit a list of shop codes in a memo and, once the shop codes are known, comments
 * on the lines while they are typed. The constructor builds the widgets with the review part
 * hidden; SetShopCodes turns reviewing on through FReviewing. From then on each text change and
 * each new marketplace root runs Review, which sets the review text and shows just the mending
 * buttons that have something to mend. Such a button rewrites the memo through ReplaceLines, and
 * that change leads back to Review.
 */
#include "desktop/form_check_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "desktop/check_list_review.h"
#include "desktop/desktop_fonts.h"
#include "model/marketplace_roots.h"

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
    // PromptLabel must exist by now, since the call writes the prompt into it. The review widgets
    // do not exist yet; FReviewing is still false, which keeps Review from touching them.
    SetMarketplaceRoot(ProcessRoots().Root);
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

    // Hidden until the dialog knows the shops (SetShopCodes).
    ReviewLabel = new QLabel(this);
    ReviewLabel->setObjectName(QStringLiteral("ReviewLabel"));
    ReviewLabel->setWordWrap(true);
    ReviewLabel->setContentsMargins(4, 2, 4, 2);
    ReviewLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ReviewLabel->hide();
    AddressesToCodesButton = new QPushButton(QStringLiteral("URLをショップコードに直す(&U)"), ButtonPanel);
    AddressesToCodesButton->setObjectName(QStringLiteral("AddressesToCodesButton"));
    AddressesToCodesButton->hide();
    TrimSpacesButton = new QPushButton(QStringLiteral("前後の空白を取り除く(&T)"), ButtonPanel);
    TrimSpacesButton->setObjectName(QStringLiteral("TrimSpacesButton"));
    TrimSpacesButton->hide();
    HalfWidthButton = new QPushButton(QStringLiteral("全角の英数字を半角に直す(&H)"), ButtonPanel);
    HalfWidthButton->setObjectName(QStringLiteral("HalfWidthButton"));
    HalfWidthButton->hide();
    connect(HalfWidthButton, &QPushButton::clicked, this,
            [this] { ReplaceLines(WithHalfWidthLetters(GetLines())); });
    // FRoot is read at the click, not copied here, so a root set later by SetMarketplaceRoot is
    // the one used.
    connect(AddressesToCodesButton, &QPushButton::clicked, this,
            [this] { ReplaceLines(ShopAddressesToCodes(GetLines(), FRoot)); });
    connect(TrimSpacesButton, &QPushButton::clicked, this,
            [this] { ReplaceLines(WithoutOuterSpaces(GetLines())); });
    // Review changes the label and the buttons but not the memo's text, so it does not set off
    // this signal again.
    connect(CheckListEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (FReviewing) Review();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The buttons keep their place at the panel's top right when the dialog is resized.
    auto* buttons = new QHBoxLayout(ButtonPanel);
    // The margins and the buttons' 25 pixels make up the panel's fixed height: 6 + 25 + 10 = 41.
    buttons->setContentsMargins(0, 6, 8, 10);
    buttons->setSpacing(6);
    buttons->addWidget(AddressesToCodesButton, 0, Qt::AlignTop);
    buttons->addWidget(TrimSpacesButton, 0, Qt::AlignTop);
    buttons->addWidget(HalfWidthButton, 0, Qt::AlignTop);
    buttons->addStretch();
    buttons->addWidget(OkButton, 0, Qt::AlignTop);
    buttons->addWidget(CancelButton, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PromptLabel);
    layout->addWidget(CheckListEdit, 1);
    layout->addWidget(ReviewLabel);
    layout->addWidget(ButtonPanel);
    CheckListEdit->setFocus();
}

// Splitting "a\nb\n" gives "a", "b" and an empty string, and the last one is dropped. "a\n\n"
// still keeps one empty line after "a". An empty memo is handled first, because split would return
// one empty line for it.
QStringList TFormCheckList::GetLines() const {
    const QString text = CheckListEdit->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

// The codes are stored before Review compares the lines with them.
void TFormCheckList::SetShopCodes(const QSet<QString>& Codes) {
    FShopCodes = Codes;
    FReviewing = true;
    ReviewLabel->show();
    Review();
}

// Nothing is put between Root and XXX in the prompt, so the separating slash has to be part of
// Root.
void TFormCheckList::SetMarketplaceRoot(const QString& Root) {
    FRoot = Root;
    PromptLabel->setText(QStringLiteral("チェックするショップのURL(") + Root +
                         QStringLiteral("XXX/のXXXの部分)を一行ずつ入力してください"));
    if (FReviewing) Review();
}

void TFormCheckList::Review() {
    const TCheckListReview review = TCheckListReview::Of(GetLines(), FShopCodes, FRoot);
    ReviewLabel->setText(review.Text());
    AddressesToCodesButton->setVisible(review.HasShopAddresses);
    TrimSpacesButton->setVisible(review.HasOuterSpaces);
    HalfWidthButton->setVisible(review.HasFullWidthLetters);
}

void TFormCheckList::ReplaceLines(const QStringList& Lines) {
    // One step of the memo's undo, like typing.
    QTextCursor cursor(CheckListEdit->document());
    // Replacing the selection through a cursor keeps the undo history, which setPlainText would
    // clear. A final line break is lost here, as GetLines has already dropped it: "a\n" comes back
    // as "a".
    cursor.select(QTextCursor::Document);
    cursor.insertText(Lines.join(QLatin1Char('\n')));
}
