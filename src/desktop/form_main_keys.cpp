// The main window from the keyboard: Tab leaves the grid, Ctrl+L goes to the filter line,
// Esc cancels a running job, and each action has one access letter wherever it is shown.
#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include "desktop/form_main.h"
#include "desktop/grid_filter_bar.h"

void TFormMain::CreateKeys() {
    // Tab moves on to the next control, as everywhere else in the window; the arrow keys move
    // between the cells.
    DBGridShops->setTabKeyNavigation(false);

    ActionFocusFilter = new QAction(QStringLiteral("絞り込み(&L)"), this);
    ActionFocusFilter->setObjectName(QStringLiteral("ActionFocusFilter"));
    ActionFocusFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    ActionFocusFilter->setStatusTip(QStringLiteral("一覧の絞り込みの入力欄に移ります"));
    connect(ActionFocusFilter, &QAction::triggered, this, [this] {
        GridFilterBar->FilterEdit->setFocus(Qt::ShortcutFocusReason);
        GridFilterBar->FilterEdit->selectAll();
    });

    // Only while a job runs: the action is disabled otherwise, and the key then reaches the
    // control that has the focus.
    ActionCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    addActions({ActionFocusFilter, ActionCancel});
}
