#include "model/shop_visit_writer.h"

#include <QStringList>

#include "database/db_query.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop.h"
#include "model/shop_detail_columns.h"

namespace {

QString WriteShopVisitSql() {
    QStringList inputs{QStringLiteral("ID integer = :ID"), QStringLiteral("RUN integer = :RUN"),
                       QStringLiteral("DONE integer = :DONE"), QStringLiteral("PAGE_READ integer = :PAGE_READ"),
                       QStringLiteral("SPAM varchar(1) = :SPAM")};
    QStringList assignments;
    for (const TShopDetailColumn& column : ShopDetailColumns) {
        const QLatin1String name(column.Name);
        inputs << QStringLiteral("%1 varchar(%2) = :%1").arg(name).arg(column.MaxChars);
        assignments << QStringLiteral("%1=:%1").arg(name);
    }
    return QStringLiteral("execute block (") + inputs.join(QStringLiteral(", ")) +
           QStringLiteral(
               ") as begin if (PAGE_READ = 1) then begin update SHOPS set ") +
           assignments.join(QStringLiteral(", ")) +
           QStringLiteral(
               ", SPAM=:SPAM where ID=:ID; "
               "update SHOP_STATE set PAGE_READ=1 where SHOP_ID=:ID; end "
               "update COLLECTION_RUNS set LAST_SHOP_ID=:ID, DETAIL_DONE=:DONE, "
               "READ_COUNT=READ_COUNT+:PAGE_READ where ID=:RUN; end");
}

}  // namespace

void WriteShopVisit(TDbQuery& Query, TCollectionRun& Run, const TShop& Shop, bool PageRead) {
    static const QString Sql = WriteShopVisitSql();
    Query.SetSQL(Sql);
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(Shop.FID);
    Query.ParamByName(QStringLiteral("RUN")).SetAsInteger(Run.Id);
    Query.ParamByName(QStringLiteral("DONE")).SetAsInteger(Run.DetailDone + 1);
    Query.ParamByName(QStringLiteral("PAGE_READ")).SetAsInteger(PageRead ? 1 : 0);
    Query.ParamByName(QStringLiteral("SPAM")).SetAsString(TDBUtils::Bool2Str(Shop.FSpam));
    for (const TShopDetailColumn& column : ShopDetailColumns)
        Query.ParamByName(QLatin1String(column.Name)).SetAsString(Shop.*column.Field);
    Query.ExecSQL();
    Run.LastShopId = Shop.FID;
    ++Run.DetailDone;
}
