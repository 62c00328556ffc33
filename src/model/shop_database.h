#pragma once

#include "model/db_connection.h"
#include "model/db_query.h"
#include "model/db_transaction.h"

// The database components of one run. WorkQuery is the general query every store
// operation runs on; GenreShopsQuery feeds the desktop grid with one genre's shops.
// Both run in WorkTransaction, the connection's default transaction.
class TShopDatabase {
  public:
    TShopDatabase();
    // Closes the queries and the connection (committing an active transaction).
    ~TShopDatabase();
    TShopDatabase(const TShopDatabase&) = delete;
    TShopDatabase& operator=(const TShopDatabase&) = delete;

    // Declaration order is construction order: the connection outlives what uses it.
    TDbConnection Connection;
    TDbTransaction WorkTransaction;
    TDbQuery WorkQuery;
    TDbQuery GenreShopsQuery;  // "select * from SHOPS where genre=:GENRE"
};

// The desktop program's instance; null elsewhere. Store functions never reach for it:
// they take the shop database's parts as arguments.
extern TShopDatabase* ShopDatabase;
