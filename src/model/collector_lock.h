#pragma once

#include <QString>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"

// One collector at a time for a collection on a server, where the engine's lock on a local
// file does not reach. The lock is a row of VANTREL_COLLECTOR locked by a transaction of an
// attachment of its own, held for the whole run: the engine lets go of it when that
// attachment ends, also when the program is killed or its machine goes away. Readers never
// take it, and reading is never held up by it. A second row tells who holds the lock.
class TCollectorLock {
  public:
    // Takes the lock of the collection at Address. Throws ECollectionFileError naming Address,
    // and the holder's host, process and start time, when another program holds it.
    explicit TCollectorLock(const QString& Address);
    // Lets go of the lock.
    ~TCollectorLock();
    TCollectorLock(const TCollectorLock&) = delete;
    TCollectorLock& operator=(const TCollectorLock&) = delete;

  private:
    void EnsureTable();
    void Take(const QString& Address);
    void SayWhoHoldsIt();

    TDbConnection FConnection;
    TDbTransaction FHeld;
    TDbQuery FQuery;
};
