#include <signal.h>

#include <QStringList>

#include "cli/cli_run.h"
#include "database/server_login.h"
#include "utility/process_signals.h"

int main(int argc, char* argv[]) {
    // Before anything can start a thread, so that every thread inherits the blocked signals.
    ProcessSignals::BlockEndingSignals();
    // The server password leaves the environment before anything can start a program.
    ServerLoginFromEnvironment();
    // A closed terminal often takes the reader of a pipe from this program with it: the write
    // then fails instead of killing the run before it has written its CSV.
    signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return RunCli(arguments);
}
