#pragma once

#include <QObject>
#include <QPointer>

#include "utility/process_signals.h"

class QSocketNotifier;
class QWidget;

// Ends the desktop program from outside the way its close button does. The first ending signal
// (SIGTERM, SIGHUP, Ctrl+C) closes the open dialogs and then the window: a running job is
// cancelled and waited for, the database is closed and the window's temporary database file
// goes with the window. Message boxes that would come up meanwhile go to standard error
// instead, since nobody is there to answer them. A second signal ends the program at once,
// still removing the file.
// Lives on the UI thread; the signals must have been blocked first thing in main
// (ProcessSignals::BlockEndingSignals).
class TEndingSignalHandler : public QObject {
    Q_OBJECT
  public:
    // Window may come later (SetWindow): the handler is made first thing, so that a signal
    // ends a start-up that fails or waits (a message box) as well.
    explicit TEndingSignalHandler(QWidget* Window, QObject* Parent = nullptr);
    void SetWindow(QWidget* Window) { FWindow = Window; }

    // 128 + the number of the signal that closed the window; 0 when none did.
    int ExitStatus() const;

  private:
    void TakeSignals();
    void CloseWindow();

    QPointer<QWidget> FWindow;
    TEndingSignals FSignals;
    QSocketNotifier* FNotifier;
    int FSignal = 0;
};

// Makes an exit that nobody planned prompt and clean. When the display connection is lost
// (the X server went away) the platform plugin calls exit() from the UI thread while the
// window, its job thread and the database engine are still alive; unwinding the engine from
// there can hang. The guard, run by exit(), removes the temporary database files of this process
// and ends at once with status 1. An ordinary end, where the window has removed its file
// already, is left alone.
//
// exit() runs its handlers in the reverse order of registration, and the database engine
// registers its own when it loads: install the guard at start and again once the database is
// connected, so that it runs before the engine's.
void InstallUnexpectedExitGuard();
