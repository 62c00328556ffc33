// The shop table export (SaveToFile with pages of 1000, as the save action runs it) in each
// file format (Shift_JIS CSV, UTF-8 CSV, workbook) over 1,000 and 100,000 shops in the real
// embedded database.
//
// Besides the time, each run reports memory from /proc/self/status: the resident size before
// the exports (rss_filled_MiB), its peak over the exports (peak_MiB, after resetting the
// peak through /proc/self/clear_refs) and the difference (growth_MiB). The resident size
// before the exports holds the database engine's page cache, which grows with the shops
// stored whatever the export does; the growth is what the export itself takes, and it
// streams, so the growth should not depend on the number of shops. The program ends with a
// line per format comparing its figures with their targets. For figures untouched by an
// earlier run, run each size alone with --benchmark_filter.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"
#include "model/shop_table_rows.h"
#include "run_benchmarks.h"
#include "utility/app_options.h"
#include "utility/temp_file.h"

namespace {

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"), in MiB.
double StatusMiB(const std::string& Key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(Key + ":", 0) == 0) return std::stod(line.substr(Key.size() + 1)) / 1024.0;
    }
    return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A database of Count shops with every column filled the way a collection fills it.
class TFilledShopDatabase {
  public:
    explicit TFilledShopDatabase(int Count) : FFile(CreateTempFile(QStringLiteral(".fdb"))) {
        Data.CreateNew(FFile->GetFileName());
        TDBUtils::EnsureTransaction(Data.WorkTransaction);
        // Two counters of 0..999 crossed give up to a million rows in one statement.
        Data.WorkQuery.SetSQL(
            QStringLiteral(
                "insert into SHOPS (ID, URL, GENRE, SHOP_NAME, COMPANY_NAME, POSTCODE, ADDRESS, "
                "TEL, FAX, ADMINISTRATION_PERSON, SECURITY_PERSON, EMAIL, SPAM, SHOP_URL, "
                "CHECKED) "
                "with recursive N (I) as (select 0 from RDB$DATABASE union all "
                "select I + 1 from N where I < 999), "
                "S (K) as (select A.I * 1000 + B.I + 1 from N A cross join N B) "
                "select K, '%1shop' || K || '/', 'ジャンル' || mod(K, 40), "
                "'見本ショップ 第' || K || '号店', '株式会社 見本商事 \"' || K || '\"', "
                "'100-' || lpad(mod(K, 10000), 4, '0'), "
                "'東京都千代田区見本町1-2-3, 見本ビル' || mod(K, 50) || '階', "
                "'03-1234-' || lpad(mod(K, 10000), 4, '0'), '03-1234-0000', '見本 太郎', "
                "'見本 花子', 'shop' || K || '@example.invalid', "
                "iif(mod(K, 3) = 0, '○', ''), 'shop' || K, iif(mod(K, 7) = 0, '○', '') "
                "from S where K <= :COUNT")
                .arg(AppOptions().MarketplaceRootUrl));
        Data.WorkQuery.ParamByName(QStringLiteral("COUNT")).SetAsInteger(Count);
        Data.WorkQuery.ExecSQL();
        Data.WorkTransaction.Commit();
    }

  private:
    std::shared_ptr<ITempFile> FFile;  // outlives the connection

  public:
    TShopDatabase Data;
};

// The databases are filled once per size and shared by the formats.
std::map<int, std::unique_ptr<TFilledShopDatabase>>& Databases() {
    static std::map<int, std::unique_ptr<TFilledShopDatabase>> databases;
    return databases;
}

TFilledShopDatabase& DatabaseOf(int Shops) {
    auto& database = Databases()[Shops];
    if (!database) database = std::make_unique<TFilledShopDatabase>(Shops);
    return *database;
}

struct TFigures {
    double Seconds = 0;  // mean of the timed exports
    double GrowthMiB = 0;
};
// By format and number of shops, for the closing lines.
std::map<std::pair<TExportFormat, int>, TFigures> Results;

void BM_Export(benchmark::State& State, TExportFormat Format, const char* Suffix) {
    const int shops = static_cast<int>(State.range(0));
    TFilledShopDatabase& database = DatabaseOf(shops);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shops.") + QString::fromLatin1(Suffix));

    // The peak is taken over every export, the first (cold) one included, and compared
    // with the resident size before it.
    const double filled = StatusMiB("VmRSS");
    ResetPeakRss();
    // One export outside the timing warms the engine's cache as an earlier save would.
    TShopRepository::SaveToFile(database.Data.WorkQuery, file, Format, 1000);
    double seconds = 0;
    for (auto _ : State) {
        const auto start = std::chrono::steady_clock::now();
        TShopRepository::SaveToFile(database.Data.WorkQuery, file, Format, 1000);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double peak = StatusMiB("VmHWM");

    State.counters["shops"] = shops;
    State.counters["file_MiB"] = static_cast<double>(QFile(file).size()) / (1024.0 * 1024.0);
    State.counters["rss_filled_MiB"] = filled;
    State.counters["peak_MiB"] = peak;
    State.counters["growth_MiB"] = peak - filled;
    State.SetItemsProcessed(State.iterations() * shops);
    Results[{Format, shops}] = {seconds / static_cast<double>(State.iterations()), peak - filled};
}

BENCHMARK_CAPTURE(BM_Export, csv_cp932, TExportFormat::CsvAnsi, "csv")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Export, csv_utf8, TExportFormat::CsvUtf8, "csv")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Export, xlsx, TExportFormat::Workbook, "xlsx")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The rows alone, read and mapped as every format reads them, written nowhere: the part of
// each export's time that is the database's.
void BM_ReadRows(benchmark::State& State) {
    const int shops = static_cast<int>(State.range(0));
    TFilledShopDatabase& database = DatabaseOf(shops);
    qsizetype characters = 0;
    for (auto _ : State) {
        TShopTableRows::ForEach(database.Data.WorkQuery, 1000, [&](const TCsvCells& Cells) {
            for (const QString& cell : Cells) characters += cell.size();
        });
    }
    benchmark::DoNotOptimize(characters);
    State.SetItemsProcessed(State.iterations() * shops);
}

BENCHMARK(BM_ReadRows)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One line per format with both sizes measured: the time at 100,000 shops against its
// target, and how much more the export grows the process at 100,000 than at 1,000.
void PrintTargets() {
    const struct {
        TExportFormat Format;
        const char* Name;
        double TargetSeconds;  // 0: no time target
    } formats[] = {
        {TExportFormat::CsvAnsi, "Shift_JIS CSV", 0},
        {TExportFormat::CsvUtf8, "UTF-8 CSV", 2},
        {TExportFormat::Workbook, "workbook", 3},
    };
    for (const auto& f : formats) {
        const auto small = Results.find({f.Format, 1000});
        const auto large = Results.find({f.Format, 100000});
        if (small == Results.end() || large == Results.end()) continue;
        std::printf("%s export of 100,000 shops: %.3f s", f.Name, large->second.Seconds);
        if (f.TargetSeconds > 0) std::printf(" (target < %.0f s)", f.TargetSeconds);
        std::printf(
            "; memory growth %.2f MiB at 100,000 against %.2f MiB at 1,000 (target: within 10 "
            "MiB)\n",
            large->second.GrowthMiB, small->second.GrowthMiB);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) return 1;
    PrintTargets();
    Databases().clear();
    return 0;
}
