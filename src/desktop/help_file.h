#pragma once

#include <QString>

// The help page as installed beside a program in ProgramFolder: the share folder's
// (../share/vantrel/help/index.html) or one next to the program (help/index.html). Empty
// when neither exists, as for a program run from its build folder.
QString InstalledHelpFile(const QString& ProgramFolder);
// The help page the help menu shows: the installed one, else (in a build tree) the one of
// the source folder, else the share folder's path, which the caller reports as missing.
QString HelpFile(const QString& ProgramFolder);
