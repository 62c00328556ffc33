#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "model/shop.h"

class TShopDatabase;
struct TCollectionRun;

// A visited shop not written yet: its details when its page was read, else its number only.
struct THeldVisit {
    TShop Shop;
    bool Read = false;
};
using TVisitGroup = std::vector<THeldVisit>;

// Writes groups of visited shops (see model/shop_visit_writer.h) on a thread of its own, so
// that the database works while the walk asks for the next pages; it commits what it wrote
// once the oldest uncommitted group is a group commit's delay old. The walk and this thread
// never use the database at the same time: the walk touches the database only after Drain,
// and hands over nothing meanwhile. Groups are written in the order handed over.
class TShopVisitWriterThread {
  public:
    TShopVisitWriterThread(TShopDatabase& Database, TCollectionRun& Run);
    // Stops after the group in hand; groups still waiting are dropped (not written).
    ~TShopVisitWriterThread();
    TShopVisitWriterThread(const TShopVisitWriterThread&) = delete;
    TShopVisitWriterThread& operator=(const TShopVisitWriterThread&) = delete;

    // Hands a group over; waits while two are waiting already. Rethrows a storage failure
    // of an earlier group.
    void Submit(TVisitGroup Group);

    struct TDrained {
        // The groups not written, in order: from the first one the engine refused on.
        std::vector<TVisitGroup> Left;
        // Visits written and not committed yet.
        int Uncommitted = 0;
    };
    // Waits until the thread is idle with nothing it could still write; rethrows a storage
    // failure (nothing written after it).
    TDrained Drain();

  private:
    void Loop();
    void Write(TVisitGroup& Group);

    TShopDatabase& FData;
    TCollectionRun& FRun;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TVisitGroup> FQueue;
    bool FBusy = false;
    bool FRefused = false;  // the front group was refused: nothing more is written
    bool FStop = false;
    std::exception_ptr FError;
    int FUncommitted = 0;
    std::chrono::steady_clock::time_point FOldest;
    std::thread FThread;  // last: started once everything above is set
};
