#pragma once

class TDbQuery;
struct TShop;
struct TCollectionRun;

// What the detail walk writes for one visited shop, in one statement: its details when its
// page was read (as TShopRepository::SetDetail writes them, each text passed as a VARCHAR of
// its column's length), its state and the run's walk position (as
// TCollectionState::ShopVisited keeps them). On a server every statement is a round trip;
// this is the walk's only one per shop. Run moves on only when the statement succeeded;
// when it fails nothing of it is stored. Starts and commits nothing.
void WriteShopVisit(TDbQuery& Query, TCollectionRun& Run, const TShop& Shop, bool PageRead);
