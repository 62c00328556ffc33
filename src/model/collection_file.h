#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include "model/collection_state.h"
#include "utility/work_progress.h"

class ITempFile;
class TShopDatabase;

// A kept collection file that cannot be used. The message (UTF-8) is for the user and names
// the user's file.
class ECollectionFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Opening stopped at the caller's wish while an older collection was brought up to date
// (OpenCollectionFile's Progress): what the file holds is as it was, and the next open
// brings it up to date again.
class ECollectionOpenCancelled : public ECollectionFileError {
  public:
    using ECollectionFileError::ECollectionFileError;
};

// What an existing collection file holds.
struct TCollectionProbe {
    bool Exists = false;
    // False for a file this user cannot change (its mode, a read-only mount, immutable), and
    // for one without any write permission even where root could write it.
    bool Writable = true;
    TCollectionCounts Counts;
    std::optional<TCollectionRun> LastRun;
    // The marketplace the file was collected from; nothing for a file made before the roots
    // were kept in it.
    std::optional<TMarketplaceRoots> Roots;
    // The checked copy of the file, for uses that only read (OpenCollectionCopy).
    std::shared_ptr<ITempFile> Copy;
};

// FileName may also be a server address (database_address.h): a collection on a server is
// read, opened and created there, under the server login (server_login.h), and a collector
// holds the collection's lock (collector_lock.h) for as long as Database is open and gives
// the collection the viewers' check-list table (viewer_check_list.h). Failures to
// reach or log in to the server are ECollectionFileError with the server's host.

// How far ProbeCollectionFile looks. Before a file is changed its every page is checked by
// the engine's validation (collection_file_check.h): a damaged page that is written around
// spreads, and the program would fail later in the middle of a run, with the file changed.
// A look that only reads checks the length and what it reads.
enum class TProbeCheck { BeforeChange, ForReading };

// Reads what FileName holds without changing a byte of it: the engine writes to a database
// as soon as it attaches (its header counts attachments and transactions), so the checks
// run on a copy in the temporary folder, made under the same lock-file protection as a run's
// database so that a killed check leaves nothing for good. A missing file gives Exists false.
// Throws ECollectionFileError when the name is not a regular file or a symbolic link to
// nothing, another program has the file open, the copy cannot be made, the file is cut short
// or damaged, it is not a collection of this program, or a newer version of the program wrote
// it.
TCollectionProbe ProbeCollectionFile(const QString& FileName,
                                     TProbeCheck Check = TProbeCheck::BeforeChange);

// Attaches Database to the probe's copy: for an export or a genre list that must not change
// the file, or cannot (a read-only file). The copy goes when the probe's last reference does.
// FileName is the user's file, for the messages.
void OpenCollectionCopy(TShopDatabase& Database, const TCollectionProbe& Probe,
                        const QString& FileName);

// Opens FileName as the database of Database for a kept collection. An existing file must
// pass the checks of ProbeCollectionFile first (run on the file itself, as it is to be
// changed anyway) and be writable; a missing one is created with the schema (see
// TNewCollectionFile) and published at once. Throws ECollectionFileError; a file that fails
// is left as it was. The upgrade of an older collection counts its shops in Progress and
// stops, throwing ECollectionOpenCancelled, when Progress asks it to.
void OpenCollectionFile(TShopDatabase& Database, const QString& FileName,
                        const TWorkProgress& Progress = {});

// A new collection file, made whole under a temporary name in the folder of its final name
// and attached to Database there: a program killed while it creates the file, or one that
// gives up before Publish, never leaves a half-made file under the user's name (the
// temporary one is removed by the next creation in that folder). Forced writes are on.
class TNewCollectionFile {
  public:
    // Also stores Roots, the marketplace the collection comes from.
    TNewCollectionFile(TShopDatabase& Database, const QString& FileName,
                       const TMarketplaceRoots& Roots);
    ~TNewCollectionFile();
    TNewCollectionFile(const TNewCollectionFile&) = delete;
    TNewCollectionFile& operator=(const TNewCollectionFile&) = delete;

    // Gives the file its name, only if no file of that name exists (another program may have
    // made one meanwhile: that one is left alone, and this throws ECollectionFileError), and
    // attaches Database to it there. Everything committed so far goes along.
    void Publish();

  private:
    void CreateOnServer(const TMarketplaceRoots& Roots);

    TShopDatabase& FDatabase;
    QString FFileName;
    std::shared_ptr<ITempFile> FTemp;
};

// True while another program has the database file open. The engine holds an exclusive
// lock on an open database file; this asks for it without waiting and lets go at once.
bool CollectionFileInUse(const QString& FileName);

// True when A and B name the same file (same device and inode); false when either is missing.
bool SameFile(const QString& A, const QString& B);
