#include <QStringList>

#include "cli/cli_run.h"
#include "cli/interrupt_watcher.h"

int main(int argc, char* argv[]) {
    // Before anything can start a thread, so that every thread inherits the blocked Ctrl+C.
    TInterruptWatcher::BlockSignals();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return RunCli(arguments);
}
