#pragma once

// Internal to the database layer: the engine handles behind the public classes.

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/db_connection.h"
#include "database/db_message.h"
#include "database/db_query.h"
#include "database/db_transaction.h"
#include "database/firebird_client.h"
#include "database/sql_parser.h"

class TInputMessage;

struct TDbConnection::TImpl {
    Firebird::IAttachment* Attachment = nullptr;
    unsigned CharSetId = 0;     // connection character set (engine number)
    unsigned BytesPerChar = 1;  // its widest character, to turn byte lengths into characters
    std::set<TDbTransaction::TImpl*> Transactions;  // started on this attachment
    std::set<TDbQuery::TImpl*> Queries;             // holding statements of this attachment

    // Releases every statement and commits every transaction of the attachment.
    void ReleaseUsers();
    // Frees the statements kept prepared for reuse; they hold their tables in use, which
    // a schema change must not find.
    void FreeIdleStatements();
};

Firebird::ITransaction* StartEngineTransaction(TDbConnection::TImpl& Connection,
                                               bool ReadOnly = false);

struct TDbTransaction::TImpl {
    Firebird::ITransaction* Handle = nullptr;
    TDbConnection::TImpl* StartedOn = nullptr;
    std::set<TDbQuery::TImpl*> OpenQueries;  // queries with a cursor in this transaction
    std::function<void()> BeforeCommit;      // see commit_guard.h

    void CloseCursors();
    void Finish(bool Commit);
};

// One statement prepared on an attachment.
struct TPreparedStatement {
    std::string Text;
    Firebird::IStatement* Statement = nullptr;
    unsigned Type = 0;                              // the engine's statement type
    Firebird::IMessageMetadata* InMeta = nullptr;   // as described by the engine
    TInputLayout InLayout;                          // InMeta's parameters
    std::vector<unsigned char> InBuffer;            // the input message, reused
    Firebird::IMessageMetadata* OutMeta = nullptr;  // as read: see CoerceOutput
    std::vector<TColumnLayout> OutColumns;          // OutMeta's columns
    QStringList FieldNames;

    TPreparedStatement(TDbConnection::TImpl& On, Firebird::ITransaction* Transaction,
                       const std::string& Text);
    // Without its attachment the statement is gone already; only references are dropped.
    void Free(bool AttachmentAlive);
};

struct TDbQuery::TImpl {
    explicit TImpl(TDbQuery& Owner) : Owner(Owner) {}
    TDbQuery& Owner;

    QString Sql;
    TParsedSql Parsed;
    // Recently parsed texts: the store operations set the same few texts over and over,
    // once per page or shop, and parsing each again cost more than comparing it.
    std::list<std::pair<QString, TParsedSql>> ParsedTexts;
    std::vector<TDbParam> Params;

    // The prepared statement in use with its result layout, and recently used ones kept
    // prepared on the same attachment: preparing costs far more than running.
    TDbConnection::TImpl* PreparedOn = nullptr;
    std::unique_ptr<TPreparedStatement> Current;
    std::list<std::unique_ptr<TPreparedStatement>> Idle;
    std::vector<unsigned char> OutBuffer;
    std::vector<TDbField> Fields;

    // Running state.
    Firebird::IResultSet* Cursor = nullptr;
    TDbTransaction::TImpl* CursorTransaction = nullptr;  // the shared transaction it runs in
    Firebird::ITransaction* OwnTransaction = nullptr;    // or its own short one
    bool HasRow = false;
    bool Eof = true;
    // The statement the last ExecSQL ran, while it is still the query's current one: the
    // rows it changed are asked of the engine only when RowsAffected wants them.
    TPreparedStatement* Executed = nullptr;

    void SetSql(const QString& Text);
    void Release();  // frees every statement (closing first)
    void FreeStatements();
    void FreeIdle();
    void Park();         // keeps the current statement for later use of the same text
    void CloseCursor();  // ends the cursor and commits an own transaction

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
