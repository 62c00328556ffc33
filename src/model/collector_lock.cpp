#include "model/collector_lock.h"

#include <unistd.h>

#include <QDateTime>
#include <QSysInfo>

#include "database/database_error.h"
#include "model/collection_file.h"
#include "model/db_utils.h"

namespace {

constexpr int LockRow = 1;
constexpr int HolderRow = 2;

void Exec(TDbQuery& Query, const QString& Sql) {
    Query.SetSQL(Sql);
    Query.ExecSQL();
}

}  // namespace

TCollectorLock::TCollectorLock(const QString& Address)
    : FHeld(&FConnection), FQuery(&FConnection) {
    TDBUtils::Attach(FConnection, Address);
    EnsureTable();
    Take(Address);
    SayWhoHoldsIt();
}

TCollectorLock::~TCollectorLock() {
    try {
        FQuery.Close();
        if (FHeld.Active()) FHeld.Rollback();
        FConnection.Close();
    } catch (...) {
        // The server lets go of the lock with the attachment in any case.
    }
}

// Collections made before there was a lock get its table at their first collector; two first
// collectors at once both try, and the one that loses goes on with the winner's table.
void TCollectorLock::EnsureTable() {
    FQuery.SetSQL(QStringLiteral(
        "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'VANTREL_COLLECTOR'"));
    if (TDBUtils::ScalarInteger(FQuery) > 0) return;
    try {
        Exec(FQuery, QStringLiteral("create table VANTREL_COLLECTOR (ID integer not null primary "
                                    "key, HOST varchar(255), PROCESS_ID integer, "
                                    "STARTED varchar(40))"));
        Exec(FQuery, QStringLiteral("insert into VANTREL_COLLECTOR (ID) values (1)"));
        Exec(FQuery, QStringLiteral("insert into VANTREL_COLLECTOR (ID) values (2)"));
    } catch (const EDatabaseError&) {
        // Made by the other one meanwhile.
    }
}

void TCollectorLock::Take(const QString& Address) {
    FHeld.StartTransaction();
    TDbQuery lock(&FConnection, &FHeld);
    lock.SetSQL(QStringLiteral("select ID from VANTREL_COLLECTOR where ID = :ID with lock"));
    lock.ParamByName(QStringLiteral("ID")).SetAsInteger(LockRow);
    try {
        lock.Open();
        lock.Close();
        return;
    } catch (const ELockConflict&) {
        lock.Close();
        FHeld.Rollback();
    }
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
    throw ECollectionFileError(
        QStringLiteral("%1 には別のプログラムが取得中です%2。取得できるのは一度に一つのプログラム"
                       "だけです。その取得が終わってから、もう一度実行してください。")
            .arg(Address, holder)
            .toStdString());
}

// Written after the lock is taken, in a transaction of its own, so that a refused collector
// reads the holder's own entry.
void TCollectorLock::SayWhoHoldsIt() {
    FQuery.SetSQL(QStringLiteral(
        "update VANTREL_COLLECTOR set HOST = :HOST, PROCESS_ID = :PID, STARTED = :STARTED "
        "where ID = :ID"));
    FQuery.ParamByName(QStringLiteral("HOST")).SetAsString(QSysInfo::machineHostName());
    FQuery.ParamByName(QStringLiteral("PID")).SetAsInteger(qint32(::getpid()));
    FQuery.ParamByName(QStringLiteral("STARTED"))
        .SetAsString(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    FQuery.ParamByName(QStringLiteral("ID")).SetAsInteger(HolderRow);
    FQuery.ExecSQL();
}
