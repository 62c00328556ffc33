#pragma once

#include <QString>

// The engine keeps its shared files in its lock folder: a lock table and a monitoring area
// per database, a trace area, and one "fb_trace_<unique>" file per process. It removes them
// when the last process that uses them ends normally; a process that was killed leaves its
// own behind for good. Lifting them from a folder that live processes share is not safe (the
// engine's own start-up takes the state of that folder on trust).
//
// So each process gets a lock folder of its own, "run-<unique>" inside Base, marked like a
// run's database by a lock file "run-<unique>.lock" held (flock) for the process's lifetime.
// Databases are kept apart by the engine's exclusive lock on the database file itself, which
// does not depend on the lock folder. Making one first removes the folders of this user's
// processes that are gone (their lock is free), and the process's own goes at its normal end.
//
// Folders shared between processes have a second hazard: a process killed while it holds one
// of the engine's locks in the shared files leaves it held, and the others wait for ever.
//
// Returns the new folder; throws std::runtime_error when Base cannot be used.
QString CreateProcessLockFolder(const QString& Base);

// Removes the process folders in Base whose lock no live process holds. Returns how many.
int RemoveStaleProcessLockFolders(const QString& Base);
