#pragma once

#include <QString>
#include <memory>

#include "model/open_collection.h"

struct TCliOptions;

// The rules of a kept collection on the command line.

// What the options alone allow; throws EUsageError (exit status 2).
void CheckKeptCollectionOptions(const TCliOptions& Options);

// What the options allow with what the file holds (looked at without changing it): the open
// collection's rules (collection_rules.h) with the command line's way to go on, and the
// command line's own. Throws EUsageError for a collection that would throw the stored shops
// away, an update that would leave an interrupted collection unfinishable, or a root that is
// not the file's; std::runtime_error for a resume, an export or a genre list of a file that
// does not exist (a missing file is made only to collect into), a resume of one that holds no
// collection, and for a change of a file that cannot be written.
void CheckKeptCollectionFile(const TCliOptions& Options, const TCollectionLook& Look);

// The line shown at the start of a run on a kept file: what it holds, what is done already.
QString KeptCollectionSummary(const TCliOptions& Options, const TCollectionProbe& Probe);

// True when the run only reads the kept file: an export or a genre list, no genre option and
// no resume. Such a run works on the checked copy and leaves the file as it is.
bool ReadsOnly(const TCliOptions& Options);

// The marketplace a run on the kept file uses: the file's, unless a new collection or an
// explicit root of a run that only reads names another (Own: the settings' and the command
// line's).
TMarketplaceRoots KeptCollectionRoots(const TCliOptions& Options, const TCollectionProbe& Probe,
                                      const TMarketplaceRoots& Own);

// The kept file of one run, from the checks to the open collection. Nothing is changed before
// every check has passed: a new file is made under a temporary name and gets its name only
// when Ready is called, after the genre list has been checked against the options.
class TKeptCollectionFile {
  public:
    // Looks at the file, checks it against the options, and opens it in Open with the roots
    // the run uses. Throws as CheckKeptCollectionFile and TOpenCollection do.
    TKeptCollectionFile(const TCliOptions& Options, TOpenCollection& Open);

    const TCollectionProbe& Probe() const { return FLook.Probe; }
    // Everything checked: a new file gets its name; a new collection in an existing file
    // keeps the roots it is collected from.
    void Ready();

  private:
    const TCliOptions& FOptions;
    TOpenCollection& FOpen;
    TCollectionLook FLook;
};

// The message for a storage failure of the run's database: names the file, says that the
// run stopped with what it had committed, and how to go on.
QString StorageFailureMessage(const TCliOptions& Options, const QString& DatabaseFile,
                              const QString& EngineText);

// The message for a server lost in the middle of a run: says that what was committed stays on
// the server and how to go on.
QString ServerLostMessage(const QString& Address, const QString& EngineText);
