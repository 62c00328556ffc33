#pragma once

#include <QString>
#include <memory>

#include "utility/temp_file.h"

// The temporary file that holds one run's database, "tmp<unique>.tmp" in the temporary folder,
// and beside it "tmp<unique>.tmp.vantrel-run", a lock file that the run holds (flock) for as
// long as it lives. A run that was killed (SIGKILL, power loss) cannot remove its files; the
// lock tells a later start which files belong to no running program.
//
// The mark is a file of its own because the database engine opens and locks the database file
// itself: a lock of ours on that file would clash with the engine's, and a POSIX record lock
// would be dropped whenever the engine closes any descriptor of the file.
//
// Creating one first removes the stale files of this user's killed runs
// (RemoveStaleRunDatabaseFiles). Releasing the last reference removes both files. Folder is
// the temporary folder unless given (a new kept file is made beside its final name).
std::shared_ptr<ITempFile> CreateRunDatabaseFile(const QString& Folder = TempFolder());

// Removes the files of the runs of this process that are still alive, now. For a program that
// is about to end at once (_exit) without unwinding. Callable from any thread.
void RemoveLiveRunDatabaseFiles();

// True while a run database file of this process exists.
bool HasLiveRunDatabaseFiles();

// Removes the run files in Folder that belong to this user and that no running program holds:
// the database file and its lock file. Files of other users, of live programs, and files that
// only look alike are left alone. Returns how many runs were removed.
int RemoveStaleRunDatabaseFiles(const QString& Folder = TempFolder());
