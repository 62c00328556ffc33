#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

#include "model/collection_state.h"

class TShopDatabase;

// A kept collection file that cannot be used. The message (UTF-8) is for the user.
class ECollectionFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What an existing collection file holds.
struct TCollectionProbe {
    bool Exists = false;
    TCollectionCounts Counts;
    std::optional<TCollectionRun> LastRun;
};

// Reads what FileName holds without changing a byte of it: the engine writes to a database
// as soon as it attaches (its header counts attachments and transactions), so the checks
// run on a copy. A missing file gives Exists false. Throws ECollectionFileError when another
// program has the file open, when it is not a collection of this program, or when a newer
// version of the program wrote it.
TCollectionProbe ProbeCollectionFile(const QString& FileName);

// Opens FileName as the database of Database for a kept collection: a missing file is
// created with the schema, writing every commit through to the disk; an existing one must
// pass the checks of ProbeCollectionFile first (run on the file itself, as it is to be
// changed anyway). Throws ECollectionFileError; a file that fails is left as it was, and a
// file that this call created but could not finish is removed again.
void OpenCollectionFile(TShopDatabase& Database, const QString& FileName);

// True while another program has the database file open. The engine holds an exclusive
// lock on an open database file; this asks for it without waiting and lets go at once.
bool CollectionFileInUse(const QString& FileName);
