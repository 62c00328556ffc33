/*
 * Builds the row of filter controls and copies their state into a view on request. The widgets
 * hold the filter themselves: Changed carries no values, so a receiver calls ApplyTo to read them.
 * Text edits reach Changed through a single-shot timer, while the check boxes are connected to it
 * directly.
 */
#include "desktop/grid_filter_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

TGridFilterBar::TGridFilterBar(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("GridFilterBar"));
    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName(QStringLiteral("EditGridFilter"));
    FilterEdit->setPlaceholderText(QStringLiteral("絞り込み（すべての列）"));
    FilterEdit->setClearButtonEnabled(true);
    FilterEdit->setMaxLength(TShopGridQuery::MaxFilterChars);
    CheckChecked = new QCheckBox(QStringLiteral("チェック済み"), this);
    CheckChecked->setObjectName(QStringLiteral("CheckFilterChecked"));
    CheckNew = new QCheckBox(QStringLiteral("新しいショップ"), this);
    CheckNew->setObjectName(QStringLiteral("CheckFilterNew"));
    CheckNew->setToolTip(QStringLiteral("前回の更新で追加されたショップ"));
    CheckWithoutDetails = new QCheckBox(QStringLiteral("詳細が空のショップ"), this);
    CheckWithoutDetails->setObjectName(QStringLiteral("CheckFilterWithoutDetails"));
    CheckWithoutDetails->setToolTip(QStringLiteral("会社情報のないショップ"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(FilterEdit, 1);
    layout->addWidget(CheckChecked);
    layout->addWidget(CheckNew);
    layout->addWidget(CheckWithoutDetails);

    // Each keystroke would re-query the database; the grid follows once typing pauses.
    FTyping = new QTimer(this);
    FTyping->setSingleShot(true);
    FTyping->setInterval(TypingPauseMs);
    // Each edit restarts the timer, so edits at 0, 100 and 200 ms give one Changed, at 350 ms.
    // qOverload picks the start without arguments, which keeps the interval set above.
    connect(FilterEdit, &QLineEdit::textChanged, FTyping, qOverload<>(&QTimer::start));
    connect(FTyping, &QTimer::timeout, this, &TGridFilterBar::Changed);
    for (QCheckBox* toggle : {CheckChecked, CheckNew, CheckWithoutDetails})
        connect(toggle, &QCheckBox::toggled, this, &TGridFilterBar::Changed);
}

// Reads the text as it stands now, even while the typing pause still runs. A toggle clicked in
// that pause therefore applies the new text too, and the timer emits Changed once more afterwards.
void TGridFilterBar::ApplyTo(TShopGridView& View) const {
    View.FilterText = FilterEdit->text();
    View.OnlyChecked = CheckChecked->isChecked();
    View.OnlyNew = CheckNew->isChecked();
    View.OnlyWithoutDetails = CheckWithoutDetails->isChecked();
}
