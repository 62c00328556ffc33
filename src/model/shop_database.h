#pragma once

#include <memory>
#include <optional>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"
#include "model/marketplace_roots.h"

// The database components of one run. WorkQuery is the general query every store
// operation runs on; GenreShopsQuery feeds the desktop grid with one genre's shops.
// Both run in WorkTransaction, the connection's default transaction.
class TCollectorLock;

class TShopDatabase {
  public:
    TShopDatabase();
    // Closes the queries and the connection (committing an active transaction).
    ~TShopDatabase();
    TShopDatabase(const TShopDatabase&) = delete;
    TShopDatabase& operator=(const TShopDatabase&) = delete;

    // Connects to a new database with the schema in FileName (a temporary file's name, whose
    // content is replaced), without forced writes: from the registered schema image when
    // there is a usable one, else created table by table.
    void CreateNew(const QString& FileName);

    // Declaration order is construction order: the connection outlives what uses it.
    TDbConnection Connection;
    TDbTransaction WorkTransaction;
    TDbQuery WorkQuery;
    TDbQuery GenreShopsQuery;  // "select * from SHOPS where genre=:GENRE"
    // Held while this program collects into a collection on a server (collector_lock.h).
    std::unique_ptr<TCollectorLock> CollectorLock;
    // The marketplace this collection's addresses are built on, when it is not the process's
    // (a kept collection's own, set by the open collection, open_collection.h).
    std::optional<TMarketplaceRoots> CollectionRoots;
    // CollectionRoots, else the roots of the settings and the command line.
    TMarketplaceRoots Roots() const { return CollectionRoots.value_or(ProcessRoots()); }
};

// The desktop program's instance; null elsewhere. Store functions never reach for it:
// they take the shop database's parts as arguments.
extern TShopDatabase* ShopDatabase;
