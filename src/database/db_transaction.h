#pragma once

#include <memory>

class TDbConnection;

// An explicit transaction on one connection. While it is not active, queries that would use
// it run each statement in a short transaction of their own that commits at once (a
// statement that returns rows commits when its query is closed).
class TDbTransaction {
  public:
    explicit TDbTransaction(TDbConnection* Connection = nullptr);
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;

    TDbConnection* Connection = nullptr;
    // A reader's transaction: it writes nothing, and the engine lets it see each commit as it
    // happens without holding old record versions back for it. Read before StartTransaction.
    bool ReadOnly = false;

    bool Active() const;
    // Throws EDatabaseError when already active or when the connection is closed.
    void StartTransaction();
    // Closes the open result sets of queries running in this transaction first, because
    // their cursors die with it. Throws EDatabaseError when not active.
    void Commit();
    void Rollback();

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

  private:
    std::unique_ptr<TImpl> FImpl;
};
