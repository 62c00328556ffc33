#pragma once

#include <vector>

#include "model/collection_state.h"
#include "model/page_validators.h"

class TDbQuery;
struct TShop;

// What the detail walk writes for the shops it visited: each shop's details when its page
// was read (as TShopRepository::SetDetail writes them, each text passed as a VARCHAR of its
// column's length), its state, and the run's walk position after the last of them (as
// TCollectionState::ShopVisited keeps them). Up to ShopVisitsPerStatement shops go in one
// statement: on a server every statement is a round trip. Run moves on only when the
// statement succeeded; when it fails nothing of it is stored. Starts and commits nothing.
struct TShopVisitRecord {
    const TShop* Shop;
    bool PageRead;
    // Why the page was given up, when it was not read.
    TPageFailure Failure = TPageFailure::None;
    // The validators the page came with, and whether it answered "not modified".
    TPageAnswer Answer = {};
};

// The declared lengths of SHOP_STATE.ETAG and LAST_MODIFIED (refresh_state.h).
inline constexpr int ETagChars = 200;
inline constexpr int LastModifiedChars = 100;

inline constexpr int ShopVisitsPerStatement = 16;

// Visits in walk order, at most ShopVisitsPerStatement of them.
void WriteShopVisits(TDbQuery& Query, TCollectionRun& Run,
                     const std::vector<TShopVisitRecord>& Visits);
