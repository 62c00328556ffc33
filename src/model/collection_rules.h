#pragma once

#include <QString>
#include <optional>

#include "model/collection_state.h"

// The rules both programs apply before a kept collection file is changed, and the words they
// refuse a change in. Each program adds how to go on in its own terms (an option, a menu entry).

// The file cannot be written (its mode, a read-only mount, immutable): names the file and says
// what needs a writable one.
QString ReadOnlyCollectionText(const QString& FileName);

// True when the file's last run is a collection that was interrupted: an update now would
// start a run of its own, and what that collection had left could no longer be resumed.
bool UpdateWouldStrandCollection(const std::optional<TCollectionRun>& LastRun);
QString InterruptedCollectionText(const QString& FileName);

// The engine could not write the run's database (no space, a file-size limit, an I/O error):
// names the file and says that the run stopped there.
QString StorageFailureText(const QString& DatabaseFile);
