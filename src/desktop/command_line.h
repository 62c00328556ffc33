#pragma once

#include <optional>

class QCommandLineParser;

// The desktop program's options, --help and --version among them.
void AddDesktopOptions(QCommandLineParser& Parser);

// Answers --help, --version and a malformed command line on the terminal before any window
// system is asked for, so that they work without a display (over ssh, in a script). Returns
// the exit status when the command line was answered, nothing when the window is to start.
std::optional<int> AnswerWithoutWindow(int ArgumentCount, char** Arguments);
