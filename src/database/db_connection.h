#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TDbTransaction;

// One attachment to a Firebird database: a local file through the embedded engine, or a
// database on a server (see database_address.h) through the network client; nothing else is
// ever tried. Parameters are "Name=Value" lines, names case-insensitive:
//   Database=<path>        the database file or server address (required)
//   CreateDatabase=Yes     create a new database at that path instead of attaching (for a
//                          local file: only when no file is there)
//   ForcedWrites=Yes       a new database waits for the disk on every commit (a kept file)
//   GarbageCollect=No      old record versions met on the way are left for later
//   User_Name=<name>       user name (SYSDBA when missing)
//   Password=<secret>      never printed or logged
//   CharacterSet=<name>    UNICODE_FSS (when missing) or UTF8; also the default character
//                          set of a new database
// A new database gets forced writes off unless asked for, because a temporary file is
// thrown away at the end of the run. Any other parameter name is refused.
// Used by one thread at a time.
class TDbConnection {
  public:
    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Kept for the record only; the only driver is embedded Firebird ("FB").
    QString DriverName;
    QStringList Params;
    // The transaction used by queries that have none of their own (may be null).
    TDbTransaction* Transaction = nullptr;

    // Attaches (or creates, see CreateDatabase). Throws EDatabaseError.
    void Open();
    // Sets up what the engine reads from the process environment (its lock folder, where ICU
    // is), which the first connection does otherwise. It changes the environment, which no
    // other thread may read meanwhile: a program that starts threads calls this first.
    static void PrepareEngine();
    // Rolls back nothing: an active transaction is committed first so that nothing written
    // is lost, then the attachment is detached. Safe to call when closed.
    void Close();
    bool Connected() const;

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

  private:
    std::unique_ptr<TImpl> FImpl;
};
