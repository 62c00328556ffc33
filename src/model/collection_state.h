#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/marketplace_roots.h"
#include "model/shop.h"

class TDbQuery;

// What a collection has done so far, kept in the collection's own database beside the shop
// tables, so that an interrupted collection can go on where it stopped and a later one can
// skip the shops whose page was read already.
//
// Tables (beside SHOPS, GENRE_URLS and CHECK_LIST, which they only refer to by shop number):
//   VANTREL_COLLECTION  one row: the format version; its presence marks a collection file.
//                       Also the marketplace's roots the collection comes from (columns
//                       added later: a file made before has none, and runs on it use the
//                       roots of the command line or the settings, as they always did)
//   COLLECTION_RUNS     one row per run: kind, phase, listing position, detail-walk position
//   RUN_GENRES          the genres a run selected, in order
//   SHOP_STATE          one row per stored shop: the run that stored it, whether its
//                       information page has been read successfully, and else why the
//                       last walk that visited it gave the page up
//
// Every writer here starts and commits nothing: the job writes the state in the same
// transaction as the work it describes (the stored listing page, the shop's details), so the
// file never claims more or less than it holds.
// Refresh: an update that also reads the known shops' pages again (refresh_state.h).
enum class TRunKind { Collection, Update, Refresh };

// Listing: walking the listing pages. Details: reading information pages. Finished: the
// check list has been applied after the detail walk; nothing is left to resume.
enum class TRunPhase { Listing, Details, Finished };

struct TRunGenre {
    QString Name;
    QString Url;  // the genre's first listing page
    bool operator==(const TRunGenre&) const = default;
};

struct TCollectionRun {
    qint32 Id = 0;
    TRunKind Kind = TRunKind::Collection;
    TRunPhase Phase = TRunPhase::Listing;
    std::vector<TRunGenre> Genres;
    // The listing page to request next: of Genres[GenreIndex], at PageUrl, numbered
    // PageNumber. GenreIndex == Genres.size() once every genre is walked.
    int GenreIndex = 0;
    QString PageUrl;
    int PageNumber = 1;
    // The detail walk: the last shop visited (0 before the first), how many shops the walk
    // covers and how many of them it has visited.
    qint32 LastShopId = 0;
    int DetailTotal = 0;
    int DetailDone = 0;
};


// How much of the collection a file holds, for the progress shown at a resume or update. The
// latest run keeps these counts as it goes.
// Why the detail walk gave up a shop's information page, kept in its state until the page
// is read: passing failures on every attempt, or a page that does not exist.
enum class TPageFailure : std::uint8_t { None = 0, Unreadable = 1, Missing = 2 };

// The shops whose page a run's detail walk gave up, as the file records them: the same
// whichever process of the run (a start, a resume) visited them.
struct TGivenUpShops {
    std::vector<qint32> Unreadable;  // in shop number order
    int Missing = 0;
};

struct TCollectionCounts {
    int Shops = 0;
    int PagesRead = 0;  // shops whose information page was read successfully
};

class TCollectionState {
  public:
    // The version of the tables this program writes and reads. 2: SHOPS keeps the grid's
    // sort keys and search texts (shop_grid_columns.h); a version 1 collection gets them when
    // it is opened for collecting. 3: the sort keys are kept as bytes, twice as much of each
    // key as before; a version 2 collection gets them anew when opened for collecting. 4: what
    // keeps a collection true to the marketplace (refresh_state.h).
    static constexpr int FormatVersion = 4;

    // Creates the tables above on a new database (called by the schema creation).
    static void CreateTables(TDbQuery& Query);
    // Writes the marker row; the engine fills a table only once its creation is committed.
    static void MarkFile(TDbQuery& Query);
    // The format version the database is marked with, or nothing when it has no marker
    // (a database of another program).
    static std::optional<int> StoredFormatVersion(TDbQuery& Query);

    // The roots the file keeps, or nothing: a file made before they were kept, or one whose
    // roots were never stored.
    static std::optional<TMarketplaceRoots> StoredRoots(TDbQuery& Query);
    // Keeps Roots in the file; does nothing on a file made before the roots were kept.
    static void SaveRoots(TDbQuery& Query, const TMarketplaceRoots& Roots);

    // The latest run, if any.
    static std::optional<TCollectionRun> LastRun(TDbQuery& Query);
    // Records a new run in the listing phase, positioned at the first page of the first
    // genre, and returns it. A collection run starts its counts at 0 (the job has emptied the
    // shop table), an update takes them over from the run before.
    static TCollectionRun BeginRun(TDbQuery& Query, TRunKind Kind,
                                   const std::vector<TRunGenre>& Genres);
    // Forgets every shop's state (the collection job empties SHOPS in the same transaction).
    static void ClearShopState(TDbQuery& Query);

    // Listing phase: gives every shop that has no state yet to Run (the shops the page just
    // stored), and saves the position of the next listing page.
    static void RecordListedShops(TDbQuery& Query, const TCollectionRun& Run);
    static void SaveListingPosition(TDbQuery& Query, const TCollectionRun& Run);
    // Both at once, in one statement: the shops the page of Run stored, and Next as the
    // position of the listing page to request next.
    static void RecordListingPage(TDbQuery& Query, const TCollectionRun& Run,
                                  const TCollectionRun& Next);

    // Enters the detail phase: the walk covers every shop whose page has not been read yet;
    // returns that number (also stored in the run).
    static int BeginDetails(TDbQuery& Query, TCollectionRun& Run);
    // The shops above the number After whose pages have not been read, in number order, at
    // most Count of them: number, address, genre, name and mark, the details left empty. A
    // shop whose row has gone comes with its number only.
    static std::vector<TShop> UnreadShops(TDbQuery& Query, qint32 After, int Count);
    // The walk visited ShopId; PageRead tells whether its page was read and stored.
    static void ShopVisited(TDbQuery& Query, TCollectionRun& Run, qint32 ShopId, bool PageRead,
                            TPageFailure Failure = TPageFailure::None);
    // The shops the walk of Run has visited so far (all of them once it is finished) whose
    // page it gave up.
    static TGivenUpShops GivenUpShops(TDbQuery& Query, const TCollectionRun& Run);
    // Adds SHOP_STATE.PAGE_FAILURE to a file made before it was kept (their shops count as
    // never given up); in the caller's transaction, which must commit it before it is used.
    static bool AddPageFailures(TDbQuery& Query);
    static void Finish(TDbQuery& Query, TCollectionRun& Run);

    static TCollectionCounts Counts(TDbQuery& Query);
    // The number of shops that the run stored.
    static int ShopsStoredBy(TDbQuery& Query, qint32 RunId);
    static std::vector<qint32> ShopIdsStoredBy(TDbQuery& Query, qint32 RunId);

    static QString KindName(TRunKind Kind);
    static QString PhaseName(TRunPhase Phase);
};
