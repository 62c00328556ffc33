// Choosing the next shops of a refresh (model/refresh_state.h) in a collection of 100,000
// shops: the least recently read, never read first, none the run visited already. The index on
// (GONE_ON, PAGE_READ, LAST_READ, SHOP_ID) makes it one walk down an index, however large the
// collection; the target is under 50 ms for a batch. Measured with a tenth of the shops gone
// and a tenth read by the run already. A shop the run visited whose page failed keeps its read
// time, and the next choices step over it: they cost more as such shops pile up.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/refresh_state.h"
#include "model/shop_database.h"
#include "run_benchmarks.h"

namespace {

// VANTREL_BENCH_SHOPS sets another number for a quick look.
const int ShopCount = qEnvironmentVariableIntValue("VANTREL_BENCH_SHOPS") > 0
                          ? qEnvironmentVariableIntValue("VANTREL_BENCH_SHOPS")
                          : 100000;

void Exec(TDbQuery& Query, const QString& Sql) {
    Query.SetSQL(Sql);
    Query.ExecSQL();
}

// A collection of ShopCount read shops with read times spread over a year, in one statement
// per table (the walk's own writes are measured elsewhere).
struct TCollection {
    TCollection() {
        Data.CreateNew(Dir.filePath(QStringLiteral("bench.vcol")));
        TDbQuery& query = Data.WorkQuery;
        TDBUtils::EnsureTransaction(Data.WorkTransaction);
        TCollectionRun first = TCollectionState::BeginRun(query, TRunKind::Collection, {{"A", "a"}});
        Exec(query, QStringLiteral(
                        "execute block as declare I integer = 1; begin while (I <= %1) do begin "
                        "insert into SHOPS (ID, URL, GENRE, SHOP_NAME) values (:I, 'http://m/s' || "
                        ":I || '/', 'A', 'shop' || :I); I = I + 1; end end")
                        .arg(ShopCount));
        TCollectionState::RecordListedShops(query, first);
        // Stored and read in transactions of their own, as a collection does: a row changed in
        // the transaction that made it leaves the index entry of its first key for good.
        Data.WorkTransaction.Commit();
        TDBUtils::EnsureTransaction(Data.WorkTransaction);
        Exec(query, QStringLiteral(
                        "update SHOP_STATE set PAGE_READ=1, LAST_READ=dateadd(mod(SHOP_ID * 7919, "
                        "525600) minute to timestamp '2026-01-01 00:00:00'), GONE_ON=iif(mod(SHOP_ID, "
                        "10) = 0, date '2026-06-01', null)"));
        Data.WorkTransaction.Commit();
        TDBUtils::EnsureTransaction(Data.WorkTransaction);
        Run = TCollectionState::BeginRun(query, TRunKind::Refresh, {{"A", "a"}});
        // The run has read the least recently read tenth already: their read time is now, so
        // they are at the end of the index, as a walk leaves them.
        Exec(query, QStringLiteral("execute block as declare ID integer; begin for select first %2 "
                                   "SHOP_ID from SHOP_STATE where GONE_ON is null order by GONE_ON, "
                                   "PAGE_READ, LAST_READ, SHOP_ID into :ID do update SHOP_STATE "
                                   "set VISIT_RUN=%1, READ_RUN=%1, LAST_READ=timestamp '2027-01-01 "
                                   "00:00:00' where SHOP_ID=:ID; end")
                        .arg(Run.Id)
                        .arg(ShopCount / 10));
        Data.WorkTransaction.Commit();
        // The updates above left an old version of every state row, and index entries for its
        // old keys, until the engine cleans them up: a full read does, as the first read of a
        // collection after a long run does.
        TDBUtils::EnsureTransaction(Data.WorkTransaction);
        query.SetSQL(QStringLiteral("select count(*) from SHOP_STATE"));
        TDBUtils::ScalarInteger(query);
        Data.WorkTransaction.Commit();
    }
    QTemporaryDir Dir;
    TShopDatabase Data;
    TCollectionRun Run;
};

TCollection& Collection() {
    static TCollection collection;
    return collection;
}

void BM_ChooseNextShops(benchmark::State& State) {
    TCollection& collection = Collection();
    const int count = static_cast<int>(State.range(0));
    std::vector<TPageValidators> validators;
    for (auto _ : State) {
        TDBUtils::EnsureTransaction(collection.Data.WorkTransaction);
        const auto shops =
            TRefreshState::NextShops(collection.Data.WorkQuery, collection.Run.Id, count, validators);
        collection.Data.WorkTransaction.Commit();
        if (static_cast<int>(shops.size()) != count) State.SkipWithError("too few shops chosen");
        benchmark::DoNotOptimize(shops.data());
    }
    State.counters["shops"] = ShopCount;
}
BENCHMARK(BM_ChooseNextShops)->Arg(260)->Arg(5000)->Unit(benchmark::kMillisecond);

// The refresh's start: the counts of never read and known shops.
void BM_BeginRefreshDetails(benchmark::State& State) {
    TCollection& collection = Collection();
    for (auto _ : State) {
        TDBUtils::EnsureTransaction(collection.Data.WorkTransaction);
        TCollectionRun run = collection.Run;
        benchmark::DoNotOptimize(TRefreshState::BeginDetails(collection.Data.WorkQuery, run, 5000));
        collection.Data.WorkTransaction.Rollback();
    }
}
BENCHMARK(BM_BeginRefreshDetails)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) return 1;
    return 0;
}
