#pragma once

#include <QString>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"

// The grid's own reading of a shop database: a second attachment to the database file with
// one read-only, read-committed transaction. A job writes through the shop database's
// connection on its own thread; the grid, on the window's thread, meanwhile sees each of the
// job's commits and never waits for or holds back the job. The engine lets a read-only
// read-committed transaction stay open for the whole run without keeping old record
// versions alive.
class TShopGridSource {
  public:
    TShopGridSource();
    ~TShopGridSource();
    TShopGridSource(const TShopGridSource&) = delete;
    TShopGridSource& operator=(const TShopGridSource&) = delete;

    // Attaches to the database in FileName (closing any earlier one). Throws EDatabaseError.
    void Open(const QString& FileName);
    // Closes the queries and detaches. Safe to call when closed.
    void Close();
    bool IsOpen() const { return Connection.Connected(); }

    // Declaration order is construction order: the connection outlives what uses it.
    TDbConnection Connection;
    TDbTransaction Transaction;
    TDbQuery IdsQuery;     // the shown shops' numbers, in order (TShopGridQuery::OpenIds)
    TDbQuery RowsQuery;    // one screenful's columns (TShopGridQuery::OpenRows)
    TDbQuery CountsQuery;  // the status bar's counts, and finding a shop
    // The shops keep the grid's sort keys and search texts (shop_grid_columns.h): true for
    // every collection of this version, false for an older one only read.
    bool Keyed = false;
};
