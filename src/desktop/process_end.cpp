#include "desktop/process_end.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "desktop/discard_question.h"
#include "desktop/message_box.h"
#include "utility/replacing_file.h"
#include "utility/run_database_file.h"

TEndingSignalHandler::TEndingSignalHandler(QWidget* Window, QObject* Parent)
    : QObject(Parent),
      FWindow(Window),
      FNotifier(new QSocketNotifier(FSignals.Descriptor(), QSocketNotifier::Read, this)) {
    connect(FNotifier, &QSocketNotifier::activated, this, &TEndingSignalHandler::TakeSignals);
}

int TEndingSignalHandler::ExitStatus() const {
    return FSignal != 0 ? ProcessSignals::ExitStatus(FSignal) : 0;
}

void TEndingSignalHandler::TakeSignals() {
    while (const int signal = FSignals.Take()) {
        if (FSignal != 0) {
            // The person or the service manager will not wait for the job any longer.
            RemoveLiveRunDatabaseFiles();
            RemoveLiveReplacingFiles();
            _exit(ProcessSignals::ExitStatus(signal));
        }
        FSignal = signal;
        CloseWindow();
    }
}

void TEndingSignalHandler::CloseWindow() {
    // Nobody is there to answer a message box any more (a job that fails while it winds up
    // would otherwise wait for one for ever): from now on their texts go to standard error.
    TMessageBox::SetHook([](QMessageBox::Icon, const QString& Text) {
        std::fprintf(stderr, "vantrel: %s\n", Text.toUtf8().constData());
    });
    // The signal is the order to end: shops no file holds are given up, and said so.
    TDiscardQuestion::SetHook([](const QString& Text) {
        std::fprintf(stderr, "vantrel: %s\n", Text.toUtf8().constData());
        return TDiscardAnswer::Discard;
    });
    // A modal dialog already open would hold the window open until someone answers it: close
    // them as a person pressing Escape would. Their callers carry on once this handler has
    // returned, so the window closes on a later turn of the loop, not from inside them.
    for (int open = 0; open < 16; ++open) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    QTimer::singleShot(0, this, [this] {
        if (FWindow) FWindow->close();
    });
}

namespace {

void EndIfUnexpected() {
    if (!HasLiveRunDatabaseFiles()) return;
    RemoveLiveRunDatabaseFiles();
    RemoveLiveReplacingFiles();
    _exit(1);
}

}  // namespace

void InstallUnexpectedExitGuard() { std::atexit(EndIfUnexpected); }
