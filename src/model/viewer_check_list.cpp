#include "model/viewer_check_list.h"

#include "database/db_query.h"
#include "database/db_transaction.h"
#include "model/db_utils.h"

namespace {

// As long as SHOPS.SHOP_URL, which a code is compared with.
constexpr int CodeChars = 100;

void Exec(TDbQuery& Query, const QString& Sql) {
    Query.SetSQL(Sql);
    Query.ExecSQL();
}

}  // namespace

void TViewerCheckList::EnsureTable(TDbTransaction& Transaction, TDbQuery& Query) {
    TDBUtils::EnsureTransaction(Transaction);
    if (Available(Query)) return;
    // The rows stay for the attachment's life rather than its transaction's: the grid reads
    // them in a transaction of its own.
    Exec(Query, QStringLiteral("create global temporary table VIEWER_CHECK_LIST (SHOP_URL "
                               "varchar(%1) not null) on commit preserve rows")
                    .arg(CodeChars));
    Exec(Query, QStringLiteral("create index VIEWER_CHECK_LIST_SHOP_URL on "
                               "VIEWER_CHECK_LIST(SHOP_URL)"));
    Transaction.Commit();
    // A privilege can only be granted on a table that is committed.
    TDBUtils::EnsureTransaction(Transaction);
    Exec(Query, QStringLiteral("grant select, insert, update, delete on VIEWER_CHECK_LIST to "
                               "public"));
    Transaction.Commit();
}

bool TViewerCheckList::Available(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral(
        "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'VIEWER_CHECK_LIST'"));
    return TDBUtils::ScalarInteger(Query) > 0;
}

void TViewerCheckList::Fill(TDbQuery& Query, const QStringList& CheckList) {
    Exec(Query, QStringLiteral("delete from VIEWER_CHECK_LIST"));
    Query.SetSQL(QStringLiteral("insert into VIEWER_CHECK_LIST (SHOP_URL) values (:CODE)"));
    for (const QString& code : CheckList) {
        if (code.isEmpty() || code.size() > CodeChars) continue;
        Query.ParamByName(QStringLiteral("CODE")).SetAsString(code);
        Query.ExecSQL();
    }
    Query.Close();
}

QString CheckedConditionSql(TCheckMarks Marks) {
    if (Marks == TCheckMarks::Stored) return QStringLiteral("coalesce(CHECKED,'')<>''");
    // Exactly as the stored marks are made: the engine compares texts as if the shorter were
    // padded with blanks, and the lengths, which count trailing blanks, make it exact.
    return QStringLiteral(
        "exists(select 1 from VIEWER_CHECK_LIST V where V.SHOP_URL=SHOPS.SHOP_URL and "
        "char_length(V.SHOP_URL)=char_length(SHOPS.SHOP_URL))");
}

QString CheckMarkSql(TCheckMarks Marks) {
    if (Marks == TCheckMarks::Stored) return QStringLiteral("CHECKED");
    return QStringLiteral("iif(%1,'%2','')")
        .arg(CheckedConditionSql(Marks), TDBUtils::Bool2Str(true));
}
