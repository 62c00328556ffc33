#include "crawler/shop_visit_writer_thread.h"

#include "crawler/group_commit.h"
#include "database/database_error.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_visit_writer.h"

TShopVisitWriterThread::TShopVisitWriterThread(TShopDatabase& Database, TCollectionRun& Run)
    : FData(Database), FRun(Run), FThread([this] { Loop(); }) {}

TShopVisitWriterThread::~TShopVisitWriterThread() {
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TShopVisitWriterThread::Submit(TVisitGroup Group) {
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [&] { return FQueue.size() < 2 || FError || FRefused; });
    if (FError) std::rethrow_exception(FError);
    FQueue.push_back(std::move(Group));
    FWake.notify_all();
}

TShopVisitWriterThread::TDrained TShopVisitWriterThread::Drain() {
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [&] { return !FBusy && (FQueue.empty() || FError || FRefused); });
    if (FError) std::rethrow_exception(FError);
    TDrained drained;
    drained.Left.assign(std::make_move_iterator(FQueue.begin()),
                        std::make_move_iterator(FQueue.end()));
    FQueue.clear();
    FRefused = false;
    drained.Uncommitted = FUncommitted;
    FUncommitted = 0;
    return drained;
}

void TShopVisitWriterThread::Loop() {
    for (;;) {
        TVisitGroup* group = nullptr;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FStop || (!FQueue.empty() && !FRefused && !FError); });
            if (FStop) return;
            group = &FQueue.front();  // stays in place: only this thread takes from the front
            FBusy = true;
        }
        bool written = false;
        std::exception_ptr error;
        try {
            Write(*group);
            written = true;
        } catch (const EStorageError&) {
            error = std::current_exception();
        } catch (const std::exception&) {
            // Left at the front for the walk, which writes it shop by shop.
        }
        {
            std::lock_guard lock(FMutex);
            if (written) FQueue.pop_front();
            else if (error) FError = error;
            else FRefused = true;
            FBusy = false;
        }
        FWake.notify_all();
    }
}

void TShopVisitWriterThread::Write(TVisitGroup& Group) {
    std::vector<TShopVisitRecord> records;
    for (const THeldVisit& visit : Group) records.push_back({&visit.Shop, visit.Read});
    TDBUtils::EnsureTransaction(FData.WorkTransaction);
    WriteShopVisits(FData.WorkQuery, FRun, records);
    if (FUncommitted == 0) FOldest = std::chrono::steady_clock::now();
    FUncommitted += static_cast<int>(Group.size());
    if (std::chrono::steady_clock::now() - FOldest >= TGroupCommit::MaxDelay ||
        FUncommitted >= TGroupCommit::MaxUnits) {
        FData.WorkTransaction.Commit();
        FUncommitted = 0;
    }
}
