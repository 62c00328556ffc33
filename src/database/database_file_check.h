#pragma once

#include <QString>
#include <optional>

// How many bytes a database file of the embedded engine must hold at least: its page
// inventory records every page ever allocated, and all of them lie inside the file. A file
// cut short (a copy that stopped, a disk that filled while it was copied) is shorter. The
// engine itself notices only when it reaches a missing page, after it has changed the file.
// Nothing when the file does not look like one of the engine's databases (the engine's own
// checks say what is wrong with it then).
std::optional<qint64> DatabaseFileLeastSize(const QString& FileName);
