#include "model/collection_state.h"

#include <algorithm>

#include "database/database_error.h"
#include "database/db_query.h"
#include "model/db_utils.h"

namespace {

void Exec(TDbQuery& Query, const char* Sql) {
    Query.SetSQL(QString::fromUtf8(Sql));
    Query.ExecSQL();
}

void SetInt(TDbQuery& Query, const char* Name, qint32 Value) {
    Query.ParamByName(QString::fromLatin1(Name)).SetAsInteger(Value);
}

TRunKind KindFrom(const QString& Name) {
    if (Name == QLatin1String("refresh")) return TRunKind::Refresh;
    return Name == QLatin1String("update") ? TRunKind::Update : TRunKind::Collection;
}

TRunPhase PhaseFrom(const QString& Name) {
    if (Name == QLatin1String("details")) return TRunPhase::Details;
    if (Name == QLatin1String("finished")) return TRunPhase::Finished;
    return TRunPhase::Listing;
}

std::vector<TRunGenre> LoadGenres(TDbQuery& Query, qint32 RunId) {
    Query.SetSQL(
        QStringLiteral("select GENRE, URL from RUN_GENRES where RUN_ID=:RUN order by GENRE_NO"));
    SetInt(Query, "RUN", RunId);
    std::vector<TRunGenre> genres;
    for (Query.Open(); !Query.Eof(); Query.Next()) {
        genres.push_back({Query.Fields(0).AsString(), Query.Fields(1).AsString()});
    }
    Query.Close();
    return genres;
}

}  // namespace

void TCollectionState::CreateTables(TDbQuery& Query) {
    Exec(Query,
         "create table VANTREL_COLLECTION (FORMAT_VERSION integer not null,"
         "  ROOT_URL varchar(1000), IMAGE_ROOT_URL varchar(1000))");
    Exec(Query,
         "create table COLLECTION_RUNS ("
         "  ID integer not null primary key,"
         "  KIND varchar(10) not null,"
         "  PHASE varchar(10) not null,"
         "  GENRE_INDEX integer default 0 not null,"
         "  PAGE_URL varchar(1000),"
         "  PAGE_NUMBER integer default 1 not null,"
         "  LAST_SHOP_ID integer default 0 not null,"
         "  DETAIL_TOTAL integer default 0 not null,"
         "  DETAIL_DONE integer default 0 not null,"
         "  SHOP_COUNT integer default 0 not null,"
         "  READ_COUNT integer default 0 not null)");
    Exec(Query,
         "create table RUN_GENRES ("
         "  RUN_ID integer not null,"
         "  GENRE_NO integer not null,"
         "  GENRE varchar(100),"
         "  URL varchar(1000),"
         "  primary key (RUN_ID, GENRE_NO))");
    Exec(Query,
         "create table SHOP_STATE ("
         "  SHOP_ID integer not null primary key,"
         "  RUN_ID integer not null,"
         "  PAGE_READ smallint default 0 not null,"
         "  PAGE_FAILURE smallint default 0 not null)");
    // The detail walk asks for the next unread shop after a number: one index step.
    Exec(Query, "create index SHOP_STATE_UNREAD on SHOP_STATE (PAGE_READ, SHOP_ID)");
    // The listing step asks for the highest recorded shop number: one index step too.
    Exec(Query, "create descending index SHOP_STATE_LAST on SHOP_STATE (SHOP_ID)");
    Exec(Query, "create index SHOP_STATE_RUN on SHOP_STATE (RUN_ID)");
    Exec(Query, "create sequence COLLECTION_RUN_ID");
}

namespace {

bool KeepsRoots(TDbQuery& Query);

// The marker row that counts where there are several: the one with the roots, then the
// newest version. Never the table's row order, which the engine does not keep.
QString MarkerOrder(TDbQuery& Query) {
    return KeepsRoots(Query) ? QStringLiteral(
                                   "order by iif(coalesce(ROOT_URL, '') = '', 1, 0), "
                                   "FORMAT_VERSION desc, ROOT_URL, IMAGE_ROOT_URL")
                             : QStringLiteral("order by FORMAT_VERSION desc");
}

}  // namespace

// The marker is one row always: a new row in a new file, the row there is in an older one.
void TCollectionState::MarkFile(TDbQuery& Query) {
    // An upgrade by an earlier version added a second row without roots: the one that
    // counts stays, the others go.
    Query.SetSQL(QStringLiteral("delete from VANTREL_COLLECTION where RDB$DB_KEY <> (select "
                                "first 1 RDB$DB_KEY from VANTREL_COLLECTION %1)")
                     .arg(MarkerOrder(Query)));
    Query.ExecSQL();
    Query.SetSQL(QStringLiteral("update VANTREL_COLLECTION set FORMAT_VERSION = :V"));
    SetInt(Query, "V", FormatVersion);
    Query.ExecSQL();
    if (Query.RowsAffected() > 0) return;
    Query.SetSQL(QStringLiteral("insert into VANTREL_COLLECTION (FORMAT_VERSION) values (:V)"));
    SetInt(Query, "V", FormatVersion);
    Query.ExecSQL();
}

std::optional<int> TCollectionState::StoredFormatVersion(TDbQuery& Query) {
    // Asks the catalogue first: selecting from a missing table would be an error that
    // looks like any other database failure.
    Query.SetSQL(QStringLiteral(
        "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='VANTREL_COLLECTION'"));
    if (TDBUtils::ScalarInteger(Query) == 0) return std::nullopt;
    Query.SetSQL(QStringLiteral("select max(FORMAT_VERSION) from VANTREL_COLLECTION"));
    Query.Open();
    const bool none = Query.Eof() || Query.Fields(0).IsNull();
    const int version = none ? 0 : Query.Fields(0).AsInteger();
    Query.Close();
    if (none) return std::nullopt;
    return version;
}

namespace {

// Files of the first format have no root columns; they are not changed to get them.
bool KeepsRoots(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral(
        "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME='VANTREL_COLLECTION' "
        "and RDB$FIELD_NAME='ROOT_URL'"));
    return TDBUtils::ScalarInteger(Query) > 0;
}

}  // namespace

std::optional<TMarketplaceRoots> TCollectionState::StoredRoots(TDbQuery& Query) {
    if (!KeepsRoots(Query)) return std::nullopt;
    Query.SetSQL(
        QStringLiteral("select first 1 ROOT_URL, IMAGE_ROOT_URL from VANTREL_COLLECTION %1")
            .arg(MarkerOrder(Query)));
    Query.Open();
    std::optional<TMarketplaceRoots> roots;
    if (!Query.Eof() && !Query.Fields(0).IsNull() && !Query.Fields(0).AsString().isEmpty())
        roots = TMarketplaceRoots{Query.Fields(0).AsString(), Query.Fields(1).AsString()};
    Query.Close();
    return roots;
}

void TCollectionState::SaveRoots(TDbQuery& Query, const TMarketplaceRoots& Roots) {
    if (!KeepsRoots(Query)) return;
    Query.SetSQL(QStringLiteral("update VANTREL_COLLECTION set ROOT_URL=:R, IMAGE_ROOT_URL=:I"));
    Query.ParamByName(QStringLiteral("R")).SetAsString(Roots.Root);
    Query.ParamByName(QStringLiteral("I")).SetAsString(Roots.ImageRoot);
    Query.ExecSQL();
}

std::optional<TCollectionRun> TCollectionState::LastRun(TDbQuery& Query) {
    Query.SetSQL(
        QStringLiteral("select ID, KIND, PHASE, GENRE_INDEX, PAGE_URL, PAGE_NUMBER, LAST_SHOP_ID, "
                       "DETAIL_TOTAL, DETAIL_DONE from COLLECTION_RUNS order by ID desc rows 1"));
    Query.Open();
    if (Query.Eof()) {
        Query.Close();
        return std::nullopt;
    }
    TCollectionRun run;
    run.Id = Query.Fields(0).AsInteger();
    run.Kind = KindFrom(Query.Fields(1).AsString());
    run.Phase = PhaseFrom(Query.Fields(2).AsString());
    run.GenreIndex = Query.Fields(3).AsInteger();
    run.PageUrl = Query.Fields(4).AsString();
    run.PageNumber = Query.Fields(5).AsInteger();
    run.LastShopId = Query.Fields(6).AsInteger();
    run.DetailTotal = Query.Fields(7).AsInteger();
    run.DetailDone = Query.Fields(8).AsInteger();
    Query.Close();
    run.Genres = LoadGenres(Query, run.Id);
    return run;
}

TCollectionRun TCollectionState::BeginRun(TDbQuery& Query, TRunKind Kind,
                                          const std::vector<TRunGenre>& Genres) {
    // A collection starts on an empty shop table; an update carries the file's counts on.
    const TCollectionCounts counts =
        Kind == TRunKind::Collection ? TCollectionCounts{} : Counts(Query);
    TCollectionRun run;
    Query.SetSQL(QStringLiteral("select next value for COLLECTION_RUN_ID from RDB$DATABASE"));
    run.Id = TDBUtils::ScalarInteger(Query);
    run.Kind = Kind;
    run.Genres = Genres;
    run.PageUrl = Genres.empty() ? QString() : Genres.front().Url;
    Query.SetSQL(QStringLiteral(
        "insert into COLLECTION_RUNS (ID, KIND, PHASE, GENRE_INDEX, PAGE_URL, PAGE_NUMBER, "
        "SHOP_COUNT, READ_COUNT) values (:ID, :KIND, :PHASE, 0, :URL, 1, :SHOPS, :READ)"));
    SetInt(Query, "SHOPS", counts.Shops);
    SetInt(Query, "READ", counts.PagesRead);
    SetInt(Query, "ID", run.Id);
    Query.ParamByName(QStringLiteral("KIND")).SetAsString(KindName(Kind));
    Query.ParamByName(QStringLiteral("PHASE")).SetAsString(PhaseName(run.Phase));
    Query.ParamByName(QStringLiteral("URL")).SetAsString(run.PageUrl);
    Query.ExecSQL();
    Query.SetSQL(QStringLiteral(
        "insert into RUN_GENRES (RUN_ID, GENRE_NO, GENRE, URL) values (:RUN, :POS, :GENRE, :URL)"));
    for (size_t i = 0; i < Genres.size(); ++i) {
        SetInt(Query, "RUN", run.Id);
        SetInt(Query, "POS", static_cast<qint32>(i));
        Query.ParamByName(QStringLiteral("GENRE")).SetAsString(Genres[i].Name);
        Query.ParamByName(QStringLiteral("URL")).SetAsString(Genres[i].Url);
        Query.ExecSQL();
    }
    Query.Close();
    return run;
}

void TCollectionState::ClearShopState(TDbQuery& Query) { Exec(Query, "delete from SHOP_STATE"); }

namespace {

// Gives every shop without state to the run and counts them in it, in one statement (on a
// server every statement is a round trip). Shop numbers only grow, so the shops without
// state are those above the highest number that has some. Also right after a failure
// earlier in the same transaction: whatever that attempt stored is picked up here. With
// MovesOn the run's listing position is saved in the same statement.
QString RecordListedShopsSql(bool MovesOn) {
    return QStringLiteral(
               "execute block (RUN integer = :RUN%1) as "
               "declare LAST integer; declare ADDED integer; begin "
               "select coalesce(max(SHOP_ID), 0) from SHOP_STATE into :LAST; "
               "insert into SHOP_STATE (SHOP_ID, RUN_ID) select ID, :RUN from SHOPS "
               "where ID > :LAST; "
               "ADDED = row_count; "
               "%2 end")
        .arg(MovesOn ? QStringLiteral(", G integer = :G, URL varchar(1000) = :URL, "
                                      "P integer = :P")
                     : QString(),
             MovesOn ? QStringLiteral("update COLLECTION_RUNS set SHOP_COUNT=SHOP_COUNT+:ADDED, "
                                      "GENRE_INDEX=:G, PAGE_URL=:URL, PAGE_NUMBER=:P where ID=:RUN;")
                     : QStringLiteral("if (ADDED > 0) then update COLLECTION_RUNS set "
                                      "SHOP_COUNT=SHOP_COUNT+:ADDED where ID=:RUN;"));
}

void SetPosition(TDbQuery& Query, const TCollectionRun& Run) {
    SetInt(Query, "G", Run.GenreIndex);
    Query.ParamByName(QStringLiteral("URL")).SetAsString(Run.PageUrl);
    SetInt(Query, "P", Run.PageNumber);
}

}  // namespace

void TCollectionState::RecordListedShops(TDbQuery& Query, const TCollectionRun& Run) {
    Query.SetSQL(RecordListedShopsSql(false));
    SetInt(Query, "RUN", Run.Id);
    Query.ExecSQL();
}

void TCollectionState::RecordListingPage(TDbQuery& Query, const TCollectionRun& Run,
                                         const TCollectionRun& Next) {
    Query.SetSQL(RecordListedShopsSql(true));
    SetInt(Query, "RUN", Run.Id);
    SetPosition(Query, Next);
    Query.ExecSQL();
}

void TCollectionState::SaveListingPosition(TDbQuery& Query, const TCollectionRun& Run) {
    Query.SetSQL(QStringLiteral(
        "update COLLECTION_RUNS set GENRE_INDEX=:G, PAGE_URL=:URL, PAGE_NUMBER=:P where ID=:ID"));
    SetPosition(Query, Run);
    SetInt(Query, "ID", Run.Id);
    Query.ExecSQL();
}

int TCollectionState::BeginDetails(TDbQuery& Query, TCollectionRun& Run) {
    Query.SetSQL(QStringLiteral("select count(*) from SHOP_STATE where PAGE_READ=0"));
    Run.Phase = TRunPhase::Details;
    Run.DetailTotal = TDBUtils::ScalarInteger(Query);
    Run.DetailDone = 0;
    Run.LastShopId = 0;
    Query.SetSQL(QStringLiteral(
        "update COLLECTION_RUNS set PHASE=:PHASE, DETAIL_TOTAL=:T, DETAIL_DONE=0, LAST_SHOP_ID=0 "
        "where ID=:ID"));
    Query.ParamByName(QStringLiteral("PHASE")).SetAsString(PhaseName(Run.Phase));
    SetInt(Query, "T", Run.DetailTotal);
    SetInt(Query, "ID", Run.Id);
    Query.ExecSQL();
    return Run.DetailTotal;
}

std::vector<TShop> TCollectionState::UnreadShops(TDbQuery& Query, qint32 After, int Count) {
    // The numbers come first, in the order of the index on (PAGE_READ, SHOP_ID), so the
    // engine reads only these rows; ordering the joined rows instead would sort every unread
    // shop's whole row for each batch. The join's order is not promised: the batch is put in
    // number order here.
    Query.SetSQL(QStringLiteral(
        "select T.SHOP_ID, S.URL, S.GENRE, S.SHOP_NAME, S.CHECKED from (select first :N SHOP_ID "
        "from SHOP_STATE where PAGE_READ=0 and SHOP_ID>:ID order by PAGE_READ, SHOP_ID) T "
        "left join SHOPS S on S.ID=T.SHOP_ID"));
    SetInt(Query, "N", Count);
    SetInt(Query, "ID", After);
    std::vector<TShop> shops;
    for (Query.Open(); !Query.Eof(); Query.Next()) {
        const qint32 id = Query.Fields(0).AsInteger();
        if (Query.Fields(1).IsNull()) {
            TShop gone;
            gone.FID = id;
            shops.push_back(gone);
            continue;
        }
        shops.push_back(TShop::Create(Query.Fields(1).AsString(), Query.Fields(2).AsString(),
                                      Query.Fields(3).AsString(), QString(), QString(), QString(),
                                      QString(), QString(), QString(), QString(), QString(), false,
                                      TDBUtils::Str2Bool(Query.Fields(4).AsString()), id));
    }
    Query.Close();
    std::sort(shops.begin(), shops.end(),
              [](const TShop& A, const TShop& B) { return A.FID < B.FID; });
    return shops;
}

void TCollectionState::ShopVisited(TDbQuery& Query, TCollectionRun& Run, qint32 ShopId,
                                   bool PageRead, TPageFailure Failure) {
    if (PageRead || Failure != TPageFailure::None) {
        Query.SetSQL(QStringLiteral(
            "update SHOP_STATE set PAGE_READ=:READ, PAGE_FAILURE=:FAILURE where SHOP_ID=:ID"));
        SetInt(Query, "READ", PageRead ? 1 : 0);
        SetInt(Query, "FAILURE", PageRead ? 0 : static_cast<int>(Failure));
        SetInt(Query, "ID", ShopId);
        Query.ExecSQL();
    }
    Run.LastShopId = ShopId;
    ++Run.DetailDone;
    Query.SetSQL(
        QStringLiteral("update COLLECTION_RUNS set LAST_SHOP_ID=:SHOP, DETAIL_DONE=:DONE, "
                       "READ_COUNT=READ_COUNT+:READ where ID=:ID"));
    SetInt(Query, "SHOP", ShopId);
    SetInt(Query, "DONE", Run.DetailDone);
    SetInt(Query, "READ", PageRead ? 1 : 0);
    SetInt(Query, "ID", Run.Id);
    Query.ExecSQL();
}

TGivenUpShops TCollectionState::GivenUpShops(TDbQuery& Query, const TCollectionRun& Run) {
    TGivenUpShops givenUp;
    // The walk visits the unread shops in number order: those up to the last one it visited
    // and still unread are the ones it gave up (or, for a shop without a failure, one whose
    // page came but could not be stored, told at the time).
    if (Run.Phase == TRunPhase::Listing || Run.LastShopId == 0) return givenUp;
    Query.SetSQL(QStringLiteral(
        "select SHOP_ID, PAGE_FAILURE from SHOP_STATE where PAGE_READ=0 and SHOP_ID<=:LAST "
        "and PAGE_FAILURE>0 order by PAGE_READ, SHOP_ID"));
    SetInt(Query, "LAST", Run.LastShopId);
    for (Query.Open(); !Query.Eof(); Query.Next()) {
        if (Query.Fields(1).AsInteger() == static_cast<int>(TPageFailure::Missing))
            ++givenUp.Missing;
        else
            givenUp.Unreadable.push_back(Query.Fields(0).AsInteger());
    }
    Query.Close();
    return givenUp;
}

bool TCollectionState::AddPageFailures(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where "
                                "RDB$RELATION_NAME='SHOP_STATE' and RDB$FIELD_NAME='PAGE_FAILURE'"));
    if (TDBUtils::ScalarInteger(Query) > 0) return false;
    Exec(Query, "alter table SHOP_STATE add PAGE_FAILURE smallint default 0 not null");
    return true;
}

void TCollectionState::Finish(TDbQuery& Query, TCollectionRun& Run) {
    Run.Phase = TRunPhase::Finished;
    Query.SetSQL(QStringLiteral("update COLLECTION_RUNS set PHASE=:PHASE where ID=:ID"));
    Query.ParamByName(QStringLiteral("PHASE")).SetAsString(PhaseName(Run.Phase));
    SetInt(Query, "ID", Run.Id);
    Query.ExecSQL();
}

TCollectionCounts TCollectionState::Counts(TDbQuery& Query) {
    // Kept in the latest run, in the same commits as the shops and pages they count: counting
    // the tables would read every row, and after an interrupted run clean up every old row
    // version on the way, which takes seconds at tens of thousands of shops.
    Query.SetSQL(QStringLiteral(
        "select SHOP_COUNT, READ_COUNT from COLLECTION_RUNS order by ID desc rows 1"));
    Query.Open();
    TCollectionCounts counts;
    if (!Query.Eof()) {
        counts.Shops = Query.Fields(0).AsInteger();
        counts.PagesRead = Query.Fields(1).AsInteger();
    }
    Query.Close();
    return counts;
}

int TCollectionState::ShopsStoredBy(TDbQuery& Query, qint32 RunId) {
    Query.SetSQL(QStringLiteral("select count(*) from SHOP_STATE where RUN_ID=:RUN"));
    SetInt(Query, "RUN", RunId);
    return TDBUtils::ScalarInteger(Query);
}

std::vector<qint32> TCollectionState::ShopIdsStoredBy(TDbQuery& Query, qint32 RunId) {
    Query.SetSQL(
        QStringLiteral("select SHOP_ID from SHOP_STATE where RUN_ID=:RUN order by SHOP_ID"));
    SetInt(Query, "RUN", RunId);
    std::vector<qint32> ids;
    for (Query.Open(); !Query.Eof(); Query.Next()) ids.push_back(Query.Fields(0).AsInteger());
    Query.Close();
    return ids;
}

QString TCollectionState::KindName(TRunKind Kind) {
    if (Kind == TRunKind::Refresh) return QStringLiteral("refresh");
    return Kind == TRunKind::Update ? QStringLiteral("update") : QStringLiteral("collection");
}

QString TCollectionState::PhaseName(TRunPhase Phase) {
    switch (Phase) {
        case TRunPhase::Details:
            return QStringLiteral("details");
        case TRunPhase::Finished:
            return QStringLiteral("finished");
        case TRunPhase::Listing:
            break;
    }
    return QStringLiteral("listing");
}
