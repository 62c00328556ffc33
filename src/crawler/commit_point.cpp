#include "crawler/commit_point.h"

#include <algorithm>
#include <utility>

#include "crawler/http_client.h"
#include "crawler/http_error_text.h"
#include "crawler/job_host.h"
#include "database/database_error.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_visit_writer.h"
#include "utility/app_options.h"

TCommitPoint::TCommitPoint(IJobHost& Host, TShopDatabase& Database, TCollectionRun& Run,
                           std::function<TGroupCommitPolicy::TTime()> Now)
    : FHost(Host), FData(Database), FRun(Run), FPolicy(std::move(Now)) {
    // With pauses the pause hides the writing anyway.
    if (AppOptions().PauseMs <= 0)
        FWriter = std::make_unique<TShopVisitWriterThread>(Database, Run,
                                                           [this] { return FPolicy.Now(); });
}

TCommitPoint::~TCommitPoint() = default;

void TCommitPoint::BeginUnit() {
    TakeDatabase();
    // Whatever else committed the transaction took the waiting units with it.
    if (!FData.WorkTransaction.Active()) FPolicy.Committed();
    TDBUtils::EnsureTransaction(FData.WorkTransaction);
    FInUnit = true;
}

void TCommitPoint::EndUnit() {
    FInUnit = false;
    FPolicy.Added(1);
    if (FPolicy.Due()) CommitWaiting();
}

void TCommitPoint::AddVisit(const TShop& Shop, bool Read, TPageFailure Failure,
                            const TPageAnswer& Answer) {
    const bool full = static_cast<int>(FHeld.size()) + 1 == ShopVisitsPerStatement;
    if (!FWriter) {
        BeginUnit();
        FHeld.push_back({Shop, Read, Failure, Answer});
        if (full) WriteGroup(std::exchange(FHeld, {}));
        EndUnit();
        return;
    }
    FHeld.push_back({Shop, Read, Failure, Answer});
    FPolicy.Added(1);
    if (!CommitUnderWay() && FPolicy.Due()) {
        CommitWaiting();
    } else if (full) {
        FWriter->Submit(std::exchange(FHeld, {}), false);
        FLent = true;
    }
}

void TCommitPoint::BeforeWait(int Milliseconds) {
    if (Milliseconds > 0) CommitAll();
}

void TCommitPoint::AwaitAnswer(THttpClient& Client) {
    // While the writer thread's commit is under way, the answer is awaited in short slices, so
    // that the units waiting are committed soon after it ends.
    constexpr std::chrono::milliseconds Slice{5};
    for (;;) {
        if (FInUnit) return;  // nothing can be committed before the unit is whole
        const bool underWay = CommitUnderWay();
        const auto deadline = FPolicy.Deadline();
        if (!deadline) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - FPolicy.Now());
        if (underWay) {
            if (Client.WaitForAnswer(std::clamp(left, std::chrono::milliseconds{1}, Slice))) return;
        } else if (left.count() > 0) {
            if (Client.WaitForAnswer(left)) return;
        } else {
            CommitWaiting();
        }
    }
}

bool TCommitPoint::CommitUnderWay() {
    if (FCommitsAsked == FCommitsSeen) return false;
    const TShopVisitWriterThread::TCommits commits = FWriter->Commits();
    if (commits.Made < FCommitsAsked) return true;
    FCommitsSeen = commits.Made;
    FPolicy.WaitFrom(commits.LastEnd);
    return false;
}

void TCommitPoint::TakeDatabase() {
    if (!FLent) return;
    TShopVisitWriterThread::TDrained drained = FWriter->Drain();
    FLent = false;
    // A commit asked for with a group the engine refused was not made: it is made below.
    FCommitsAsked = FCommitsSeen = FWriter->Commits().Made;
    for (const TVisitGroup& group : drained.Left) WriteGroup(group);
    if (drained.CommitLeft) CommitTransaction();
}

void TCommitPoint::CommitAll() {
    if (FInUnit) return;
    TakeDatabase();
    WriteHeld();
    if (FPolicy.Waiting() > 0) CommitTransaction();
    FPolicy.Committed();
}

void TCommitPoint::CommitWaiting() {
    if (FInUnit) return;
    if (FWriter && (FLent || !FHeld.empty())) {
        FWriter->Submit(std::exchange(FHeld, {}), true);
        ++FCommitsAsked;
        FLent = true;
    } else {
        WriteHeld();
        CommitTransaction();
    }
    FPolicy.Committed();
}

void TCommitPoint::CommitTransaction() {
    if (FData.WorkTransaction.Active()) FData.WorkTransaction.Commit();
}

void TCommitPoint::WriteHeld() {
    if (!FHeld.empty()) WriteGroup(std::exchange(FHeld, {}));
}

void TCommitPoint::WriteGroup(const TVisitGroup& Group) {
    try {
        WriteVisitGroup(FData, FRun, Group);
    } catch (const EStorageError&) {
        // The disk's fault, not the shops': they stay unvisited, the walk stops.
        throw;
    } catch (const std::exception&) {
        // One statement: nothing of it was stored. Shop by shop, to find the one at fault.
        for (const THeldVisit& held : Group) WriteOne(held);
    }
}

void TCommitPoint::WriteOne(const THeldVisit& Visit) {
    const TShop& Shop = Visit.Shop;
    if (Visit.Read) {
        try {
            WriteShopVisits(FData.WorkQuery, FRun, {{&Shop, true, TPageFailure::None, Visit.Answer}});
            return;
        } catch (const EStorageError&) {
            throw;
        } catch (const std::exception& error) {
            FHost.ShowError(error);
            const QString url = Shop.FUrl.isEmpty() ? QString() : Shop.GetInfoUrl(FData.Roots().Root);
            FHost.LogFailure(FailureEntry(
                Shop.FShopName + QStringLiteral("：詳細を保存できませんでした。"), error, url));
        }
    }
    try {
        WriteShopVisits(FData.WorkQuery, FRun, {{&Shop, false, Visit.Failure, Visit.Answer}});
    } catch (const EStorageError&) {
        throw;  // nothing of this shop is kept: the caller rolls the transaction back
    } catch (...) {
        FData.WorkTransaction.Commit();
        throw;
    }
}
