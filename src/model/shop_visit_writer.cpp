/*
 * Stores a batch of visited shops and the run's new walk position as one Firebird execute block.
 * WriteShopVisits builds the block's text once with a fixed number of slots, has SetSlot bind one
 * visit or none to each, and executes it. The parameter names made in WriteShopVisitsSql and those
 * bound in SetSlot must stay in step. The run in memory changes last, after the statement has
 * succeeded.
 */
#include "model/shop_visit_writer.h"

#include <QStringList>
#include <stdexcept>

#include "database/db_query.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop.h"
#include "model/shop_detail_columns.h"
#include "model/shop_detail_fit.h"
#include "model/shop_grid_columns.h"

namespace {

// One text for every number of shops, so that it is prepared once: a slot without a shop
// has no page read and writes nothing.
QString WriteShopVisitsSql() {
    QStringList inputs{QStringLiteral("RUN integer = :RUN"), QStringLiteral("LAST integer = :LAST"),
                       QStringLiteral("DONE integer = :DONE")};
    // Each slot adds one if chain. WAS is set to 1 before the select because a select that finds
    // no row leaves its variable alone: a shop without a SHOP_STATE row is then not counted as a
    // first read.
    QString body;
    for (int slot = 0; slot < ShopVisitsPerStatement; ++slot) {
        const QString n = QString::number(slot);
        inputs << QStringLiteral("ID%1 integer = :ID%1, R%1 integer = :R%1, F%1 integer = :F%1, "
                                 "SPAM%1 varchar(1) = :SPAM%1, E%1 varchar(%2) = :E%1, "
                                 "M%1 varchar(%3) = :M%1")
                      .arg(n)
                      .arg(ETagChars)
                      .arg(LastModifiedChars);
        QStringList assignments;
        for (const TShopDetailColumn& column : ShopDetailColumns) {
            const QLatin1String name(column.Name);
            // The slot number keeps the names apart: a column TEL in slot 3 gives the input TEL3
            // and the assignment TEL=:TEL3.
            inputs << QStringLiteral("%1%2 varchar(%3) = :%1%2").arg(name, n).arg(column.MaxChars);
            assignments << QStringLiteral("%1=:%1%2").arg(name, n);
        }
        // The grid's sort keys and search text of the details (shop_grid_columns.h).
        inputs << TShopGridColumns::DetailBlockInputs(n);
        assignments << TShopGridColumns::DetailBlockAssignments(n);
        // R: 1 read, 2 not modified since the validators sent (read now, nothing to store), 0
        // not read. A page read before that now does not exist (F 2) makes the shop gone. The
        // count of read shops grows by the first reads only.
        body += QStringLiteral(
                    "if (R%1 = 1) then begin WAS = 1; select PAGE_READ from SHOP_STATE where SHOP_ID=:ID%1 "
                    "into :WAS; if (WAS = 0) then READS = READS + 1; update SHOPS set %2, "
                    "SPAM=:SPAM%1 where ID=:ID%1; update SHOP_STATE set PAGE_READ=1, "
                    "PAGE_FAILURE=0, %3, ETAG=:E%1, LAST_MODIFIED=:M%1 where SHOP_ID=:ID%1; end "
                    "else if (R%1 = 2) then update SHOP_STATE set PAGE_FAILURE=0, %3 where "
                    "SHOP_ID=:ID%1; else if (ID%1 is not null) then update SHOP_STATE set "
                    "VISIT_RUN=:RUN, PAGE_FAILURE=iif(:F%1 > 0, :F%1, PAGE_FAILURE), "
                    "GONE_ON=iif(:F%1 = 2 and PAGE_READ = 1, coalesce(GONE_ON, current_date), "
                    "GONE_ON) where SHOP_ID=:ID%1; ")
                    .arg(n, assignments.join(QStringLiteral(", ")),
                         QStringLiteral("VISIT_RUN=:RUN, READ_RUN=:RUN, LAST_READ=current_timestamp"));
    }
    // DETAIL_DONE is set to a total the caller worked out, but READ_COUNT is added to, since only
    // the block finds out which reads were first ones.
    return QStringLiteral("execute block (") + inputs.join(QStringLiteral(", ")) +
           QStringLiteral(") as declare WAS integer; declare READS integer = 0; begin ") + body +
           QStringLiteral("update COLLECTION_RUNS set LAST_SHOP_ID=:LAST, DETAIL_DONE=:DONE, "
                          "READ_COUNT=READ_COUNT+:READS where ID=:RUN; end");
}

// A null Visit binds a null ID and R 0, which meet none of the slot's three conditions. Both paths
// below cover the same parameters, so one added to the block has to be set in both.
void SetSlot(TDbQuery& Query, int Slot, const TShopVisitRecord* Visit) {
    const QString n = QString::number(Slot);
    TDbParam& id = Query.ParamByName(QStringLiteral("ID") + n);
    TDbParam& read = Query.ParamByName(u'R' + n);
    TDbParam& spam = Query.ParamByName(QStringLiteral("SPAM") + n);
    TDbParam& failure = Query.ParamByName(u'F' + n);
    const TPageValidators validators = Visit ? Visit->Answer.Validators : TPageValidators{};
    // A text longer than its varchar input is an error that would fail the whole batch, hence the
    // cut. Only the R 1 branch stores the validators; after a "not modified" answer the earlier
    // ones stay.
    Query.ParamByName(u'E' + n).SetAsString(CutToColumn(validators.ETag, ETagChars));
    Query.ParamByName(u'M' + n).SetAsString(CutToColumn(validators.LastModified, LastModifiedChars));
    if (!Visit || !Visit->PageRead) {
        // Every visited shop is marked visited, so that a refresh walk does not choose it again.
        if (Visit) {
            id.SetAsInteger(Visit->Shop->FID);
        } else {
            id.Clear();
        }
        // Used by the R 0 branch only: 0 keeps the stored PAGE_FAILURE, a higher value replaces
        // it. GONE_ON keeps the date it already has, so repeated visits do not move it.
        failure.SetAsInteger(static_cast<int>(Visit ? Visit->Failure : TPageFailure::None));
        read.SetAsInteger(Visit && Visit->Answer.NotModified ? 2 : 0);
        spam.Clear();
        // These nulls erase nothing: the branches for R 0 and R 2 do not use the detail inputs.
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
    // Visits.back() below needs at least one visit.
    if (Visits.empty()) return;
    // A visit beyond the last slot would be counted in DONE without being written.
    if (static_cast<int>(Visits.size()) > ShopVisitsPerStatement)
        throw std::logic_error("too many shop visits for one statement");
    static const QString Sql = WriteShopVisitsSql();
    Query.SetSQL(Sql);
    for (int slot = 0; slot < ShopVisitsPerStatement; ++slot) {
        const TShopVisitRecord* visit =
            slot < static_cast<int>(Visits.size()) ? &Visits[slot] : nullptr;
        SetSlot(Query, slot, visit);
    }
    const qint32 last = Visits.back().Shop->FID;
    // With DetailDone 40 and 5 visits, slots 0 to 4 are filled, 5 to 15 stay empty, and DONE
    // becomes 45.
    const int done = Run.DetailDone + static_cast<int>(Visits.size());
    Query.ParamByName(QStringLiteral("RUN")).SetAsInteger(Run.Id);
    Query.ParamByName(QStringLiteral("LAST")).SetAsInteger(last);
    Query.ParamByName(QStringLiteral("DONE")).SetAsInteger(done);
    Query.ExecSQL();
    Run.LastShopId = last;
    Run.DetailDone = done;
}
