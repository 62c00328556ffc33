#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "database/database_error.h"
#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"

// The collector's lock was lost while it collected (its attachment ended: a network's idle
// timeout, a server restart, an administrator). A storage failure to the job: it stops with
// what it committed before the loss. The message (UTF-8) is for the user.
class ECollectorLockLost : public EStorageError {
  public:
    using EStorageError::EStorageError;
};

// One collector at a time for a collection on a server, where the engine's lock on a local
// file does not reach. The lock is row 1 of VANTREL_COLLECTOR locked by a transaction of an
// attachment of its own, held for the whole run: the engine lets go of it when that
// attachment ends, also when the program is killed or its machine goes away. Readers never
// take it, and reading is never held up by it. Row 2 tells who holds the lock.
//
// An attachment can end under a running program, so the lock is proven before every commit
// of the work (GuardCommits): the lock's attachment still answers, and row 2 still names this
// holder, locked in the work's own transaction until its commit. A collector that took the
// lock over writes row 2 first, which it cannot do while a commit of this one is under way,
// and which every later commit of this one sees: two collectors never both commit.
class TCollectorLock {
  public:
    // Takes the lock of the collection at Address. Throws ECollectionFileError naming Address,
    // and the holder's host, process and start time, when another program holds it (or is
    // taking it right now), and also when the lock's rows are missing and cannot be made.
    explicit TCollectorLock(const QString& Address);
    // Lets go of the lock.
    ~TCollectorLock();
    TCollectorLock(const TCollectorLock&) = delete;
    TCollectorLock& operator=(const TCollectorLock&) = delete;

    // From now on, every commit of Transaction (on Connection, the collection's work
    // attachment) first proves the lock, and is rolled back with ECollectorLockLost when it
    // cannot. Until this lock ends.
    void GuardCommits(TDbConnection& Connection, TDbTransaction& Transaction);
    // Throws ECollectorLockLost unless the lock's attachment still holds the lock.
    void ProveHeld();

    // The name of the session variable that marks the lock's attachment among the server's
    // attachments (MON$CONTEXT_VARIABLES), for an administrator who looks for it.
    static constexpr const char* AttachmentMark = "VANTREL_COLLECTOR_LOCK";
    // How often the lock's otherwise idle attachment says something, so that a network's
    // idle timeout does not end it while the collector waits.
    static constexpr std::chrono::seconds KeepAliveEvery{30};

  private:
    void EnsureTable();
    void EnsureRows();
    void Take();
    [[noreturn]] void RefuseHeld();
    void SayWhoHoldsIt();
    void ProveHolderRow(TDbQuery& Fence);
    [[noreturn]] void Lost(const QString& Why);
    void KeepAlive(std::stop_token Stop);

    QString FAddress;
    TDbConnection FConnection;
    TDbTransaction FHeld;
    TDbQuery FQuery;
    TDbQuery FPing;  // in FHeld
    // The lock's attachment is used by a committing thread and by the keep-alive.
    std::mutex FUse;
    QString FHost;
    qint32 FProcessId = 0;
    QString FStarted;
    TDbTransaction* FGuarded = nullptr;
    std::unique_ptr<TDbQuery> FFence;
    std::jthread FKeepAlive;
};
