#pragma once

#include <QStringList>

// Runs one collection as the command line asks and returns the exit status:
// 0 done, 1 failure, 2 bad usage, 128 + the signal's number when Ctrl+C, SIGTERM or SIGHUP
// cancelled it (130, 143, 129).
int RunCli(const QStringList& Arguments);
