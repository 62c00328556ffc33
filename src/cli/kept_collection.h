#pragma once

#include <QString>
#include <memory>

#include "model/collection_file.h"

struct TCliOptions;
class TShopDatabase;

// The rules of a kept collection on the command line.

// What the options alone allow; throws EUsageError (exit status 2).
void CheckKeptCollectionOptions(const TCliOptions& Options);

// What the options allow with what the file holds (read without changing it); throws
// EUsageError for a collection that would throw the stored shops away, an update that would
// leave an interrupted collection unfinishable, or a root that is not the file's;
// std::runtime_error for a resume, an export or a genre list of a file that does not exist (a
// missing file is made only to collect into), a resume of one that holds no collection, and
// for a change of a file that cannot be written.
void CheckKeptCollectionFile(const TCliOptions& Options, const TCollectionProbe& Probe);

// The line shown at the start of a run on a kept file: what it holds, what is done already.
QString KeptCollectionSummary(const TCliOptions& Options, const TCollectionProbe& Probe);

// True when the run only reads the kept file: an export or a genre list, no genre option and
// no resume. Such a run works on the checked copy and leaves the file as it is.
bool ReadsOnly(const TCliOptions& Options);

// The kept file of one run, from the checks to the open database. Nothing is changed before
// every check has passed: a new file is made under a temporary name and gets its name only
// when Ready is called, after the genre list has been checked against the options.
class TKeptCollectionFile {
  public:
    // Checks the file against the options, takes the file's marketplace roots over into
    // AppOptions, and attaches Database. Throws as CheckKeptCollectionFile and
    // ProbeCollectionFile do.
    TKeptCollectionFile(const TCliOptions& Options, TShopDatabase& Database);
    ~TKeptCollectionFile();

    const TCollectionProbe& Probe() const { return FProbe; }
    // Everything checked: a new file gets its name; a new collection in an existing file
    // keeps the roots it is collected from.
    void Ready();

  private:
    const TCliOptions& FOptions;
    TShopDatabase& FDatabase;
    TCollectionProbe FProbe;
    std::unique_ptr<TNewCollectionFile> FNewFile;
};

// The message for a storage failure of the run's database: names the file, says that the
// run stopped with what it had committed, and how to go on.
QString StorageFailureMessage(const TCliOptions& Options, const QString& DatabaseFile,
                              const QString& EngineText);

// The message for a server lost in the middle of a run: says that what was committed stays on
// the server and how to go on.
QString ServerLostMessage(const QString& Address, const QString& EngineText);
