// The check of a kept collection before it is changed: the copy in the temporary folder, the
// engine's validation of every page of it, and the reading of what it holds, on a collection of
// 100,000 shops with their details and grid columns. Beside it the same check without the
// validation (what an export runs), and the validation alone on a copy, so that its own cost
// shows. A resume and an update run the full check before their first request.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "database/database_validation.h"
#include "model/collection_file.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_grid_columns.h"
#include "run_benchmarks.h"

namespace {

constexpr int ShopCount = 100000;
constexpr double TargetSeconds = 2.0;

// A finished collection of ShopCount shops, every one with its details read.
void BuildCollection(const QString& FileName) {
    TShopDatabase data;
    OpenCollectionFile(data, FileName);
    TDbQuery& query = data.WorkQuery;
    TDBUtils::EnsureTransaction(data.WorkTransaction);
    TCollectionRun run = TCollectionState::BeginRun(
        query, TRunKind::Collection,
        {{QStringLiteral("ジャンル"), QStringLiteral("http://127.0.0.1:9/genre/100/1.html")}});
    // Two counters of 0..999 crossed give up to a million rows in one statement.
    query.SetSQL(QStringLiteral(
        "insert into SHOPS (ID, URL, GENRE, SHOP_NAME, SHOP_URL, COMPANY_NAME, POSTCODE, ADDRESS, "
        "TEL, FAX, ADMINISTRATION_PERSON, SECURITY_PERSON, EMAIL) "
        "with recursive N (I) as (select 0 from RDB$DATABASE union all "
        "select I + 1 from N where I < 999), "
        "S (K) as (select A.I * 1000 + B.I + 1 from N A cross join N B) "
        "select K, 'http://127.0.0.1:9/shop' || K || '/', 'ジャンル', '見本ショップ 第' || K || "
        "'号店', 'shop' || K, '株式会社 見本商事 ' || K, '100-0001', '東京都千代田区見本町1-2-' || "
        "K, '03-1234-5678', '03-1234-0000', '見本 太郎', '見本 花子', 'shop' || K || "
        "'@example.invalid' from S where K <= :COUNT"));
    query.ParamByName(QStringLiteral("COUNT")).SetAsInteger(ShopCount);
    query.ExecSQL();
    TCollectionState::RecordListedShops(query, run);
    query.SetSQL(QStringLiteral("update SHOP_STATE set PAGE_READ=1"));
    query.ExecSQL();
    TDbQuery writer(&data.Connection, &data.WorkTransaction);
    TShopGridColumns::FillMissing(query, writer);
    data.WorkTransaction.Commit();
    data.Connection.Close();
}

struct TSetup {
    QTemporaryDir Dir;
    QString File;
    TSetup() : File(Dir.filePath(QStringLiteral("shops.vcol"))) { BuildCollection(File); }
};

TSetup& Setup() {
    static TSetup setup;
    return setup;
}

std::vector<double> FullChecks;
std::vector<double> ReadingChecks;

void Check(benchmark::State& State, TProbeCheck Kind, std::vector<double>& Seconds) {
    TSetup& setup = Setup();
    for (auto _ : State) {
        const auto start = std::chrono::steady_clock::now();
        const TCollectionProbe probe = ProbeCollectionFile(setup.File, Kind);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (probe.Counts.Shops != ShopCount) {
            State.SkipWithError("the check did not see every shop");
            break;
        }
        State.SetIterationTime(seconds);
        Seconds.push_back(seconds);
    }
    State.counters["shops"] = ShopCount;
    State.counters["file_MiB"] = double(QFileInfo(setup.File).size()) / (1024.0 * 1024.0);
}

void BM_CheckBeforeChange(benchmark::State& State) {
    Check(State, TProbeCheck::BeforeChange, FullChecks);
}
void BM_CheckForReading(benchmark::State& State) {
    Check(State, TProbeCheck::ForReading, ReadingChecks);
}
BENCHMARK(BM_CheckBeforeChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CheckForReading)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The validation alone, on a copy of its own.
void BM_ValidationAlone(benchmark::State& State) {
    TSetup& setup = Setup();
    const QString copy = setup.Dir.filePath(QStringLiteral("copy.vcol"));
    for (auto _ : State) {
        State.PauseTiming();
        QFile::remove(copy);
        QFile::copy(setup.File, copy);
        State.ResumeTiming();
        if (ValidateDatabaseFile(copy, QStringLiteral("SYSDBA")).Total() != 0) {
            State.SkipWithError("the collection is not whole");
            break;
        }
    }
}
BENCHMARK(BM_ValidationAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) return 1;
    if (!FullChecks.empty() && !ReadingChecks.empty()) {
        std::printf(
            "check of a kept file with %d shops: %.3f s with the engine's validation, %.3f s "
            "without, at the slowest of %zu (target < %.0f s)\n",
            ShopCount, *std::max_element(FullChecks.begin(), FullChecks.end()),
            *std::max_element(ReadingChecks.begin(), ReadingChecks.end()), FullChecks.size(),
            TargetSeconds);
    }
    return 0;
}
