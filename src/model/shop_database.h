#pragma once

#include "model/db_connection.h"
#include "model/db_query.h"
#include "model/db_transaction.h"

// The database components of one run. FDQuery1 is the general query every store
// operation runs on; FDQueryShops feeds the desktop grid with one genre's shops.
// Both run in FDTransaction1, the connection's default transaction.
class TDataModule1 {
  public:
    TDataModule1();
    // Closes the queries and the connection (committing an active transaction).
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Declaration order is construction order: the connection outlives what uses it.
    TDbConnection FDConnection1;
    TDbTransaction FDTransaction1;
    TDbQuery FDQuery1;
    TDbQuery FDQueryShops;  // "select * from SHOPS where genre=:GENRE"
};

// The desktop program's instance; null elsewhere. Store functions never reach for it:
// they take the data module's parts as arguments.
extern TDataModule1* DataModule1;
