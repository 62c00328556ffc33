#pragma once

#include <QString>
#include <optional>

#include "model/collection_state.h"
#include "model/viewer_check_list.h"

// What may be done to an open collection, decided in one place for both programs. Each refusal
// comes with the words both programs say; a program adds how to go on in its own terms (an
// option, a menu entry).

// Where the open collection lives.
enum class TCollectionPlace {
    // The temporary database of one run: nothing is kept.
    RunDatabase,
    // A kept file that this program writes.
    KeptFile,
    // A checked copy of a kept file or a server collection: the original is never changed,
    // because it cannot be written or because the use only reads.
    ReadOnlyCopy,
    // A collection on a server that this program collects into, holding the collector's lock.
    ServerCollector,
    // A collection on a server that this program only shows, following what is committed there.
    ServerViewer,
};

// What may be asked of an open collection.
enum class TCollectionAction {
    Collect,    // a new collection: the stored shops are emptied first
    Resume,     // the last run goes on from where it stopped
    Update,     // a run that adds the shops not stored yet
    Export,     // a CSV or workbook of the shops
    EditMarks,  // the check list's marks follow an edited list
};

// Why an action is refused.
enum class TRefusalReason {
    NotKept,          // resume and update need a kept collection
    ViewerOnly,       // a viewer of a server collection only shows and exports
    ReadOnly,         // the kept file cannot be written
    NothingToResume,  // the file holds no run yet
    Interrupted,      // an update would leave an interrupted collection unfinishable
    StoredShops,      // a new collection would throw the stored shops away
    StoredMarks,      // the collection keeps no marks of a viewer's own
};

struct TRefusal {
    TRefusalReason Reason;
    // Japanese, naming the collection; without the program's way to go on.
    QString Text;
};

// What the rules look at.
struct TCollectionFacts {
    TCollectionPlace Place = TCollectionPlace::RunDatabase;
    // The user's file or the server address, as the messages name it.
    QString Name;
    TCollectionCounts Counts;
    std::optional<TCollectionRun> LastRun;
    TCheckMarks Marks = TCheckMarks::Stored;
};

// Nothing when Action is allowed, else why not.
std::optional<TRefusal> CollectionRefusal(const TCollectionFacts& Facts,
                                          TCollectionAction Action);

// True when the file's last run is a collection that was interrupted: an update now would
// start a run of its own, and what that collection had left could no longer be resumed.
bool UpdateWouldStrandCollection(const std::optional<TCollectionRun>& LastRun);

// The file cannot be written (its mode, a read-only mount, immutable): names the file and says
// what needs a writable one.
QString ReadOnlyCollectionText(const QString& FileName);

// The engine could not write the run's database (no space, a file-size limit, an I/O error):
// names the file and says that the run stopped there.
QString StorageFailureText(const QString& DatabaseFile);
