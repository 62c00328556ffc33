// The shop table export (SaveToFile with pages of 1000, as the save action runs it) over
// 1,000 and 100,000 shops in the real embedded database.
//
// Besides the time, each run reports memory from /proc/self/status: the resident size once
// the shops are stored (rss_filled_MiB), its peak over the exports (peak_MiB, after
// resetting the peak through /proc/self/clear_refs) and the difference (growth_MiB). The
// export streams, so the growth should not depend on the number of shops. For figures
// untouched by an earlier run, run each size alone with --benchmark_filter.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "model/shop_database.h"
#include "model/db_utils.h"
#include "model/shop_repository.h"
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
        TDBUtils::Connect(Data.Connection, FFile->GetFileName());
        TDBUtils::CreateTables(Data.WorkTransaction, Data.WorkQuery);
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

void BM_Export(benchmark::State& State) {
    const int shops = static_cast<int>(State.range(0));
    TFilledShopDatabase database(shops);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("shops.csv"));

    // The peak is taken over every export, the first (cold) one included, and compared
    // with the resident size once the shops are stored.
    const double filled = StatusMiB("VmRSS");
    ResetPeakRss();
    // One export outside the timing warms the engine's cache as an earlier save would.
    TShopRepository::SaveToFile(database.Data.WorkQuery, csv, 1000);
    for (auto _ : State) TShopRepository::SaveToFile(database.Data.WorkQuery, csv, 1000);
    const double peak = StatusMiB("VmHWM");

    State.counters["shops"] = shops;
    State.counters["file_MiB"] = static_cast<double>(QFile(csv).size()) / (1024.0 * 1024.0);
    State.counters["rss_filled_MiB"] = filled;
    State.counters["peak_MiB"] = peak;
    State.counters["growth_MiB"] = peak - filled;
    State.SetItemsProcessed(State.iterations() * shops);
}

BENCHMARK(BM_Export)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
