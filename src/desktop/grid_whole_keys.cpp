/*
 * Makes the model fetch everything before the grid handles a key that needs all rows. The key
 * event is passed on, not consumed, so the grid still selects or moves by itself.
 */
#include "desktop/grid_whole_keys.h"

#include <QKeyEvent>
#include <QTableView>

#include "desktop/shop_table_model.h"

TGridWholeKeys::TGridWholeKeys(QTableView* Grid, TShopTableModel* Model)
    : QObject(Grid), FModel(Model) {
    Grid->installEventFilter(this);
}

bool TGridWholeKeys::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        const bool toEnd = key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier);
        if (toEnd || key->matches(QKeySequence::SelectAll)) FModel->FetchAll();
    }
    return QObject::eventFilter(Watched, Event);
}
