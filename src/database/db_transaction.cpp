#include "database/db_transaction.h"

#include <ibase.h>

#include <exception>

#include "database/commit_guard.h"
#include "database/database_error.h"
#include "database/db_internals.h"

using FirebirdClient::Call;
using FirebirdClient::TStatus;

namespace {

// Read committed so that every statement sees what was committed before it, and no wait:
// a lock conflict inside this single-user program is a fault to report, never a reason
// to hang.
const unsigned char Tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                             isc_tpb_rec_version, isc_tpb_nowait};
const unsigned char ReadOnlyTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                     isc_tpb_rec_version, isc_tpb_nowait};

}  // namespace

Firebird::ITransaction* StartEngineTransaction(TDbConnection::TImpl& Connection, bool ReadOnly) {
    return Call([&] {
        TStatus Status;
        if (ReadOnly)
            return Connection.Attachment->startTransaction(&Status, sizeof ReadOnlyTpb,
                                                           ReadOnlyTpb);
        return Connection.Attachment->startTransaction(&Status, sizeof Tpb, Tpb);
    });
}

void TDbTransaction::TImpl::CloseCursors() {
    // The engine ends a transaction's cursors with it; close them first so the queries
    // know they are closed.
    for (TDbQuery::TImpl* Query : std::set<TDbQuery::TImpl*>(OpenQueries)) Query->CloseCursor();
}

void TDbTransaction::TImpl::Finish(bool Commit) {
    if (!Handle) return;
    if (Commit && BeforeCommit) {
        try {
            BeforeCommit();
        } catch (...) {
            // Refused: nothing of this transaction may stay.
            try {
                Finish(false);
            } catch (const EDatabaseError&) {
            }
            throw;
        }
    }
    // Kept whole, not copied as the base class: a storage failure stays one.
    std::exception_ptr Failure;
    try {
        CloseCursors();
    } catch (const EDatabaseError&) {
        Failure = std::current_exception();
    }
    Firebird::ITransaction* Ending = Handle;
    Handle = nullptr;
    if (StartedOn) StartedOn->Transactions.erase(this);
    StartedOn = nullptr;
    try {
        TStatus Status;
        if (Commit)
            Ending->commit(&Status);
        else
            Ending->rollback(&Status);
    } catch (const Firebird::FbException& Error) {
        Ending->release();
        // Thrown by kind: a commit that meets a full disk is a storage failure, which ends a
        // job with the file's name and how to go on, like a failed statement.
        FirebirdClient::Throw(Error);
    }
    if (Failure) std::rethrow_exception(Failure);
}

TDbTransaction::TDbTransaction(TDbConnection* Connection)
    : Connection(Connection), FImpl(std::make_unique<TImpl>()) {}

TDbTransaction::~TDbTransaction() {
    // Nothing written is ever thrown away: a transaction still active at its end commits.
    try {
        FImpl->Finish(true);
    } catch (...) {
    }
}

bool TDbTransaction::Active() const { return FImpl->Handle != nullptr; }

void TDbTransaction::StartTransaction() {
    if (Active()) FirebirdClient::Throw(QStringLiteral("The transaction is already active"));
    if (!Connection || !Connection->Connected())
        FirebirdClient::Throw(QStringLiteral("The connection is not open"));
    TDbConnection::TImpl& On = Connection->Impl();
    FImpl->Handle = StartEngineTransaction(On, ReadOnly);
    FImpl->StartedOn = &On;
    On.Transactions.insert(FImpl.get());
}

void TDbTransaction::Commit() {
    if (!Active()) FirebirdClient::Throw(QStringLiteral("The transaction is not active"));
    FImpl->Finish(true);
}

void TDbTransaction::Rollback() {
    if (!Active()) FirebirdClient::Throw(QStringLiteral("The transaction is not active"));
    FImpl->Finish(false);
}

void SetBeforeCommit(TDbTransaction& Transaction, std::function<void()> Check) {
    Transaction.Impl().BeforeCommit = std::move(Check);
}
