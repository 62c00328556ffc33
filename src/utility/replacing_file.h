#pragma once

#include <QString>

// A file that replaces its target only once it is whole. It is written under a temporary
// name in the target's folder ("<name>.<random>.part", so that the rename stays on one file
// system), and Commit flushes it to the disk and renames it over the target: a reader sees
// the old file or the new one, never a part. Until Commit the target is untouched; a file
// that is not committed (an error, an exception, a full disk) is removed, and so is any a
// process that ends at once leaves (RemoveLiveReplacingFiles).
//
// A target that exists and is no regular file (a device such as /dev/null, a pipe) has no
// contents to keep: it is written directly, and Commit only reports.
class TReplacingFile {
  public:
    explicit TReplacingFile(const QString& Target);
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~TReplacingFile();

    // Creates the temporary file, empty, with the mode the target has (a new target: what
    // the user's umask gives). False, with ErrorString, when the folder or an existing target
    // cannot be written.
    bool Open();
    // The file to write: the temporary one, or the target itself when it is a device.
    QString FileName() const { return FWriteName; }
    // Flushes the written file to the disk, renames it over the target and flushes the
    // folder. False, with ErrorString, when any step fails; the temporary file is removed
    // then and the target stays as it was.
    bool Commit();
    // Removes the temporary file now; the target stays as it was.
    void Abandon();

    QString ErrorString() const { return FError; }

  private:
    bool Fail(const QString& Reason);

    QString FTarget;     // the target, its symbolic links followed
    QString FWriteName;  // what is written
    bool FDirect = false;
    bool FLive = false;  // a temporary file of ours exists
    QString FError;
};

// Removes the temporary files of this process's replacing files that are still being
// written, now: for a program about to end at once (_exit) without unwinding. Callable from
// any thread.
void RemoveLiveReplacingFiles();
