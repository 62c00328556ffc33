#pragma once

#include <QStringList>

// Runs one collection as the command line asks and returns the exit status:
// 0 done, 1 failure, 2 bad usage, 130 cancelled by Ctrl+C.
int RunCli(const QStringList& Arguments);
