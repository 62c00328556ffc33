/*
 * Runs SQL text on an attachment and shows the resulting rows as named fields, inside a shared
 * transaction or a short one of its own. Each run first closes what the last one left open, then
 * chooses the transaction, finds or prepares the statement, builds its input message and either
 * opens a cursor or executes. Rows pass one at a time through a single output buffer into the
 * fields. The connection and the transaction keep raw pointers to the query, so closing and
 * releasing have to take it off their lists.
 */
#include "database/db_query.h"

#include <ibase.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "database/database_error.h"
#include "database/db_internals.h"
#include "database/db_message.h"

using FirebirdClient::Call;
using FirebirdClient::TStatus;

namespace {

// Enough for the few statements that one operation cycles through on the general query.
constexpr std::size_t MaxIdleStatements = 16;

bool ReturnsCursor(unsigned StatementType) {
    return StatementType == isc_info_sql_stmt_select ||
           StatementType == isc_info_sql_stmt_select_for_upd;
}

}  // namespace

// ---- fields -------------------------------------------------------------------------

QString TDbField::AsString() const { return FValue.isNull() ? QString() : FValue.toString(); }

// Reads 64 bits first, so 3000000000 is reported instead of wrapping to -1294967296.
qint32 TDbField::AsInteger() const {
    const qint64 Value = AsLargeInt();
    if (Value < std::numeric_limits<qint32>::min() || Value > std::numeric_limits<qint32>::max())
        FirebirdClient::Throw(
            QStringLiteral("Field %1: %2 does not fit a 32-bit integer").arg(FName).arg(Value));
    return qint32(Value);
}

qint64 TDbField::AsLargeInt() const {
    if (FValue.isNull()) return 0;
    bool Ok = false;
    // A double is cut towards zero, 12.9 giving 12, whereas the text "12.9" is refused, as is a
    // boolean, whose text is "true" or "false".
    const qint64 Value = FValue.typeId() == QMetaType::Double
                             ? qint64(FValue.toDouble(&Ok))
                             : FValue.toString().trimmed().toLongLong(&Ok);
    if (!Ok)
        FirebirdClient::Throw(
            QStringLiteral("Field %1: \"%2\" is not an integer").arg(FName, FValue.toString()));
    return Value;
}

// ---- the engine side of a query --------------------------------------------------------

void TDbQuery::TImpl::CloseCursor() {
    // Clean-up runs to its end even when a step fails; the first failure is kept and thrown last.
    // Stopping early would leave the transaction open or this query listed in OpenQueries.
    std::optional<EDatabaseError> Failure;
    if (Cursor) {
        try {
            TStatus Status;
            Cursor->close(&Status);
        } catch (const Firebird::FbException& Error) {
            // A successful close or commit frees the engine object by itself, so release is called
            // only after a failure.
            Cursor->release();
            Failure = EDatabaseError(FirebirdClient::FormatStatus(Error));
        }
        Cursor = nullptr;
    }
    if (CursorTransaction) CursorTransaction->OpenQueries.erase(this);
    CursorTransaction = nullptr;
    if (OwnTransaction) {
        // Forgotten before the commit, so that a later close cannot end it twice. The cursor is
        // closed by now, as it reads within this transaction.
        Firebird::ITransaction* Ending = OwnTransaction;
        OwnTransaction = nullptr;
        try {
            TStatus Status;
            Ending->commit(&Status);
        } catch (const Firebird::FbException& Error) {
            Ending->release();
            if (!Failure) Failure = EDatabaseError(FirebirdClient::FormatStatus(Error));
        }
    }
    HasRow = false;
    Eof = true;
    // The fields stay, with null values, so FieldNames still answers after closing. Executed stays
    // too, and RowsAffected with it.
    for (TDbField& Field : Fields) Field.SetValue(QVariant());
    if (Failure) throw *Failure;
}

void TDbQuery::TImpl::Release() {
    std::optional<EDatabaseError> Failure;
    try {
        // The cursor has to go before its statement; a failure here waits until the statements are
        // freed.
        CloseCursor();
    } catch (const EDatabaseError& Error) {
        Failure = Error;
    }
    FreeStatements();
    if (Failure) throw *Failure;
}

void TDbQuery::TImpl::FreeStatements() {
    const bool Alive = PreparedOn && PreparedOn->Attachment;
    if (Current) Current->Free(Alive);
    Current.reset();
    Executed = nullptr;
    for (auto& Statement : Idle) Statement->Free(Alive);
    Idle.clear();
    OutBuffer.clear();
    Fields.clear();
    if (PreparedOn) PreparedOn->Queries.erase(this);
    PreparedOn = nullptr;
}

void TDbQuery::TImpl::FreeIdle() {
    const bool Alive = PreparedOn && PreparedOn->Attachment;
    for (auto& Statement : Idle) Statement->Free(Alive);
    Idle.clear();
}

void TDbQuery::TImpl::Park() {
    if (!Current) return;
    Executed = nullptr;
    // The newest goes to the front, so the one dropped from the back at the seventeenth is the one
    // parked longest ago.
    Idle.push_front(std::move(Current));
    if (Idle.size() > MaxIdleStatements) {
        Idle.back()->Free(PreparedOn && PreparedOn->Attachment);
        Idle.pop_back();
    }
    OutBuffer.clear();
    Fields.clear();
}

void TDbQuery::TImpl::SetSql(const QString& Text) {
    // Parking relies on the cursor being closed. Parameter values are dropped below even if the
    // text is the same, so values are bound after the SQL is set.
    CloseCursor();
    Park();
    Sql = Text;
    auto Known = std::find_if(ParsedTexts.begin(), ParsedTexts.end(),
                              [&](const auto& Entry) { return Entry.first == Text; });
    if (Known == ParsedTexts.end()) {
        ParsedTexts.emplace_front(Text, ParseSql(Text));
        if (ParsedTexts.size() > MaxIdleStatements) ParsedTexts.pop_back();
    } else {
        ParsedTexts.splice(ParsedTexts.begin(), ParsedTexts, Known);
    }
    Parsed = ParsedTexts.front().second;
    Params.clear();
    for (const QString& Name : Parsed.Names) Params.emplace_back(Name);
}

TDbConnection::TImpl& TDbQuery::TImpl::OpenConnection() {
    if (!Owner.Connection || !Owner.Connection->Connected())
        FirebirdClient::Throw(QStringLiteral("The query's connection is not open"));
    return Owner.Connection->Impl();
}

TDbTransaction::TImpl* TDbQuery::TImpl::SharedTransaction(TDbConnection::TImpl& On) {
    // The query's own transaction wins over the connection's. If it is set but not active there is
    // no second try with the connection's: the statement runs in a short one.
    TDbTransaction* Chosen = Owner.Transaction ? Owner.Transaction : Owner.Connection->Transaction;
    if (!Chosen || !Chosen->Active()) return nullptr;
    TDbTransaction::TImpl& Shared = Chosen->Impl();
    if (Shared.StartedOn != &On)
        FirebirdClient::Throw(QStringLiteral("The transaction belongs to another connection"));
    return &Shared;
}

void TDbQuery::TImpl::Prepare(TDbConnection::TImpl& On, Firebird::ITransaction* Transaction) {
    if (PreparedOn != &On) FreeStatements();
    // Needs no comparison of texts, since SetSql parks the statement at every change.
    if (Current) return;
    if (Parsed.Text.empty()) FirebirdClient::Throw(QStringLiteral("The query has no SQL text"));
    auto Kept = std::find_if(Idle.begin(), Idle.end(),
                             [&](const auto& Statement) { return Statement->Text == Parsed.Text; });
    if (Kept != Idle.end()) {
        Current = std::move(*Kept);
        // The move left an empty pointer in the list, which the loops over Idle would dereference.
        Idle.erase(Kept);
    } else {
        Current = std::make_unique<TPreparedStatement>(On, Transaction, Parsed.Text);
        PreparedOn = &On;
        On.Queries.insert(this);
    }
    for (const QString& Name : Current->FieldNames) Fields.emplace_back(Name);
    if (Current->OutMeta)
        OutBuffer.assign(Call([&] {
                             TStatus Status;
                             return Current->OutMeta->getMessageLength(&Status);
                         }),
                         0);
}

void TDbQuery::TImpl::Fetch() {
    const int Result = Call([&] {
        TStatus Status;
        return Cursor->fetchNext(&Status, OutBuffer.data());
    });
    Eof = Result != Firebird::IStatus::RESULT_OK;
    ReadRow();
}

void TDbQuery::TImpl::ReadRow() {
    for (unsigned I = 0; I < Fields.size(); ++I)
        Fields[I].SetValue(Eof ? QVariant() : ReadColumn(Current->OutColumns[I], OutBuffer.data()));
}

void TDbQuery::TImpl::Run(bool WantRows) {
    CloseCursor();
    Executed = nullptr;
    TDbConnection::TImpl& On = OpenConnection();
    TDbTransaction::TImpl* Shared = SharedTransaction(On);
    // Outside an explicit unit of work a statement runs in a short transaction of its own.
    Firebird::ITransaction* Transaction = Shared ? Shared->Handle : StartEngineTransaction(On);
    // Recorded before anything below can throw, so that the handler's CloseCursor ends it; a
    // shared transaction is left open to its owner.
    if (!Shared) OwnTransaction = Transaction;
    try {
        Prepare(On, Transaction);
        // Checked before running, so Open on a plain UPDATE changes nothing. The other way round
        // is allowed: ExecSQL on a SELECT opens its cursor.
        if (WantRows && !ReturnsCursor(Current->Type) && !Current->OutMeta)
            FirebirdClient::Throw(QStringLiteral("The statement returns no rows"));
        std::vector<QVariant> Values;
        QStringList Names;
        // One entry per "?": slots 0, 1, 0 send the first parameter's value twice.
        for (int Slot : Parsed.Slots) {
            Values.push_back(Params[Slot].Value());
            Names.append(Params[Slot].Name());
        }
        TInputMessage Input(Current->InLayout, Current->InBuffer, Values, Names, On.CharSetId,
                            On.BytesPerChar);
        if (ReturnsCursor(Current->Type))
            OpenCursor(Shared, Transaction, Input);
        else
            Execute(Transaction, Input);
    } catch (...) {
        CloseCursor();
        throw;
    }
}

void TDbQuery::TImpl::OpenCursor(TDbTransaction::TImpl* Shared, Firebird::ITransaction* Transaction,
                                 TInputMessage& Input) {
    Cursor = Call([&] {
        TStatus Status;
        return Current->Statement->openCursor(&Status, Transaction, Input.Metadata(),
                                              Input.Buffer(), Current->OutMeta, 0);
    });
    CursorTransaction = Shared;
    if (Shared) Shared->OpenQueries.insert(this);
    // Fetching at once makes Eof right straight after Open: with no rows, Active is true and Eof
    // is too.
    Fetch();
}

void TDbQuery::TImpl::Execute(Firebird::ITransaction* Transaction, TInputMessage& Input) {
    const bool Schema = Current->Type == isc_info_sql_stmt_ddl;
    if (Schema) PreparedOn->FreeIdleStatements();
    Firebird::IMessageMetadata* OutMeta = Current->OutMeta;
    Call([&] {
        TStatus Status;
        Current->Statement->execute(&Status, Transaction, Input.Metadata(), Input.Buffer(), OutMeta,
                                    OutMeta ? OutBuffer.data() : nullptr);
    });
    // The count is asked for only when wanted: on a server each question is a round trip.
    Executed = Schema ? nullptr : Current.get();
    // A "returning" statement hands back its one row with the execution.
    HasRow = OutMeta != nullptr;
    Eof = !HasRow;
    ReadRow();
    // Outside a shared transaction the change is permanent when ExecSQL returns. A returned row
    // stays readable after this commit, as ReadRow has already copied it into the fields.
    if (OwnTransaction) {
        Firebird::ITransaction* Ending = OwnTransaction;
        OwnTransaction = nullptr;
        Call([&] {
            TStatus Status;
            Ending->commit(&Status);
        });
    }
    // Schema statements are not kept: once run they are of no further use.
    if (Schema) {
        Current->Free(true);
        Current.reset();
        Fields.clear();
        OutBuffer.clear();
    }
}

// ---- the public face -------------------------------------------------------------------

TDbQuery::TDbQuery(TDbConnection* Connection, TDbTransaction* Transaction)
    : Connection(Connection), Transaction(Transaction), FImpl(std::make_unique<TImpl>(*this)) {}

TDbQuery::~TDbQuery() {
    try {
        // Release has freed the statements by the time it throws; the error is dropped since a
        // destructor must not let it out.
        FImpl->Release();
    } catch (...) {
    }
}

QString TDbQuery::SQLText() const { return FImpl->Sql; }

void TDbQuery::SetSQL(const QString& Text) { FImpl->SetSql(Text); }

void TDbQuery::ClearSQL() { FImpl->SetSql(QString()); }

void TDbQuery::AddSQL(const QString& Line) {
    // Each line sets the whole text again and resets the parameters, so values are bound after the
    // last line.
    FImpl->SetSql(FImpl->Sql.isEmpty() ? Line : FImpl->Sql + u'\n' + Line);
}

TDbParam& TDbQuery::ParamByName(const QString& Name) {
    // The comparison is exact, so this relies on the parameters holding their names in upper case.
    // The reference is good until the SQL is set again.
    const QString Wanted = Name.toUpper();
    for (TDbParam& Param : FImpl->Params)
        if (Param.Name() == Wanted) return Param;
    FirebirdClient::Throw(QStringLiteral("Parameter %1 not found").arg(Name));
}

int TDbQuery::ParamCount() const { return int(FImpl->Params.size()); }

TDbParam& TDbQuery::Params(int Index) { return FImpl->Params.at(Index); }

void TDbQuery::Open() { FImpl->Run(true); }

void TDbQuery::ExecSQL() { FImpl->Run(false); }

int TDbQuery::RowsAffected() const {
    TImpl& Impl = *FImpl;
    // Gives -1 before a first run, after a cursor or schema statement and once the SQL is changed.
    if (!Impl.Executed || Impl.Executed != Impl.Current.get()) return -1;
    return Call([&] {
        TStatus Status;
        return int(Impl.Executed->Statement->getAffectedRecords(&Status));
    });
}

void TDbQuery::Close() { FImpl->CloseCursor(); }

bool TDbQuery::Active() const { return FImpl->Cursor != nullptr || FImpl->HasRow; }

bool TDbQuery::Eof() const { return !Active() || FImpl->Eof; }

void TDbQuery::Next() {
    if (Eof()) return;
    if (FImpl->Cursor) {
        FImpl->Fetch();
    } else {
        // Without a cursor there was one row, so stepping past it ends the result and turns the
        // fields null.
        FImpl->Eof = true;
        FImpl->ReadRow();
    }
}

int TDbQuery::FieldCount() const { return int(FImpl->Fields.size()); }

const TDbField& TDbQuery::FieldByName(const QString& Name) const {
    if (!Active()) FirebirdClient::Throw(QStringLiteral("The query is closed"));
    for (const TDbField& Field : FImpl->Fields)
        if (Field.Name().compare(Name, Qt::CaseInsensitive) == 0) return Field;
    FirebirdClient::Throw(QStringLiteral("Field %1 not found").arg(Name));
}

const TDbField& TDbQuery::Fields(int Index) const {
    if (!Active()) FirebirdClient::Throw(QStringLiteral("The query is closed"));
    if (Index < 0 || Index >= FieldCount())
        FirebirdClient::Throw(QStringLiteral("Field index %1 out of range").arg(Index));
    return FImpl->Fields[Index];
}

QStringList TDbQuery::FieldNames() const {
    QStringList Names;
    // Asks for no open cursor: names are there from Prepare until the statement is parked or
    // freed.
    for (const TDbField& Field : FImpl->Fields) Names.append(Field.Name());
    return Names;
}
