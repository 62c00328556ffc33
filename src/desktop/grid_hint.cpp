/*
 * Chooses the hint for the next step and lays it over the grid's viewport. ShowText decides the
 * visibility at the moment it is called, so it must be called again when the model's rows change;
 * the event filter only keeps the label's geometry in step with the viewport.
 */
#include "desktop/grid_hint.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>

// The first unmet step wins, so the order of the tests matters: 5 genres, 2 ticked and 0 shops ask
// for the shop fetch. Once there are shops, ticks no longer count.
QString GridHintText(const TGridHintState& State) {
    if (State.Genres == 0) {
        return QStringLiteral(
            "まず「ジャンル情報を取得する」でジャンル一覧を取得してください");
    }
    if (State.Shops == 0 && State.Ticked == 0) {
        return QStringLiteral("左の一覧で、ショップ情報を取得するジャンルにチェックを付けてください");
    }
    if (State.Shops == 0) {
        return QStringLiteral("「ショップ情報を取得する」でチェックしたジャンルのショップ情報を取得してください");
    }
    if (!State.Selected) {
        return QStringLiteral("左の一覧でジャンルを選ぶと、そのジャンルのショップが表示されます");
    }
    return QString();
}

TGridHint::TGridHint(QAbstractItemView* Grid) : QLabel(Grid->viewport()), FGrid(Grid) {
    setObjectName(QStringLiteral("GridHint"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("color: #606060;"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Grid->viewport()->installEventFilter(this);
    hide();
}

void TGridHint::ShowText(const QString& Text) {
    setText(Text);
    const bool empty = !FGrid->model() || FGrid->model()->rowCount() == 0;
    setVisible(!Text.isEmpty() && empty);
    Place();
}

bool TGridHint::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Resize) Place();
    return QLabel::eventFilter(Watched, Event);
}

void TGridHint::Place() {
    const QRect area = FGrid->viewport()->rect();
    setGeometry(area.adjusted(16, 0, -16, 0));
}
