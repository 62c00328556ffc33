#include "model/collector_lock.h"

#include <unistd.h>

#include <QDateTime>
#include <QSysInfo>
#include <condition_variable>

#include "database/commit_guard.h"
#include "model/collection_file.h"
#include "model/db_utils.h"

namespace {

constexpr int LockRow = 1;
constexpr int HolderRow = 2;

void Exec(TDbQuery& Query, const QString& Sql) {
    Query.SetSQL(Sql);
    Query.ExecSQL();
}

bool TableExists(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral(
        "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'VANTREL_COLLECTOR'"));
    return TDBUtils::ScalarInteger(Query) > 0;
}

// The server refused a statement for want of a privilege: a viewer's login.
bool NoPrivilege(const EDatabaseError& Error) {
    return QString::fromUtf8(Error.what()).contains(QLatin1String("no permission"));
}

[[noreturn]] void Fail(const QString& Message) {
    throw ECollectionFileError(Message.toStdString());
}

}  // namespace

TCollectorLock::TCollectorLock(const QString& Address)
    : FAddress(Address), FHeld(&FConnection), FQuery(&FConnection), FPing(&FConnection, &FHeld) {
    TDBUtils::Attach(FConnection, Address);
    try {
        EnsureTable();
        EnsureRows();
        Take();
        SayWhoHoldsIt();
    } catch (const EDatabaseError& error) {
        if (!NoPrivilege(error)) throw;
        Fail(QStringLiteral("%1 に取得する権限がありません。このユーザーは閲覧用です。取得は収集の"
                            "持ち主のユーザーで実行してください。\n%2")
                 .arg(Address, QString::fromUtf8(error.what())));
    }
    FKeepAlive = std::jthread([this](std::stop_token Stop) { KeepAlive(Stop); });
}

TCollectorLock::~TCollectorLock() {
    FKeepAlive = {};  // asks the keep-alive to stop and waits for it
    if (FGuarded) SetBeforeCommit(*FGuarded, nullptr);
    FFence.reset();
    try {
        FPing.Close();
        FQuery.Close();
        if (FHeld.Active()) FHeld.Rollback();
        FConnection.Close();
    } catch (...) {
        // The server lets go of the lock with the attachment in any case.
    }
}

// Collections made before there was a lock get its table at their first collector; two first
// collectors at once both try, and the one that loses goes on with the winner's table. The
// engine fills a table only once its creation is committed, so its rows come after it
// (EnsureRows).
void TCollectorLock::EnsureTable() {
    if (TableExists(FQuery)) return;
    try {
        Exec(FQuery, QStringLiteral("create table VANTREL_COLLECTOR (ID integer not null primary "
                                    "key, HOST varchar(255), PROCESS_ID integer, "
                                    "STARTED varchar(40))"));
    } catch (const EDatabaseError&) {
        if (!TableExists(FQuery)) throw;  // not made by another one meanwhile: a real failure
    }
}

// Both rows, or neither, in one transaction. A collector killed after the table was made
// left it empty; locking no row would lock nothing, so the rows are made before the lock is
// taken. The key of ID lets only one of two collectors doing this at once make them: the other
// meets the first one's rows and is refused, as by a held lock.
void TCollectorLock::EnsureRows() {
    FQuery.SetSQL(QStringLiteral("select count(*) from VANTREL_COLLECTOR where ID in (1, 2)"));
    if (TDBUtils::ScalarInteger(FQuery) == 2) return;
    TDbTransaction repair(&FConnection);
    repair.StartTransaction();
    TDbQuery query(&FConnection, &repair);
    try {
        for (const int id : {LockRow, HolderRow}) {
            query.SetSQL(QStringLiteral("select count(*) from VANTREL_COLLECTOR where ID = :ID"));
            query.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            if (TDBUtils::ScalarInteger(query) > 0) continue;
            query.SetSQL(QStringLiteral("insert into VANTREL_COLLECTOR (ID) values (:ID)"));
            query.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            query.ExecSQL();
        }
        repair.Commit();
    } catch (const EDatabaseError& error) {
        if (repair.Active()) repair.Rollback();
        if (NoPrivilege(error)) throw;
        RefuseHeld();
    }
}

void TCollectorLock::Take() {
    FHeld.StartTransaction();
    TDbQuery lock(&FConnection, &FHeld);
    lock.SetSQL(QStringLiteral("select ID from VANTREL_COLLECTOR where ID = :ID with lock"));
    lock.ParamByName(QStringLiteral("ID")).SetAsInteger(LockRow);
    bool locked = false;
    try {
        lock.Open();
        locked = !lock.Eof();  // no row: nothing is locked, and nothing is held
        lock.Close();
    } catch (const ELockConflict&) {
        lock.Close();
    }
    if (locked) {
        // Marks this attachment as the lock's among the server's attachments.
        lock.SetSQL(QStringLiteral("select rdb$set_context('USER_SESSION', '%1', 'held') from "
                                   "RDB$DATABASE")
                        .arg(QLatin1String(AttachmentMark)));
        lock.Open();
        lock.Close();
        return;
    }
    FHeld.Rollback();
    RefuseHeld();
}

void TCollectorLock::RefuseHeld() {
    FQuery.SetSQL(
        QStringLiteral("select HOST, PROCESS_ID, STARTED from VANTREL_COLLECTOR where ID = :ID"));
    FQuery.ParamByName(QStringLiteral("ID")).SetAsInteger(HolderRow);
    FQuery.Open();
    QString holder;
    if (!FQuery.Eof() && !FQuery.Fields(0).AsString().isEmpty()) {
        holder = QStringLiteral("（%1 のプロセス %2、%3 に開始）")
                     .arg(FQuery.Fields(0).AsString())
                     .arg(FQuery.Fields(1).AsInteger())
                     .arg(FQuery.Fields(2).AsString());
    }
    FQuery.Close();
    Fail(QStringLiteral("%1 には別のプログラムが取得中です%2。取得できるのは一度に一つのプログラム"
                        "だけです。その取得が終わってから、もう一度実行してください。")
             .arg(FAddress, holder));
}

// Written after the lock is taken, in a transaction of its own, so that a refused collector
// reads the holder's own entry. A collector whose lock was lost may be committing right now,
// with the row locked for that moment: it is asked again until that commit is done.
void TCollectorLock::SayWhoHoldsIt() {
    FHost = QSysInfo::machineHostName();
    if (FHost.isEmpty()) FHost = QStringLiteral("?");
    FProcessId = qint32(::getpid());
    FStarted = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    FQuery.SetSQL(QStringLiteral(
        "update VANTREL_COLLECTOR set HOST = :HOST, PROCESS_ID = :PID, STARTED = :STARTED "
        "where ID = :ID"));
    FQuery.ParamByName(QStringLiteral("HOST")).SetAsString(FHost);
    FQuery.ParamByName(QStringLiteral("PID")).SetAsInteger(FProcessId);
    FQuery.ParamByName(QStringLiteral("STARTED")).SetAsString(FStarted);
    FQuery.ParamByName(QStringLiteral("ID")).SetAsInteger(HolderRow);
    for (int attempt = 1;; ++attempt) {
        try {
            FQuery.ExecSQL();
            return;
        } catch (const ELockConflict&) {
            if (attempt == 100) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

void TCollectorLock::GuardCommits(TDbConnection& Connection, TDbTransaction& Transaction) {
    FFence = std::make_unique<TDbQuery>(&Connection, &Transaction);
    FFence->SetSQL(QStringLiteral(
        "select ID from VANTREL_COLLECTOR where ID = :ID and HOST = :HOST and PROCESS_ID = :PID "
        "and STARTED = :STARTED with lock"));
    FGuarded = &Transaction;
    // The work's attachment first: a server that went away is its storage failing, which
    // its own message tells; the lock's attachment failing while the server answers is the
    // lock lost.
    SetBeforeCommit(Transaction, [this] {
        ProveHolderRow(*FFence);
        ProveHeld();
    });
}

void TCollectorLock::ProveHolderRow(TDbQuery& Fence) {
    Fence.ParamByName(QStringLiteral("ID")).SetAsInteger(HolderRow);
    Fence.ParamByName(QStringLiteral("HOST")).SetAsString(FHost);
    Fence.ParamByName(QStringLiteral("PID")).SetAsInteger(FProcessId);
    Fence.ParamByName(QStringLiteral("STARTED")).SetAsString(FStarted);
    bool ours = false;
    try {
        Fence.Open();
        ours = !Fence.Eof();
        Fence.Close();
    } catch (const ELockConflict& error) {
        Fence.Close();
        Lost(QString::fromUtf8(error.what()));
    }
    if (!ours) Lost(QStringLiteral("別のプログラムがロックを取りました。"));
}

void TCollectorLock::ProveHeld() {
    const std::lock_guard<std::mutex> use(FUse);
    try {
        if (!FHeld.Active()) Lost(QString());
        FPing.SetSQL(QStringLiteral("select ID from VANTREL_COLLECTOR where ID = 1"));
        FPing.Open();
        FPing.Close();
    } catch (const EDatabaseError& error) {
        if (dynamic_cast<const ECollectorLockLost*>(&error)) throw;
        Lost(QString::fromUtf8(error.what()));
    }
}

void TCollectorLock::Lost(const QString& Why) {
    QString text =
        QStringLiteral("%1 のロックを失ったため取得を止めました。--resume で続けられます。")
            .arg(FAddress);
    if (!Why.isEmpty()) text += QLatin1Char('\n') + Why;
    throw ECollectorLockLost(text.toStdString());
}

void TCollectorLock::KeepAlive(std::stop_token Stop) {
    std::mutex sleeping;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> guard(sleeping);
    while (!wake.wait_for(guard, Stop, KeepAliveEvery, [&] { return Stop.stop_requested(); })) {
        try {
            ProveHeld();
        } catch (const EDatabaseError&) {
            // Told by the next commit, which proves the lock itself.
        }
    }
}
