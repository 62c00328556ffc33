/*
 * Runs the dialog to its end, then hides whichever completion lists of its completers are still
 * visible.
 */
#include "desktop/file_dialog_exec.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

int ExecFileDialog(QFileDialog& Dialog) {
    const int result = Dialog.exec();
    for (QCompleter* completer : Dialog.findChildren<QCompleter*>()) {
        if (QAbstractItemView* list = completer->popup(); list && list->isVisible()) list->hide();
    }
    return result;
}
