#include "database/db_connection.h"

#include <ibase.h>

#include <QFileInfo>
#include <optional>

#include "database/database_address.h"
#include "database/database_error.h"
#include "database/db_internals.h"

using FirebirdClient::Call;
using FirebirdClient::TStatus;

namespace {

struct TCharSet {
    const char* Name;
    unsigned Id;
    unsigned BytesPerChar;
};

// Texts cross the boundary as Unicode only. UNICODE_FSS is the default: it reserves three
// bytes per character, and the shop table's columns add up to just under the engine's
// 64 KB record limit at three bytes, but not at the four that UTF8 reserves. The engine
// still stores four-byte sequences (characters outside the BMP) in it, within the
// column's byte length.
const TCharSet CharSets[] = {{"UNICODE_FSS", 3, 3}, {"UTF8", 4, 4}};

struct TConnectParams {
    QString Database;
    bool Create = false;
    bool ForcedWrites = false;
    bool GarbageCollect = true;
    QString UserName = QStringLiteral("SYSDBA");
    QString Password;
    TCharSet CharSet = CharSets[0];
};

const TCharSet& FindCharSet(const QString& Name) {
    for (const TCharSet& CharSet : CharSets)
        if (Name.compare(QLatin1String(CharSet.Name), Qt::CaseInsensitive) == 0) return CharSet;
    FirebirdClient::Throw(
        QStringLiteral("Unsupported character set %1; use UTF8 or UNICODE_FSS").arg(Name));
}

TConnectParams ReadParams(const QStringList& Lines) {
    TConnectParams Result;
    for (const QString& Line : Lines) {
        const qsizetype Equals = Line.indexOf(u'=');
        const QString Name = Line.left(Equals).trimmed().toLower();
        const QString Value = Equals < 0 ? QString() : Line.mid(Equals + 1);
        if (Name.isEmpty()) continue;
        if (Name == u"database")
            Result.Database = Value;
        else if (Name == u"createdatabase")
            Result.Create = Value.trimmed().compare(u"yes", Qt::CaseInsensitive) == 0;
        else if (Name == u"garbagecollect")
            Result.GarbageCollect = Value.trimmed().compare(u"no", Qt::CaseInsensitive) != 0;
        else if (Name == u"forcedwrites")
            Result.ForcedWrites = Value.trimmed().compare(u"yes", Qt::CaseInsensitive) == 0;
        else if (Name == u"user_name")
            Result.UserName = Value;
        else if (Name == u"password")
            Result.Password = Value;
        else if (Name == u"characterset")
            Result.CharSet = FindCharSet(Value.trimmed());
        else if (Name != u"driverid")
            FirebirdClient::Throw(QStringLiteral("Unknown connection parameter %1").arg(Name));
    }
    if (Result.Database.isEmpty()) FirebirdClient::Throw(QStringLiteral("No database file given"));
    return Result;
}

// Builds the attachment's parameter block. The provider is forced to the embedded engine for
// a local file and to the network client for a server address, so that a local file never
// goes through a server and a server address never opens a local file, whatever
// firebird.conf says.
std::vector<unsigned char> BuildDpb(const TConnectParams& Params, bool Create, bool OnServer) {
    TStatus Status;
    Firebird::IXpbBuilder* Dpb =
        FirebirdClient::Util()->getXpbBuilder(&Status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    Dpb->insertString(&Status, isc_dpb_user_name, Params.UserName.toUtf8().constData());
    Dpb->insertString(&Status, isc_dpb_password, Params.Password.toUtf8().constData());
    Dpb->insertString(&Status, isc_dpb_lc_ctype, Params.CharSet.Name);
    // Cooperative garbage collection: old record versions are cleaned by the attachment that
    // meets them, not by the engine's background thread. With one commit per page or shop the
    // background collector would be woken on every commit and hand the work back and forth
    // with us through the kernel, which cost more than the cleanup itself.
    // (A server keeps its own policy for its databases.)
    Dpb->insertString(&Status, isc_dpb_config,
                      OnServer ? "Providers=Remote" : "Providers=Engine12\nGCPolicy=cooperative");
    // A look at a throw-away copy of a database must not spend its time cleaning it up.
    if (!Params.GarbageCollect) Dpb->insertTag(&Status, isc_dpb_no_garbage_collect);
    if (Create) {
        Dpb->insertString(&Status, isc_dpb_set_db_charset, Params.CharSet.Name);
        // A file that lives for one run only gains nothing from waiting for the disk on every
        // commit; a kept collection must survive a power loss with what it committed.
        Dpb->insertInt(&Status, isc_dpb_force_write, Params.ForcedWrites ? 1 : 0);
    }
    const unsigned char* Buffer = Dpb->getBuffer(&Status);
    std::vector<unsigned char> Result(Buffer, Buffer + Dpb->getBufferLength(&Status));
    Dpb->dispose();
    return Result;
}

}  // namespace

void TDbConnection::TImpl::ReleaseUsers() {
    for (TDbQuery::TImpl* Query : std::set<TDbQuery::TImpl*>(Queries)) Query->Release();
    for (TDbTransaction::TImpl* Transaction : std::set<TDbTransaction::TImpl*>(Transactions))
        Transaction->Finish(true);
}

void TDbConnection::TImpl::FreeIdleStatements() {
    for (TDbQuery::TImpl* Query : Queries) Query->FreeIdle();
}

TDbConnection::TDbConnection() : FImpl(std::make_unique<TImpl>()) {}

TDbConnection::~TDbConnection() {
    try {
        Close();
    } catch (...) {
        // Nothing sensible is left to do with a failure while tearing down.
    }
    for (TDbQuery::TImpl* Query : FImpl->Queries) Query->PreparedOn = nullptr;
    for (TDbTransaction::TImpl* Transaction : FImpl->Transactions) Transaction->StartedOn = nullptr;
}

void TDbConnection::PrepareEngine() { FirebirdClient::Master(); }

void TDbConnection::Open() {
    if (Connected()) FirebirdClient::Throw(QStringLiteral("The connection is already open"));
    const TConnectParams Params = ReadParams(this->Params);
    const bool OnServer = IsServerAddress(Params.Database);
    const bool Create = Params.Create && (OnServer || !QFileInfo::exists(Params.Database));
    const std::vector<unsigned char> Dpb = BuildDpb(Params, Create, OnServer);
    const QByteArray Path = Params.Database.toUtf8();
    FImpl->Attachment = Call([&] {
        TStatus Status;
        Firebird::IProvider* Provider = FirebirdClient::Provider();
        return Create ? Provider->createDatabase(&Status, Path.constData(), Dpb.size(), Dpb.data())
                      : Provider->attachDatabase(&Status, Path.constData(), Dpb.size(), Dpb.data());
    });
    FImpl->CharSetId = Params.CharSet.Id;
    FImpl->BytesPerChar = Params.CharSet.BytesPerChar;
}

void TDbConnection::Close() {
    if (!Connected()) return;
    Firebird::IAttachment* Attachment = FImpl->Attachment;
    // Release statements and end transactions even when one of them fails, so that the
    // attachment itself is always let go.
    std::optional<EDatabaseError> Failure;
    try {
        FImpl->ReleaseUsers();
    } catch (const EDatabaseError& Error) {
        Failure = Error;
    }
    FImpl->Attachment = nullptr;
    try {
        TStatus Status;
        Attachment->detach(&Status);
    } catch (const Firebird::FbException& Error) {
        Attachment->release();
        if (!Failure) Failure = EDatabaseError(FirebirdClient::FormatStatus(Error));
    }
    if (Failure) throw *Failure;
}

bool TDbConnection::Connected() const { return FImpl->Attachment != nullptr; }
