#pragma once

#include <memory>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"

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
};

// The desktop program's instance; null elsewhere. Store functions never reach for it:
// they take the shop database's parts as arguments.
extern TShopDatabase* ShopDatabase;
