#pragma once

// Internal to the database layer: the engine handles behind the public classes.

#include <set>
#include <string>
#include <vector>

#include "model/db_connection.h"
#include "model/db_query.h"
#include "model/db_transaction.h"
#include "model/firebird_client.h"
#include "model/sql_parser.h"

class TInputMessage;

struct TDbConnection::TImpl {
    Firebird::IAttachment* Attachment = nullptr;
    unsigned CharSetId = 0;      // connection character set (engine number)
    unsigned BytesPerChar = 1;   // its widest character, to turn byte lengths into characters
    std::set<TDbTransaction::TImpl*> Transactions;  // started on this attachment
    std::set<TDbQuery::TImpl*> Queries;             // holding statements of this attachment

    // Releases every statement and commits every transaction of the attachment.
    void ReleaseUsers();
};

Firebird::ITransaction* StartEngineTransaction(TDbConnection::TImpl& Connection);

struct TDbTransaction::TImpl {
    Firebird::ITransaction* Handle = nullptr;
    TDbConnection::TImpl* StartedOn = nullptr;
    std::set<TDbQuery::TImpl*> OpenQueries;  // queries with a cursor in this transaction

    void CloseCursors();
    void Finish(bool Commit);
};


struct TDbQuery::TImpl {
    explicit TImpl(TDbQuery& Owner) : Owner(Owner) {}
    TDbQuery& Owner;

    QString Sql;
    TParsedSql Parsed;
    std::vector<TDbParam> Params;

    // Prepared statement and its result layout.
    TDbConnection::TImpl* PreparedOn = nullptr;
    Firebird::IStatement* Statement = nullptr;
    unsigned StatementType = 0;
    Firebird::IMessageMetadata* InMeta = nullptr;   // as described by the engine
    Firebird::IMessageMetadata* OutMeta = nullptr;  // as read: see CoerceOutput
    std::vector<unsigned char> OutBuffer;
    std::vector<TDbField> Fields;

    // Running state.
    Firebird::IResultSet* Cursor = nullptr;
    TDbTransaction::TImpl* CursorTransaction = nullptr;  // the shared transaction it runs in
    Firebird::ITransaction* OwnTransaction = nullptr;    // or its own short one
    bool HasRow = false;
    bool Eof = true;
    int RowsAffected = -1;

    void SetSql(const QString& Text);
    void Release();        // frees the statement (closing first)
    void FreeStatement();
    void CloseCursor();    // ends the cursor and commits an own transaction

    TDbConnection::TImpl& OpenConnection();
    TDbTransaction::TImpl* SharedTransaction(TDbConnection::TImpl& On);
    void Prepare(TDbConnection::TImpl& On, Firebird::ITransaction* Transaction);
    void Run(bool WantRows);
    void OpenCursor(TDbTransaction::TImpl* Shared, Firebird::ITransaction* Transaction,
                    TInputMessage& Input);
    void Execute(Firebird::ITransaction* Transaction, TInputMessage& Input);
    void Fetch();
    void ReadRow();
};
