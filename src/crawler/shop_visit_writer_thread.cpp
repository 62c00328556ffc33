/*
 * Visit groups pass from the job thread to one database thread through a queue, with one mutex and
 * one condition variable guarding all shared state. Submit appends an entry, and Loop runs Carry
 * on the front one with the lock released and pops it only after success. A refused or failed
 * entry stays at the front and keeps Loop from taking another. Drain then rethrows the stored
 * error, or returns what is left and lets Loop go on.
 */
#include "crawler/shop_visit_writer_thread.h"

#include "database/database_error.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_visit_writer.h"

TShopVisitWriterThread::TShopVisitWriterThread(TShopDatabase& Database, TCollectionRun& Run,
                                               std::function<TTime()> Now)
    : FData(Database), FRun(Run), FNow(std::move(Now)), FThread([this] { Loop(); }) {}

TShopVisitWriterThread::~TShopVisitWriterThread() {
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TShopVisitWriterThread::Submit(TVisitGroup Group, bool Commit) {
    std::unique_lock lock(FMutex);
    // The entry being written still counts towards the two. FError and FRefused must end the wait
    // as well: nothing is popped after either, so a full queue would block for good.
    FWake.wait(lock, [&] { return FQueue.size() < 2 || FError || FRefused; });
    if (FError) std::rethrow_exception(FError);
    FQueue.push_back({std::move(Group), Commit});
    FWake.notify_all();
}

TShopVisitWriterThread::TDrained TShopVisitWriterThread::Drain() {
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [&] { return !FBusy && (FQueue.empty() || FError || FRefused); });
    if (FError) std::rethrow_exception(FError);
    TDrained drained;
    for (THandOver& handOver : FQueue) {
        drained.CommitLeft = drained.CommitLeft || handOver.Commit;
        // An entry with an empty group and Commit set shows up only in CommitLeft.
        if (!handOver.Group.empty()) drained.Left.push_back(std::move(handOver.Group));
    }
    FQueue.clear();
    // Lets Loop write again from the next Submit on; FError is not cleared, so later calls rethrow
    // it.
    FRefused = false;
    return drained;
}

TShopVisitWriterThread::TCommits TShopVisitWriterThread::Commits() {
    std::lock_guard lock(FMutex);
    return FCommits;
}

void TShopVisitWriterThread::Loop() {
    for (;;) {
        THandOver* handOver = nullptr;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FStop || (!FQueue.empty() && !FRefused && !FError); });
            if (FStop) return;
            handOver = &FQueue.front();  // stays in place: only this thread takes from the front
            // Keeps Drain from clearing the queue while handOver is used without the lock; a
            // push_back on a deque leaves references to its elements valid.
            FBusy = true;
        }
        bool refused = false;
        std::exception_ptr error;
        try {
            refused = !Carry(*handOver);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(FMutex);
            if (error) FError = error;
            else if (refused) FRefused = true;
            else FQueue.pop_front();
            FBusy = false;
        }
        FWake.notify_all();
    }
}

void WriteVisitGroup(TShopDatabase& Database, TCollectionRun& Run, const TVisitGroup& Group) {
    std::vector<TShopVisitRecord> records;
    records.reserve(Group.size());
    // Each record points into Group, which must therefore outlive the write.
    for (const THeldVisit& visit : Group) records.push_back({&visit.Shop, visit.Read, visit.Failure, visit.Answer});
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    WriteShopVisits(Database.WorkQuery, Run, records);
}

bool TShopVisitWriterThread::Carry(THandOver& HandOver) {
    if (!HandOver.Group.empty()) {
        try {
            WriteVisitGroup(FData, FRun, HandOver.Group);
        } catch (const EStorageError&) {
            throw;
        } catch (const std::exception&) {
            return false;  // left at the front for the walk, which writes it shop by shop
        }
    }
    if (!HandOver.Commit) return true;
    // Any failure of the commit is the run's: what was written is not kept.
    if (FData.WorkTransaction.Active()) FData.WorkTransaction.Commit();
    const TTime end = FNow();
    std::lock_guard lock(FMutex);
    ++FCommits.Made;
    FCommits.LastEnd = end;
    return true;
}
