#include "model/shop_visit_writer.h"

#include <QStringList>
#include <stdexcept>

#include "database/db_query.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop.h"
#include "model/shop_detail_columns.h"
#include "model/shop_grid_columns.h"

namespace {

// One text for every number of shops, so that it is prepared once: a slot without a shop
// has no page read and writes nothing.
QString WriteShopVisitsSql() {
    QStringList inputs{QStringLiteral("RUN integer = :RUN"), QStringLiteral("LAST integer = :LAST"),
                       QStringLiteral("DONE integer = :DONE"), QStringLiteral("READS integer = :READS")};
    QString body;
    for (int slot = 0; slot < ShopVisitsPerStatement; ++slot) {
        const QString n = QString::number(slot);
        inputs << QStringLiteral("ID%1 integer = :ID%1, R%1 integer = :R%1, F%1 integer = :F%1, "
                                 "SPAM%1 varchar(1) = :SPAM%1")
                      .arg(n);
        QStringList assignments;
        for (const TShopDetailColumn& column : ShopDetailColumns) {
            const QLatin1String name(column.Name);
            inputs << QStringLiteral("%1%2 varchar(%3) = :%1%2").arg(name, n).arg(column.MaxChars);
            assignments << QStringLiteral("%1=:%1%2").arg(name, n);
        }
        // The grid's sort keys and search text of the details (shop_grid_columns.h).
        inputs << TShopGridColumns::DetailBlockInputs(n);
        assignments << TShopGridColumns::DetailBlockAssignments(n);
        body += QStringLiteral("if (R%1 = 1) then begin update SHOPS set %2, SPAM=:SPAM%1 "
                               "where ID=:ID%1; update SHOP_STATE set PAGE_READ=1, "
                               "PAGE_FAILURE=0 where SHOP_ID=:ID%1; end else if (F%1 > 0) then "
                               "update SHOP_STATE set PAGE_FAILURE=:F%1 where SHOP_ID=:ID%1; ")
                    .arg(n, assignments.join(QStringLiteral(", ")));
    }
    return QStringLiteral("execute block (") + inputs.join(QStringLiteral(", ")) +
           QStringLiteral(") as begin ") + body +
           QStringLiteral("update COLLECTION_RUNS set LAST_SHOP_ID=:LAST, DETAIL_DONE=:DONE, "
                          "READ_COUNT=READ_COUNT+:READS where ID=:RUN; end");
}

void SetSlot(TDbQuery& Query, int Slot, const TShopVisitRecord* Visit) {
    const QString n = QString::number(Slot);
    TDbParam& id = Query.ParamByName(QStringLiteral("ID") + n);
    TDbParam& read = Query.ParamByName(u'R' + n);
    TDbParam& spam = Query.ParamByName(QStringLiteral("SPAM") + n);
    TDbParam& failure = Query.ParamByName(u'F' + n);
    if (!Visit || !Visit->PageRead) {
        if (Visit && Visit->Failure != TPageFailure::None) {
            id.SetAsInteger(Visit->Shop->FID);
            failure.SetAsInteger(static_cast<int>(Visit->Failure));
        } else {
            id.Clear();
            failure.SetAsInteger(0);
        }
        read.SetAsInteger(0);
        spam.Clear();
        for (const TShopDetailColumn& column : ShopDetailColumns)
            Query.ParamByName(QLatin1String(column.Name) + n).Clear();
        TShopGridColumns::ClearDetails(Query, n);
        return;
    }
    const TShop& shop = *Visit->Shop;
    id.SetAsInteger(shop.FID);
    read.SetAsInteger(1);
    failure.SetAsInteger(0);
    spam.SetAsString(TDBUtils::Bool2Str(shop.FSpam));
    for (const TShopDetailColumn& column : ShopDetailColumns)
        Query.ParamByName(QLatin1String(column.Name) + n).SetAsString(shop.*column.Field);
    TShopGridColumns::BindDetails(Query, shop, n);
}

}  // namespace

void WriteShopVisits(TDbQuery& Query, TCollectionRun& Run,
                     const std::vector<TShopVisitRecord>& Visits) {
    if (Visits.empty()) return;
    if (static_cast<int>(Visits.size()) > ShopVisitsPerStatement)
        throw std::logic_error("too many shop visits for one statement");
    static const QString Sql = WriteShopVisitsSql();
    Query.SetSQL(Sql);
    int reads = 0;
    for (int slot = 0; slot < ShopVisitsPerStatement; ++slot) {
        const TShopVisitRecord* visit =
            slot < static_cast<int>(Visits.size()) ? &Visits[slot] : nullptr;
        SetSlot(Query, slot, visit);
        reads += visit && visit->PageRead ? 1 : 0;
    }
    const qint32 last = Visits.back().Shop->FID;
    const int done = Run.DetailDone + static_cast<int>(Visits.size());
    Query.ParamByName(QStringLiteral("RUN")).SetAsInteger(Run.Id);
    Query.ParamByName(QStringLiteral("LAST")).SetAsInteger(last);
    Query.ParamByName(QStringLiteral("DONE")).SetAsInteger(done);
    Query.ParamByName(QStringLiteral("READS")).SetAsInteger(reads);
    Query.ExecSQL();
    Run.LastShopId = last;
    Run.DetailDone = done;
}
