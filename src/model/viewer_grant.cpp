/*
 * Gives database users the right to read a collection, as grants the Firebird server itself
 * enforces. GrantViewer checks the name and the collection, sees that the check-list table exists,
 * and has Grant issue the rights on the tables ReadTables lists. GrantNewTableToViewers works from
 * the other end: it reads from the system tables who was granted SHOPS and extends that to one
 * more table. User names become part of the statement text, so both paths pass them through
 * IsViewerUserName first.
 */
#include "model/viewer_grant.h"

#include <QRegularExpression>
#include <QStringList>

#include "database/database_error.h"
#include "model/collection_file.h"
#include "model/collector_lock.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/viewer_check_list.h"

namespace {

[[noreturn]] void Fail(const QString& Message) {
    throw ECollectionFileError(Message.toStdString());
}

// The collection's own tables, those the collector writes: everything but views, temporary
// tables and the collector's lock, which a viewer never touches.
QStringList ReadTables(TDbQuery& Query) {
    // The system tables pad names with blanks, hence the trim; a null flag or type counts as 0.
    Query.SetSQL(QStringLiteral(
        "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = "
        "0 and RDB$VIEW_BLR is null and coalesce(RDB$RELATION_TYPE, 0) = 0 and "
        "RDB$RELATION_NAME <> 'VANTREL_COLLECTOR' order by 1"));
    // The names are collected first because the caller runs its grants on this same query.
    QStringList tables;
    for (Query.Open(); !Query.Eof(); Query.Next()) tables << Query.Fields(0).AsString();
    Query.Close();
    return tables;
}

void Grant(TShopDatabase& Database, const QString& User) {
    TDbQuery& query = Database.WorkQuery;
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    for (const QString& table : ReadTables(query)) {
        query.SetSQL(QStringLiteral("grant select on %1 to user %2").arg(table, User));
        query.ExecSQL();
    }
    // ReadTables leaves out temporary tables, so the check list needs its own grant, here with the
    // right to write.
    query.SetSQL(
        QStringLiteral("grant select, insert, update, delete on VIEWER_CHECK_LIST to user %1")
            .arg(User));
    query.ExecSQL();
    Database.WorkTransaction.Commit();
}

}  // namespace

bool IsViewerUserName(const QString& User) {
    // One letter and up to 30 more characters make the limit of 31; an empty name does not match.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return name.match(User).hasMatch();
}

void GrantViewer(const QString& Address, const QString& User) {
    // The name goes into the statement as it is: only a plain user name may.
    if (!IsViewerUserName(User)) {
        Fail(QStringLiteral("%1 はユーザー名として使えません（英字で始まる英数字と _ と $、31 文字"
                            "まで）。")
                 .arg(User));
    }
    const TCollectionProbe probe = ProbeCollectionFile(Address);
    if (!probe.Exists) Fail(QStringLiteral("%1 がありません。").arg(Address));
    TShopDatabase database;
    OpenCollectionCopy(database, probe, Address);
    if (!TViewerCheckList::Available(database.WorkQuery)) {
        // A collection made before viewers had check lists: their table is a collector's doing.
        const TCollectorLock lock(Address);
        // Commits the table before Grant names it. The lock is held for this block only, not
        // during the grants.
        TViewerCheckList::EnsureTable(database.WorkTransaction, database.WorkQuery);
    }
    try {
        Grant(database, User.toUpper());
    } catch (const EDatabaseError& error) {
        // Drops the grants already made, so that the user does not end up with some of the tables
        // only.
        if (database.WorkTransaction.Active()) database.WorkTransaction.Rollback();
        Fail(QStringLiteral("%1 の閲覧の権限を %2 に与えられません。権限を与えられるのは、収集を"
                            "作ったユーザーか SYSDBA です。\n%3")
                 .arg(Address, User, QString::fromUtf8(error.what())));
    }
}

void GrantNewTableToViewers(TDbTransaction& Transaction, TDbQuery& Query, const QString& Table) {
    TDBUtils::EnsureTransaction(Transaction);
    // A user can have several privilege rows for one table, hence the distinct.
    Query.SetSQL(QStringLiteral(
        "select distinct trim(P.RDB$USER) from RDB$USER_PRIVILEGES P where "
        "P.RDB$RELATION_NAME = 'SHOPS' and P.RDB$PRIVILEGE = 'S' and P.RDB$USER_TYPE = 8 and "
        "P.RDB$USER not in ('PUBLIC', 'SYSDBA') and P.RDB$USER <> (select R.RDB$OWNER_NAME from "
        "RDB$RELATIONS R where R.RDB$RELATION_NAME = 'SHOPS')"));
    QStringList users;
    for (Query.Open(); !Query.Eof(); Query.Next()) users << Query.Fields(0).AsString();
    Query.Close();
    for (const QString& user : users) {
        // A name that would need quotes cannot go into the statement below as it is; such a user
        // is passed over and the others still get their grant.
        if (!IsViewerUserName(user)) continue;
        Query.SetSQL(QStringLiteral("grant select on %1 to user %2").arg(Table, user));
        Query.ExecSQL();
    }
    Transaction.Commit();
}
