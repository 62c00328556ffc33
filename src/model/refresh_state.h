#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "model/collection_state.h"
#include "model/page_validators.h"

class TDbQuery;

// What a kept collection keeps so that it stays true to the marketplace (format 4), beside
// the tables of collection_state.h:
//   SHOP_STATE        + GONE_ON: the day the shop was found gone (no longer listed, or its
//                       page answered 404/410 after an earlier read); null while it is there.
//                     + LAST_READ: when its page was last read successfully (a 304 counts);
//                       null for never. Indexed with GONE_ON and PAGE_READ, so choosing the
//                       least recently read shops is one walk down an index.
//                     + ETAG, LAST_MODIFIED: the validators that read came with.
//                     + LISTED_RUN: the last run whose listing walk listed the shop.
//                     + VISIT_RUN: the last refresh run whose detail walk visited the shop.
//                     + READ_RUN: the last run whose detail walk read its page.
//   COLLECTION_RUNS   + REFRESH_LIMIT: how many known shops a refresh run re-reads (-1: all).
//   RUN_GENRES        + SKIPPED: a listing page of the genre was skipped in that run, so its
//                       shops cannot be told gone.
//   SHOP_CHANGES      one row per changed field: shop, run, column, old and new value, when.
//
// The change rows are written by triggers in the same statement as the write they describe
// (a detail re-read in SHOPS, a shop that appears, goes or comes back in SHOP_STATE), so no
// write path can store a change without its row, nor a row without its change. A detail
// change is recorded only when the shop's page had been read before: the first read of a
// page is no change.

// The SHOP_CHANGES column of a shop that appeared, went or came back; its values are "1"
// (listed) and "0" (not listed).
inline constexpr const char* ListedColumn = "LISTED";

struct TShopChange {
    QString ReadAt;  // local time, "YYYY-MM-DD HH:MM:SS"
    QString Genre;
    QString ShopName;
    QString Url;
    QString Column;  // a SHOPS column name, or ListedColumn
    QString OldValue;
    QString NewValue;
};

// What one refresh (or update) run did, counted from the file, so that a resumed run counts
// what its first process did too.
struct TRefreshCounts {
    int Reread = 0;      // known shops whose page was read again (304 included)
    int Changed = 0;     // of those, shops with at least one changed field
    int Unchanged = 0;   // Reread - Changed
    int Gone = 0;
    int Back = 0;
    int New = 0;
    int Unreadable = 0;  // known shops whose page failed with passing failures only
    bool operator==(const TRefreshCounts&) const = default;
};

class TRefreshState {
  public:
    // Adds everything above to a collection's tables (new or of format 3), committing in
    // Transaction's steps: the engine uses a table's new columns only once they are committed.
    static void AddTables(class TDbTransaction& Transaction, TDbQuery& Query);
    // True when the database has the tables above.
    static bool Present(TDbQuery& Query);

    // A refresh run's limit (-1: every known shop), kept with the run for a resume.
    static void SaveLimit(TDbQuery& Query, qint32 RunId, int Limit);
    static int Limit(TDbQuery& Query, qint32 RunId);

    // A listing page of Run was read: its stored shops (by address) are listed in this run;
    // one that was gone is back.
    static void MarkListed(TDbQuery& Query, qint32 RunId, const QStringList& Urls);
    // A listing page of the run's genre GenreIndex was skipped.
    static void MarkGenreSkipped(TDbQuery& Query, qint32 RunId, int GenreIndex);
    // The listing walk of Run ended: the known shops of its genres whose every page was read,
    // that no page listed, are gone from today.
    static int MarkUnlistedGone(TDbQuery& Query, qint32 RunId);

    // Enters the detail phase of a refresh: the walk covers every shop whose page was never
    // read, and at most Limit (all for -1) of the others; gone shops are left out. Returns the
    // number (also stored in the run).
    static int BeginDetails(TDbQuery& Query, TCollectionRun& Run, int Limit);
    // The next shops for Run's walk, least recently read first (never read first of all), at
    // most Count, none it visited already; their validators in Validators, in the same order.
    static std::vector<TShop> NextShops(TDbQuery& Query, qint32 RunId, int Count,
                                        std::vector<TPageValidators>& Validators);

    static TRefreshCounts Counts(TDbQuery& Query, qint32 RunId);
    // Changes recorded by RunId, or (RunId 0) since the start of Since, in time order. Gone
    // shops and shops of a collection run are among them.
    static std::vector<TShopChange> Changes(TDbQuery& Query, qint32 RunId, const QDate& Since = {});
    // A new collection forgets the changes of the shops it throws away.
    static void ForgetChanges(TDbQuery& Query);

  private:
    static void AddColumnsAndTable(class TDbTransaction& Transaction, TDbQuery& Query);
};
