/*
 * Feeds the detail walk of a refresh run one shop at a time. Next serves from a queue and calls
 * ReadBatch when the queue is empty, until the run's remaining count is used up or the database
 * has no more to give. Handed-out ids are remembered, because a later read can return them again.
 */
#include "crawler/refresh_shops.h"

#include <utility>

#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/refresh_state.h"
#include "model/shop_database.h"

namespace {

constexpr int Batch = 256;

}  // namespace

TRefreshShops::TRefreshShops(TShopDatabase& Database, const TCollectionRun& Run,
                             std::function<void()> BeforeRead)
    : FData(Database),
      FRunId(Run.Id),
      FLeft(Run.DetailTotal - Run.DetailDone),
      FBeforeRead(std::move(BeforeRead)) {}

std::optional<TShopToVisit> TRefreshShops::Next() {
    if (FLeft <= 0) return std::nullopt;
    if (FShops.empty() && !FEnded) ReadBatch();
    if (FShops.empty()) return std::nullopt;
    TShopToVisit next = std::move(FShops.front());
    FShops.pop_front();
    FHanded.insert(next.Shop.FID);
    --FLeft;
    return next;
}

void TRefreshShops::ReadBatch() {
    // Runs before Active() is tested, so that a transaction the callback ends is not taken for one
    // still open.
    FBeforeRead();
    const bool own = !FData.WorkTransaction.Active();
    TDBUtils::EnsureTransaction(FData.WorkTransaction);
    std::vector<TPageValidators> validators;
    // A few more than a batch: the shops handed out last may come again.
    std::vector<TShop> shops =
        TRefreshState::NextShops(FData.WorkQuery, FRunId, Batch + 4, validators);
    // Commits only a transaction begun here; one that was already open stays with its owner.
    if (own) FData.WorkTransaction.Commit();
    // Fewer than the 260 rows asked for means that the query has run dry.
    FEnded = static_cast<int>(shops.size()) < Batch + 4;
    for (size_t i = 0; i < shops.size(); ++i) {
        if (FHanded.count(shops[i].FID)) continue;
        FShops.push_back({std::move(shops[i]), std::move(validators[i])});
    }
    // A full read of nothing but handed-out shops also ends the walk.
    if (FShops.empty()) FEnded = true;
}

void BeginRefreshDetails(TShopDatabase& Database, TCollectionRun& Run) {
    TRefreshState::MarkUnlistedGone(Database.WorkQuery, Run.Id);
    // The limit is read back by run id, so a resumed run uses the number saved at its start.
    TRefreshState::BeginDetails(Database.WorkQuery, Run,
                                TRefreshState::Limit(Database.WorkQuery, Run.Id));
}
