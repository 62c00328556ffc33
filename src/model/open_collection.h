#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "model/collection_file.h"
#include "model/collection_rules.h"

class TShopDatabase;

// How a program means to use a kept collection it opens.
enum class TCollectionUse {
    // Collect, resume or update: the file itself is attached (made when missing), unless it
    // cannot be written, when its checked copy is shown instead.
    Change,
    // Export or list genres only: the checked copy is attached and the file stays as it is.
    Read,
    // Show a collection on a server and follow what its collector commits, never locking it.
    View,
};

// What a look at a kept collection found, before anything of it is attached: the rules can be
// asked about it while the file is still exactly as it was.
struct TCollectionLook {
    QString Name;
    TCollectionPlace Place = TCollectionPlace::KeptFile;
    TCollectionProbe Probe;
    TCollectionFacts Facts() const;
};

// The collection that is open in a program: where it lives (a temporary run database, a kept
// file, a checked read-only copy, a server collection as its collector or as a viewer), the
// attachment of the program's shop database to it, the marketplace roots it was collected
// from, whose check-list marks it shows, what it holds and what it allows. Both programs open,
// ask and close through it; the jobs and exports act on its database.
//
// One thread at a time: the program's front end while no job runs, else the job.
class TOpenCollection {
  public:
    explicit TOpenCollection(TShopDatabase& Database);
    ~TOpenCollection();
    TOpenCollection(const TOpenCollection&) = delete;
    TOpenCollection& operator=(const TOpenCollection&) = delete;

    // Looks at Name (a file or a server address) without changing a byte of it, and settles
    // where it would live for Use. Throws ECollectionFileError for a collection that cannot be
    // used (collection_file.h), and for a server collection to view that does not exist.
    static TCollectionLook Look(const QString& Name, TCollectionUse Use);

    // Closes what is open, then opens a new, empty temporary database in FileName.
    void OpenRunDatabase(const QString& FileName);
    // Closes what is open, then attaches the database where Look settled. A missing file is
    // made with NewRoots under a temporary name and gets its name from Publish. Throws
    // ECollectionFileError; nothing is open then. An older file's upgrade tells Progress how
    // far it is and stops when it asks (ECollectionOpenCancelled, the file as it was).
    void Open(TCollectionLook Look, const TMarketplaceRoots& NewRoots,
              const TWorkProgress& Progress = {});
    // A file made by Open gets its name (collection_file.h: TNewCollectionFile::Publish).
    void Publish();
    // Lets go of the database, and then of a copy it was attached to.
    void Close();

    TShopDatabase& Database() { return FDatabase; }
    TCollectionPlace Place() const { return FPlace; }
    // Anything but the temporary run database.
    bool Kept() const { return FPlace != TCollectionPlace::RunDatabase; }
    // The user's file or the server address; empty for the run database.
    const QString& Name() const { return FName; }
    // The database file attached: the run's, the copy's, the kept file or the address.
    QString DatabaseFileName() const;
    // The marketplace the collection was collected from; nothing for the run database and for
    // a file made before the roots were kept.
    const std::optional<TMarketplaceRoots>& StoredRoots() const { return FStoredRoots; }
    // The roots its addresses are built on, by the jobs and the exports that act on its
    // database: from Open on the stored ones, else the settings' and the command line's
    // (ProcessRoots). No option of the process is changed for them.
    TMarketplaceRoots Roots() const;
    // Builds its addresses on Roots instead, until it is closed.
    void UseRoots(const TMarketplaceRoots& Roots);
    // Whose check-list marks it shows and exports: a viewer's own where the collection keeps
    // them, else the stored ones.
    TCheckMarks Marks() const { return FMarks; }

    // What it holds now, read from the database (the front end's, while no job runs).
    TCollectionCounts Counts();
    std::optional<TCollectionRun> LastRun();
    // The last run has not finished: a resume has something to go on with.
    bool Resumable();
    // The shops that the last run added, when it was an update of a kept collection.
    std::vector<qint32> LastUpdateShopIds();
    TCollectionFacts Facts();
    // Nothing when Action is allowed now, else why not (collection_rules.h).
    std::optional<TRefusal> Refusal(TCollectionAction Action);

  private:
    void Attach(TCollectionLook& Look, const TMarketplaceRoots& NewRoots,
                const TWorkProgress& Progress);
    void ReadStoredRoots();

    TShopDatabase& FDatabase;
    TCollectionPlace FPlace = TCollectionPlace::RunDatabase;
    QString FName;
    QString FRunFileName;
    // The checked copy that a read-only place is attached to.
    std::shared_ptr<ITempFile> FCopy;
    std::unique_ptr<TNewCollectionFile> FNewFile;
    std::optional<TMarketplaceRoots> FStoredRoots;
    TCheckMarks FMarks = TCheckMarks::Stored;
};
