/*
 * Keeps a stored shop collection in step with repeated walks of the marketplace and reports what
 * changed between them. A run marks the shops its listing pages show, then dates the unmarked ones
 * as gone; after that BeginDetails counts the pages to read and NextShops hands them out in
 * batches. Change rows come from two database triggers whose text is built here, so the marking
 * methods just update SHOP_STATE, and Counts and Changes read the rows back. Nothing is held in
 * memory between calls: the run number ties them together. Adding the tables commits; the other
 * methods leave that to the caller.
 */
#include "model/refresh_state.h"

#include <algorithm>
#include <tuple>

#include "database/db_query.h"
#include "database/db_transaction.h"
#include "model/db_utils.h"
#include "model/shop_detail_columns.h"

namespace {

void Exec(TDbQuery& Query, const QString& Sql) {
    Query.SetSQL(Sql);
    Query.ExecSQL();
}

void SetInt(TDbQuery& Query, const char* Name, qint32 Value) {
    Query.ParamByName(QString::fromLatin1(Name)).SetAsInteger(Value);
}

// Binds the run only when the text names it, so that counts over the whole collection can use the
// same helper, as the two in BeginDetails do.
int Scalar(TDbQuery& Query, const QString& Sql, qint32 RunId) {
    Query.SetSQL(Sql);
    if (Sql.contains(QLatin1String(":RUN"))) SetInt(Query, "RUN", RunId);
    return TDBUtils::ScalarInteger(Query);
}

// The SHOPS columns whose change a re-read records: the name and the details as the export
// shows them, and the mark of a specified e-mail.
QStringList WatchedColumns() {
    // Each name goes into the trigger text both as a column reference and as the COLUMN_NAME
    // value, so it must be a real SHOPS column of at most 30 characters.
    QStringList columns{QStringLiteral("SHOP_NAME")};
    for (const TShopDetailColumn& column : ShopDetailColumns) columns << QLatin1String(column.Name);
    columns << QStringLiteral("SPAM");
    return columns;
}

// The latest run: the one whose walk is writing (a file is changed by one program at a time).
const QString LatestRun =
    QStringLiteral("select first 1 ID from COLLECTION_RUNS order by ID desc into :RUN; ");

// Builds one comparison for each watched column. Coalesce makes null and an empty text equal: a
// field going from null to '' leaves no row, one going from 'A' to 'B' leaves a row with both
// values. PAGE_READ is looked at as it stands when SHOPS is updated, so a first read must write
// the details before it sets PAGE_READ to 1, or each field it fills would be recorded as a change.
QString ShopsTrigger() {
    QString body;
    for (const QString& column : WatchedColumns()) {
        body += QStringLiteral(
                    "if (coalesce(old.%1, '') <> coalesce(new.%1, '')) then insert into "
                    "SHOP_CHANGES (SHOP_ID, RUN_ID, COLUMN_NAME, OLD_VALUE, NEW_VALUE, READ_AT) "
                    "values (new.ID, :RUN, '%1', old.%1, new.%1, :T); ")
                    .arg(column);
    }
    // T is taken once before the comparisons, so all rows of one update carry the same READ_AT.
    return QStringLiteral(
               "create trigger SHOPS_RECORD_CHANGES for SHOPS after update as "
               "declare RUN integer; declare T timestamp; begin "
               "if (not exists (select 1 from SHOP_STATE where SHOP_ID = new.ID and "
               "PAGE_READ = 1)) then exit; T = current_timestamp; ") +
           LatestRun + body + QStringLiteral("end");
}

// Fits only a trigger on SHOP_STATE that has already set RUN. The values are pasted between
// quotes, so they must not contain one.
QString ListedChange(const char* Old, const char* New) {
    return QStringLiteral(
               "insert into SHOP_CHANGES (SHOP_ID, RUN_ID, COLUMN_NAME, OLD_VALUE, NEW_VALUE, "
               "READ_AT) values (new.SHOP_ID, :RUN, '%1', '%2', '%3', current_timestamp); ")
        .arg(QLatin1String(ListedColumn), QLatin1String(Old), QLatin1String(New));
}

// A shop appears when a later run than the first collection stores it; it goes and comes
// back with GONE_ON.
QString StateTrigger() {
    // The insert branch takes the run from the new row itself and ends with exit, so the
    // comparisons with the old GONE_ON are made for updates only. The run must be in
    // COLLECTION_RUNS before its shops are stored: without it KIND stays null, the test is not
    // true and the shop's appearance leaves no row. An update that leaves GONE_ON null, or moves
    // it from one date to another, records nothing.
    return QStringLiteral(
               "create trigger SHOP_STATE_RECORD_LISTING for SHOP_STATE after insert or update as "
               "declare RUN integer; declare KIND varchar(10); begin "
               "if (inserting) then begin RUN = new.RUN_ID; "
               "select KIND from COLLECTION_RUNS where ID = new.RUN_ID into :KIND; "
               "if (KIND <> 'collection') then ") +
           ListedChange("0", "1") +
           QStringLiteral("exit; end ") +
           QStringLiteral("if (old.GONE_ON is null and new.GONE_ON is not null) then begin ") +
           LatestRun + ListedChange("1", "0") +
           QStringLiteral("end else if (old.GONE_ON is not null and new.GONE_ON is null) then begin ") +
           LatestRun + ListedChange("0", "1") + QStringLiteral("end end");
}

}  // namespace

namespace {

// SHOP_CHANGES is committed together with the new columns, so finding it means that the whole
// first step is done. The name is in capitals because the engine stores unquoted names that way.
bool HasChangeTable(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral(
        "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='SHOP_CHANGES'"));
    return TDBUtils::ScalarInteger(Query) > 0;
}

}  // namespace

// The last trigger is made in the last step: a file has all of it or is completed.
bool TRefreshState::Present(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("select count(*) from RDB$TRIGGERS where "
                                "RDB$TRIGGER_NAME='SHOP_STATE_RECORD_LISTING'"));
    return TDBUtils::ScalarInteger(Query) > 0;
}

// In two steps, each committed; a program stopped between them leaves the first, and the next
// open makes the second.
void TRefreshState::AddTables(TDbTransaction& Transaction, TDbQuery& Query) {
    TDBUtils::EnsureTransaction(Transaction);
    if (!HasChangeTable(Query)) AddColumnsAndTable(Transaction, Query);
    // The first step ended its transaction with a commit, and the statements below need a new one
    // that sees the committed columns.
    TDBUtils::EnsureTransaction(Transaction);
    // The next shops of a refresh: the present ones, never read first, then the least recently
    // read, in number order among equals; one walk down this index.
    Exec(Query, QStringLiteral("create index SHOP_STATE_REREAD on SHOP_STATE "
                               "(GONE_ON, PAGE_READ, LAST_READ, SHOP_ID)"));
    Exec(Query, QStringLiteral("create index SHOP_CHANGES_RUN on SHOP_CHANGES (RUN_ID)"));
    Exec(Query, QStringLiteral("create index SHOP_CHANGES_READ_AT on SHOP_CHANGES (READ_AT)"));
    Exec(Query, ShopsTrigger());
    Exec(Query, StateTrigger());
    Query.Close();
    Transaction.Commit();
}

// Must not run twice on one file: adding a column that exists fails. AddTables therefore asks for
// the change table first.
void TRefreshState::AddColumnsAndTable(TDbTransaction& Transaction, TDbQuery& Query) {
    // ETAG and LAST_MODIFIED hold header texts, cut to their declared characters on writing.
    Exec(Query, QStringLiteral(
                    "alter table SHOP_STATE add GONE_ON date, add LAST_READ timestamp, "
                    "add ETAG varchar(200), add LAST_MODIFIED varchar(100), "
                    "add LISTED_RUN integer, add VISIT_RUN integer, add READ_RUN integer"));
    // Runs stored before the column existed read as -1, the value for no limit.
    Exec(Query, QStringLiteral(
                    "alter table COLLECTION_RUNS add REFRESH_LIMIT integer default -1 not null"));
    Exec(Query, QStringLiteral("alter table RUN_GENRES add SKIPPED smallint default 0 not null"));
    // RUN_ID may be null: with no run in COLLECTION_RUNS the trigger finds no number, and the
    // change is still kept. The values are text blobs, so no watched column's text is cut.
    Exec(Query, QStringLiteral(
                    "create table SHOP_CHANGES (SHOP_ID integer not null, RUN_ID integer, "
                    "COLUMN_NAME varchar(30) not null, OLD_VALUE blob sub_type text, "
                    "NEW_VALUE blob sub_type text, READ_AT timestamp not null)"));
    Query.Close();
    Transaction.Commit();
}

void TRefreshState::SaveLimit(TDbQuery& Query, qint32 RunId, int Limit) {
    Query.SetSQL(QStringLiteral("update COLLECTION_RUNS set REFRESH_LIMIT=:L where ID=:RUN"));
    SetInt(Query, "L", Limit);
    SetInt(Query, "RUN", RunId);
    Query.ExecSQL();
}

// A run that is not found gives -1 too, so the caller cannot tell it from a run without a limit.
int TRefreshState::Limit(TDbQuery& Query, qint32 RunId) {
    Query.SetSQL(QStringLiteral("select REFRESH_LIMIT from COLLECTION_RUNS where ID=:RUN"));
    SetInt(Query, "RUN", RunId);
    Query.Open();
    const int limit = Query.Eof() ? -1 : Query.Fields(0).AsInteger();
    Query.Close();
    return limit;
}

// Clearing GONE_ON is what brings a shop back: the state trigger sees the date go and writes the
// '0' to '1' row. An address that is not stored yet matches nothing, so shops new on the page must
// be stored before this call to be marked by it.
void TRefreshState::MarkListed(TDbQuery& Query, qint32 RunId, const QStringList& Urls) {
    // An empty list would give "URL in ()", which is not valid SQL.
    if (Urls.isEmpty()) return;
    // The page's shops by the index of addresses, then each state row by its key: a condition
    // on SHOP_STATE would be tried on every row of the collection for every page.
    QStringList inputs{QStringLiteral("RUN integer = :RUN")}, names;
    // Each address gets its own block input. Two addresses give the inputs RUN, U0 and U1 and the
    // list ":U0,:U1"; the same names are bound below, so both loops must number alike.
    for (int i = 0; i < Urls.size(); ++i) {
        inputs << QStringLiteral("U%1 varchar(100) = :U%1").arg(i);
        names << QStringLiteral(":U%1").arg(i);
    }
    Query.SetSQL(QStringLiteral("execute block (%1) as declare ID integer; begin for select ID "
                                "from SHOPS where URL in (%2) into :ID do update SHOP_STATE set "
                                "LISTED_RUN=:RUN, GONE_ON=null where SHOP_ID=:ID; end")
                     .arg(inputs.join(QStringLiteral(", ")), names.join(u',')));
    SetInt(Query, "RUN", RunId);
    for (int i = 0; i < Urls.size(); ++i)
        Query.ParamByName(QStringLiteral("U%1").arg(i)).SetAsString(Urls[i]);
    Query.ExecSQL();
}

// GenreIndex must be the number stored as GENRE_NO. Nothing here sets the mark back to 0, so one
// skipped page shields the genre's shops from MarkUnlistedGone for the whole run.
void TRefreshState::MarkGenreSkipped(TDbQuery& Query, qint32 RunId, int GenreIndex) {
    Query.SetSQL(
        QStringLiteral("update RUN_GENRES set SKIPPED=1 where RUN_ID=:RUN and GENRE_NO=:G"));
    SetInt(Query, "RUN", RunId);
    SetInt(Query, "G", GenreIndex);
    Query.ExecSQL();
}

// Needs the marks of the whole walk, so it comes after the last MarkListed and MarkGenreSkipped.
// In run 5 a shop last listed in run 4 goes if its genre has SKIPPED 0 and stays if it has 1; one
// with LISTED_RUN 5 stays. "Is distinct from" also catches a null LISTED_RUN, which "<>" would
// pass over. Shops already gone keep their first date and are not counted again.
int TRefreshState::MarkUnlistedGone(TDbQuery& Query, qint32 RunId) {
    // At the end of the whole walk, not of each genre: a shop is stored under the first genre
    // that listed it, and may be listed under a later one only. One pass over the shops, each
    // state row then by its key.
    Query.SetSQL(QStringLiteral(
        "execute block (RUN integer = :RUN) returns (GONE integer) as declare ID integer; begin "
        "GONE = 0; for select S.ID from SHOPS S join RUN_GENRES G on G.GENRE = S.GENRE and "
        "G.RUN_ID = :RUN and G.SKIPPED = 0 into :ID do begin update SHOP_STATE set "
        "GONE_ON=current_date where SHOP_ID=:ID and GONE_ON is null and LISTED_RUN is distinct "
        "from :RUN; GONE = GONE + row_count; end suspend; end"));
    SetInt(Query, "RUN", RunId);
    Query.Open();
    const int gone = Query.Eof() ? 0 : Query.Fields(0).AsInteger();
    Query.Close();
    return gone;
}

// Belongs at the start of the phase only: a second call for the same run counts anew and sets its
// progress back to 0.
int TRefreshState::BeginDetails(TDbQuery& Query, TCollectionRun& Run, int Limit) {
    const int unread = Scalar(
        Query, QStringLiteral("select count(*) from SHOP_STATE where GONE_ON is null and PAGE_READ=0"),
        Run.Id);
    int known = Scalar(
        Query, QStringLiteral("select count(*) from SHOP_STATE where GONE_ON is null and PAGE_READ=1"),
        Run.Id);
    // The limit bounds just the shops read before. With 10 unread and 500 known shops, a limit of
    // 50 gives 60 in total, 0 gives 10 and -1 gives 510.
    if (Limit >= 0) known = std::min(known, Limit);
    Run.Phase = TRunPhase::Details;
    Run.DetailTotal = unread + known;
    Run.DetailDone = 0;
    Run.LastShopId = 0;
    Query.SetSQL(QStringLiteral(
        "update COLLECTION_RUNS set PHASE=:PHASE, DETAIL_TOTAL=:T, DETAIL_DONE=0, LAST_SHOP_ID=0 "
        "where ID=:RUN"));
    Query.ParamByName(QStringLiteral("PHASE"))
        .SetAsString(TCollectionState::PhaseName(TRunPhase::Details));
    SetInt(Query, "T", Run.DetailTotal);
    SetInt(Query, "RUN", Run.Id);
    Query.ExecSQL();
    return Run.DetailTotal;
}

// Knows nothing of the run's limit: the caller has to stop at DetailTotal. Since unread shops come
// first, stopping there leaves out the most recently read ones. A shop is handed out again until
// its VISIT_RUN is set to RunId, so each batch must be marked before the next is asked for.
std::vector<TShop> TRefreshState::NextShops(TDbQuery& Query, qint32 RunId, int Count,
                                            std::vector<TPageValidators>& Validators) {
    // The numbers come from the index in its order; the join's order is not promised, so the
    // rows are put back in it here.
    Query.SetSQL(QStringLiteral(
        "select T.SHOP_ID, T.PAGE_READ, cast(T.LAST_READ as varchar(24)), T.ETAG, T.LAST_MODIFIED, S.URL, S.GENRE, "
        "S.SHOP_NAME, S.CHECKED from (select first :N SHOP_ID, PAGE_READ, LAST_READ, ETAG, "
        "LAST_MODIFIED from SHOP_STATE where GONE_ON is null and VISIT_RUN is distinct from :RUN "
        "order by GONE_ON, PAGE_READ, LAST_READ, SHOP_ID) T left join SHOPS S on S.ID=T.SHOP_ID"));
    SetInt(Query, "N", Count);
    SetInt(Query, "RUN", RunId);
    struct TRow {
        int Read;
        QString LastRead;
        TShop Shop;
        TPageValidators Validators;
    };
    std::vector<TRow> rows;
    for (Query.Open(); !Query.Eof(); Query.Next()) {
        TRow row{Query.Fields(1).AsInteger(), Query.Fields(2).AsString(), {},
                 {Query.Fields(3).AsString(), Query.Fields(4).AsString()}};
        const qint32 id = Query.Fields(0).AsInteger();
        // The left join keeps a state row that has no shop. It comes back with its number alone,
        // so the walk can still account for it.
        if (Query.Fields(5).IsNull()) {
            row.Shop.FID = id;
        } else {
            // Only the address, genre, name, check mark and number are loaded. The empty details
            // do not mean that the stored ones are empty.
            row.Shop = TShop::Create(Query.Fields(5).AsString(), Query.Fields(6).AsString(),
                                     Query.Fields(7).AsString(), QString(), QString(), QString(),
                                     QString(), QString(), QString(), QString(), QString(), false,
                                     TDBUtils::Str2Bool(Query.Fields(8).AsString()), id);
        }
        rows.push_back(std::move(row));
    }
    Query.Close();
    // The text of a timestamp cast to a string ("YYYY-MM-DD HH:MM:SS.ssss") sorts as the time
    // does; never read (empty) first.
    std::sort(rows.begin(), rows.end(), [](const TRow& A, const TRow& B) {
        // The number decides between equal times, which makes the order of a batch repeatable.
        return std::tie(A.Read, A.LastRead, A.Shop.FID) < std::tie(B.Read, B.LastRead, B.Shop.FID);
    });
    std::vector<TShop> shops;
    Validators.clear();
    // Both lists are filled in one pass, so the same index means the same shop in each.
    for (TRow& row : rows) {
        shops.push_back(std::move(row.Shop));
        Validators.push_back(std::move(row.Validators));
    }
    return shops;
}

TRefreshCounts TRefreshState::Counts(TDbQuery& Query, qint32 RunId) {
    TRefreshCounts counts;
    // Shops first stored by this run are left out here and counted as New.
    counts.Reread = Scalar(
        Query, QStringLiteral("select count(*) from SHOP_STATE where READ_RUN=:RUN and RUN_ID<>:RUN"),
        RunId);
    counts.Changed = Scalar(Query,
                            QStringLiteral("select count(distinct SHOP_ID) from SHOP_CHANGES where "
                                           "RUN_ID=:RUN and COLUMN_NAME<>'LISTED'"),
                            RunId);
    // Changed is not limited to pages read in this run, because the trigger fires on other updates
    // of SHOPS as well, so it can exceed Reread. With 40 and 3 the result is 37; with 2 and 3 it
    // is held at 0.
    counts.Unchanged = std::max(0, counts.Reread - counts.Changed);
    counts.Gone = Scalar(Query,
                         QStringLiteral("select count(*) from SHOP_CHANGES where RUN_ID=:RUN and "
                                        "COLUMN_NAME='LISTED' and NEW_VALUE='0'"),
                         RunId);
    counts.New = Scalar(Query, QStringLiteral("select count(*) from SHOP_STATE where RUN_ID=:RUN"),
                        RunId);
    const int listedAgain = Scalar(Query,
                                   QStringLiteral("select count(*) from SHOP_CHANGES where RUN_ID=:RUN "
                                                  "and COLUMN_NAME='LISTED' and NEW_VALUE='1'"),
                                   RunId);
    // A new shop and a returning one leave the same '0' to '1' row, so the rows of shops first
    // stored by this run are taken off: 7 rows, 5 of them from new shops, give 2 back. New itself
    // cannot be subtracted, since the shops of a first collection leave no such row.
    counts.Back = std::max(0, listedAgain - Scalar(Query,
                                                   QStringLiteral("select count(*) from SHOP_CHANGES C "
                                                                  "join SHOP_STATE S on S.SHOP_ID=C.SHOP_ID "
                                                                  "where C.RUN_ID=:RUN and C.COLUMN_NAME='LISTED' "
                                                                  "and C.NEW_VALUE='1' and S.RUN_ID=:RUN"),
                                                   RunId));
    // A shop that was never read has a null READ_RUN, and "is distinct from" counts it too.
    counts.Unreadable = Scalar(Query,
                               QStringLiteral("select count(*) from SHOP_STATE where VISIT_RUN=:RUN "
                                              "and READ_RUN is distinct from :RUN and PAGE_FAILURE=1 "
                                              "and GONE_ON is null"),
                               RunId);
    return counts;
}

// A RunId other than 0 wins and Since is ignored. With 0, Since must be a valid date, because the
// null default turns into an empty text.
std::vector<TShopChange> TRefreshState::Changes(TDbQuery& Query, qint32 RunId, const QDate& Since) {
    const QString where = RunId != 0 ? QStringLiteral("C.RUN_ID=:RUN")
                                    : QStringLiteral("C.READ_AT >= :SINCE");
    // The left join keeps changes whose shop is no longer stored. Rows of one update share time
    // and shop, so the record key settles their order.
    Query.SetSQL(QStringLiteral(
                     "select cast(C.READ_AT as varchar(24)), S.GENRE, S.SHOP_NAME, S.URL, C.COLUMN_NAME, C.OLD_VALUE, "
                     "C.NEW_VALUE from SHOP_CHANGES C left join SHOPS S on S.ID=C.SHOP_ID where %1 "
                     "order by C.READ_AT, C.SHOP_ID, C.RDB$DB_KEY")
                     .arg(where));
    if (RunId != 0)
        SetInt(Query, "RUN", RunId);
    else
        Query.ParamByName(QStringLiteral("SINCE")).SetAsString(Since.toString(Qt::ISODate));
    std::vector<TShopChange> changes;
    for (Query.Open(); !Query.Eof(); Query.Next()) {
        // The cast gives 24 characters; the first 19 end at the seconds and drop the fraction.
        changes.push_back({Query.Fields(0).AsString().left(19), Query.Fields(1).AsString(),
                           Query.Fields(2).AsString(), Query.Fields(3).AsString(),
                           Query.Fields(4).AsString(), Query.Fields(5).AsString(),
                           Query.Fields(6).AsString()});
    }
    Query.Close();
    return changes;
}

// Clears the rows of all runs, after which Counts finds no changed, gone or returned shops for
// earlier runs either.
void TRefreshState::ForgetChanges(TDbQuery& Query) {
    Exec(Query, QStringLiteral("delete from SHOP_CHANGES"));
}
