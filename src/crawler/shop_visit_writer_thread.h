#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "model/collection_state.h"
#include "model/page_validators.h"
#include "model/shop.h"

class TShopDatabase;
struct TCollectionRun;

// A visited shop not written yet: its details when its page was read, else its number only.
struct THeldVisit {
    TShop Shop;
    bool Read = false;
    TPageFailure Failure = TPageFailure::None;  // why, when it was not read
    TPageAnswer Answer = {};
};
using TVisitGroup = std::vector<THeldVisit>;

// Writes Group in one statement (model/shop_visit_writer.h) in the database's transaction,
// started when none is; throws as WriteShopVisits does, and then nothing of it is stored.
void WriteVisitGroup(TShopDatabase& Database, TCollectionRun& Run, const TVisitGroup& Group);

// The hand-off between the detail walk and the thread that writes its visited shops (see
// model/shop_visit_writer.h), so that the database works while the walk asks for the next
// pages. The walk's commit point (crawler/commit_point.h) decides what is written and when
// it is committed; this thread only carries it out, in the order handed over.
//
// Threading contract:
// - Submit and Drain are called on the job thread only (the walk), never at the same time.
// - Between the first Submit and the next Drain the database belongs to this thread: the walk
//   neither reads nor writes it meanwhile. After Drain it is the walk's again until the next
//   Submit.
// - Submit waits while two hand-overs wait already; Drain waits until this thread is idle with
//   nothing it could still write. Neither waits for the marketplace or a pause.
// - A storage failure (EStorageError) of a group, or any failure of a commit, stops the
//   writing: nothing handed over later is written or committed, and the next Submit or Drain
//   rethrows it on the job thread, which ends the run (the transaction is never committed, so
//   the visits since the last commit stay unvisited for a resume).
// - Another failure of a group's statement (the engine refused one shop of it) leaves that
//   group and every later one unwritten; Drain returns them, and the walk writes them shop by
//   shop to find the one at fault.
class TShopVisitWriterThread {
  public:
    using TTime = std::chrono::steady_clock::time_point;

    // Now: the clock the commits' ends are told in (called on this thread).
    TShopVisitWriterThread(TShopDatabase& Database, TCollectionRun& Run,
                           std::function<TTime()> Now);
    // Stops after the hand-over in hand; those still waiting are dropped (not written).
    ~TShopVisitWriterThread();
    TShopVisitWriterThread(const TShopVisitWriterThread&) = delete;
    TShopVisitWriterThread& operator=(const TShopVisitWriterThread&) = delete;

    // Hands a group over (it may be empty); with Commit, the work transaction is committed
    // once the group is written. Rethrows a failure of an earlier hand-over (see above).
    void Submit(TVisitGroup Group, bool Commit);

    struct TDrained {
        // The groups not written, in order: from the first one the engine refused on.
        std::vector<TVisitGroup> Left;
        // A commit was asked for with one of them, and has not been made.
        bool CommitLeft = false;
    };
    // Waits until the thread is idle with nothing it could still write; rethrows a failure
    // (see above).
    TDrained Drain();

    // The commits made so far, and when the last one ended. Called on the job thread; does not
    // wait for the writing.
    struct TCommits {
        int Made = 0;
        TTime LastEnd{};
    };
    TCommits Commits();

  private:
    struct THandOver {
        TVisitGroup Group;
        bool Commit = false;
    };

    void Loop();
    // Writes the group and commits when asked; false when the engine refused the group.
    bool Carry(THandOver& HandOver);

    TShopDatabase& FData;
    TCollectionRun& FRun;
    std::function<TTime()> FNow;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<THandOver> FQueue;
    bool FBusy = false;
    bool FRefused = false;  // the front group was refused: nothing more is written
    bool FStop = false;
    std::exception_ptr FError;
    TCommits FCommits;
    std::thread FThread;  // last: started once everything above is set
};
