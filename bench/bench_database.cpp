// The shop store on the embedded engine: start-up (connect + schema), building a table of
// 50,000 shops the way the listing step does (one existence query and 30-50 inserts per
// page, the shops' state, one commit per page), the detail walk (the unread shops read a batch
// at a time; per shop its details, its state and a commit), and a full read of the table after the walk (which pays for any cleanup the walk
// left behind) and once more. Rates are reported as shops per second of wall time.

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "model/marketplace_roots.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"
#include "run_benchmarks.h"
#include "utility/app_options.h"

namespace {

// VANTREL_BENCH_SHOPS sets another number for a quick look.
const int ShopCount = qEnvironmentVariableIntValue("VANTREL_BENCH_SHOPS") > 0
                          ? qEnvironmentVariableIntValue("VANTREL_BENCH_SHOPS")
                          : 50000;

struct TStore {
    TStore() {
        Module.CreateNew(Dir.filePath(QStringLiteral("bench.fdb")));
    }
    QTemporaryDir Dir;
    TShopDatabase Module;
};

QString ShopUrl(int Number) {
    return AppOptions().MarketplaceRootUrl + QStringLiteral("shop%1/").arg(Number);
}

// One listing page: look the page's addresses up at once, insert those not yet stored.
void StorePage(TDbQuery& Query, int First, int Count) {
    QStringList Names;
    for (int I = 0; I < Count; ++I) Names << QStringLiteral(":U%1").arg(I);
    Query.SetSQL(QStringLiteral("select URL from SHOPS where URL in (%1)").arg(Names.join(u',')));
    for (int I = 0; I < Count; ++I) Query.Params(I).SetAsString(ShopUrl(First + I));
    Query.Open();
    QStringList Existing;
    for (; !Query.Eof(); Query.Next()) Existing << Query.Fields(0).AsString();
    Query.Close();
    Query.SetSQL(
        QStringLiteral("insert into SHOPS (ID,GENRE,URL,SHOP_NAME,SHOP_URL) values (next value for "
                       "GENRE_URL_ID,:GENRE,:URL,:SHOP_NAME,:SHOP_URL)"));
    for (int I = 0; I < Count; ++I) {
        const QString Url = ShopUrl(First + I);
        if (Existing.contains(Url)) continue;
        Query.ParamByName(QStringLiteral("GENRE")).SetAsString(QStringLiteral("食品・グルメ"));
        Query.ParamByName(QStringLiteral("URL")).SetAsString(Url);
        Query.ParamByName(QStringLiteral("SHOP_NAME"))
            .SetAsString(QStringLiteral("テスト商店 %1 号店").arg(First + I));
        Query.ParamByName(QStringLiteral("SHOP_URL")).SetAsString(TShop::ParseShopUrl(ProcessRoots().Root, Url));
        Query.ExecSQL();
    }
}

// The run the shops belong to, as the listing step keeps it.
TCollectionRun BuiltRun;

void BuildShops(TShopDatabase& Module) {
    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    BuiltRun = TCollectionState::BeginRun(Module.WorkQuery, TRunKind::Collection,
                                          {{QStringLiteral("食品・グルメ"), ShopUrl(0)}});
    Module.WorkTransaction.Commit();
    int Stored = 0;
    for (int Page = 0; Stored < ShopCount; ++Page) {
        const int Count = std::min(30 + Page % 21, ShopCount - Stored);
        TDBUtils::EnsureTransaction(Module.WorkTransaction);
        StorePage(Module.WorkQuery, Stored, Count);
        TCollectionState::RecordListedShops(Module.WorkQuery, BuiltRun);
        Module.WorkTransaction.Commit();
        Stored += Count;
    }
}

// The detail step's database work, as the job does it: the unread shops a batch at a time,
// and per shop its details and its state in one transaction.
void WalkShops(TShopDatabase& Module) {
    TDbQuery& Query = Module.WorkQuery;
    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    TCollectionState::BeginDetails(Query, BuiltRun);
    Module.WorkTransaction.Commit();
    for (qint32 After = 0;;) {
        TDBUtils::EnsureTransaction(Module.WorkTransaction);
        std::vector<TShop> Batch = TCollectionState::UnreadShops(Query, After, 256);
        Module.WorkTransaction.Commit();
        if (Batch.empty()) break;
        After = Batch.back().FID;
        for (TShop& Shop : Batch) {
            TDBUtils::EnsureTransaction(Module.WorkTransaction);
            Shop.SetDetail(QStringLiteral("株式会社テスト"), QStringLiteral("〒100-0005"),
                           QStringLiteral("東京都千代田区丸の内1-2-3"), QStringLiteral("03-1234-5678"),
                           QStringLiteral("03-1234-5679"), QStringLiteral("山田 太郎"),
                           QStringLiteral("鈴木 花子"), QStringLiteral("shop@example.jp"),
                           Shop.FID % 2 == 0);
            TShopRepository::SetDetail(Query, Shop);
            TCollectionState::ShopVisited(Query, BuiltRun, Shop.FID, true);
            Module.WorkTransaction.Commit();
        }
    }
}

// Reads every column of every shop, as the export does; returns the number of characters.
qint64 ScanShops(TShopDatabase& Module) {
    TDbQuery& Query = Module.WorkQuery;
    qint64 Characters = 0;
    Query.SetSQL(QStringLiteral("select * from SHOPS order by ID"));
    for (Query.Open(); !Query.Eof(); Query.Next())
        for (int I = 0; I < Query.FieldCount(); ++I)
            Characters += Query.Fields(I).AsString().size();
    Query.Close();
    return Characters;
}

void BM_StartUp(benchmark::State& State) {
    for (auto _ : State) {
        QTemporaryDir Dir;
        TShopDatabase Module;
        Module.CreateNew(Dir.filePath(QStringLiteral("start.fdb")));
        State.PauseTiming();  // closing and deleting the file is not start-up
        Module.Connection.Close();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Built by the build benchmark and walked by the walk benchmark, so 50,000 shops are
// stored once per run.
std::unique_ptr<TStore> Built;

void BM_BuildShops(benchmark::State& State) {
    for (auto _ : State) {
        State.PauseTiming();
        Built = std::make_unique<TStore>();
        State.ResumeTiming();
        BuildShops(Built->Module);
    }
    if (TShopRepository::Count(Built->Module.WorkQuery) != ShopCount)
        State.SkipWithError("wrong number of shops stored");
    State.counters["shops_per_s"] =
        benchmark::Counter(double(ShopCount) * State.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildShops)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

double WalkSeconds = 0;
double ScanAfterWalkSeconds = 0;
double ScanAgainSeconds = 0;

double SecondsOf(const std::function<void()>& Work) {
    const auto Start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_WalkShops(benchmark::State& State) {
    if (!Built) {
        Built = std::make_unique<TStore>();
        BuildShops(Built->Module);
    }
    for (auto _ : State) WalkSeconds = SecondsOf([] { WalkShops(Built->Module); });
    State.counters["shops_per_s"] =
        benchmark::Counter(double(ShopCount) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["s_per_shop"] =
        benchmark::Counter(double(ShopCount) * State.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkShops)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A full read right after the walk pays for whatever old record versions the walk left to
// clean up; the second read shows the same work without them.
void BM_ScanAfterWalk(benchmark::State& State) {
    if (!Built) State.SkipWithError("run with BM_WalkShops");
    for (auto _ : State) {
        if (!Built) break;
        qint64 Characters = 0;
        ScanAfterWalkSeconds = SecondsOf([&] { Characters = ScanShops(Built->Module); });
        ScanAgainSeconds = SecondsOf([&] { benchmark::DoNotOptimize(ScanShops(Built->Module)); });
        State.counters["characters"] = double(Characters);
    }
    State.counters["again_ms"] = ScanAgainSeconds * 1000;
    Built.reset();
}
BENCHMARK(BM_ScanAfterWalk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) return 1;
    if (WalkSeconds > 0)
        std::printf("detail walk: %.1f us per shop at %d shops (target <= 100 us)\n",
                    WalkSeconds * 1e6 / ShopCount, ShopCount);
    if (ScanAfterWalkSeconds > 0)
        std::printf(
            "full read after the walk: %.1f us per shop, again %.1f us; left-over cleanup %.1f us "
            "per shop (target <= 5 us)\n",
            ScanAfterWalkSeconds * 1e6 / ShopCount, ScanAgainSeconds * 1e6 / ShopCount,
            (ScanAfterWalkSeconds - ScanAgainSeconds) * 1e6 / ShopCount);
    return 0;
}
