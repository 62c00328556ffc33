// Restarting a kept collection: the time from starting vantrel-cli --resume on a file whose
// 50,000 shops are stored (half of them with their details read) to the first request the
// marketplace sees. Everything the program does before its first new request is in it: the
// process start, the checks of the file, opening it, finding the run's position and the next
// shop. The program is stopped at that request; every pass starts from the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "model/collection_file.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "run_benchmarks.h"
#include "sample_marketplace.h"
#include "utility/app_options.h"

namespace {

constexpr int ShopCount = 50000;
constexpr double TargetSeconds = 2.0;

// The program beside the benchmark's folder in the build tree.
QString CliPath() {
    char buffer[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return QFileInfo(QString::fromLocal8Bit(buffer, int(std::max<ssize_t>(length, 0))))
               .absolutePath() +
           QStringLiteral("/../vantrel-cli");
}

// A kept collection as a long run leaves it when stopped half way through the detail walk:
// every shop listed, the first half with their company details read.
void BuildCollection(const QString& FileName, const QString& RootUrl) {
    // The file keeps the marketplace it is made for; a resume with another root is refused.
    AppOptions().MarketplaceRootUrl = RootUrl;
    AppOptions().MarketplaceImageRootUrl = RootUrl + QStringLiteral("image/");
    TShopDatabase data;
    OpenCollectionFile(data, FileName);
    TDbQuery& query = data.WorkQuery;
    TDBUtils::EnsureTransaction(data.WorkTransaction);
    TCollectionRun run = TCollectionState::BeginRun(
        query, TRunKind::Collection, {{QStringLiteral("ジャンル"), RootUrl + "genre/100/1.html"}});
    // Two counters of 0..999 crossed give up to a million rows in one statement.
    query.SetSQL(
        QStringLiteral(
            "insert into SHOPS (ID, URL, GENRE, SHOP_NAME, SHOP_URL) "
            "with recursive N (I) as (select 0 from RDB$DATABASE union all "
            "select I + 1 from N where I < 999), "
            "S (K) as (select A.I * 1000 + B.I + 1 from N A cross join N B) "
            "select K, '%1shop' || K || '/', 'ジャンル', '見本ショップ 第' || K || '号店', "
            "'shop' || K from S where K <= :COUNT")
            .arg(RootUrl));
    query.ParamByName(QStringLiteral("COUNT")).SetAsInteger(ShopCount);
    query.ExecSQL();
    TCollectionState::RecordListedShops(query, run);
    run.GenreIndex = 1;
    run.PageUrl.clear();
    TCollectionState::SaveListingPosition(query, run);
    TCollectionState::BeginDetails(query, run);
    data.WorkTransaction.Commit();

    TDBUtils::EnsureTransaction(data.WorkTransaction);
    query.SetSQL(QStringLiteral(
        "update SHOPS set COMPANY_NAME='株式会社 見本商事', POSTCODE='100-0001', "
        "ADDRESS='東京都千代田区見本町1-2-3', TEL='03-1234-5678', FAX='03-1234-0000', "
        "ADMINISTRATION_PERSON='見本 太郎', SECURITY_PERSON='見本 花子', "
        "EMAIL='shop@example.invalid', SPAM='○' where ID <= :HALF"));
    query.ParamByName(QStringLiteral("HALF")).SetAsInteger(ShopCount / 2);
    query.ExecSQL();
    query.SetSQL(QStringLiteral("update SHOP_STATE set PAGE_READ=1 where SHOP_ID <= :HALF"));
    query.ParamByName(QStringLiteral("HALF")).SetAsInteger(ShopCount / 2);
    query.ExecSQL();
    query.SetSQL(QStringLiteral(
        "update COLLECTION_RUNS set LAST_SHOP_ID=:HALF, DETAIL_DONE=:HALF where ID=:ID"));
    query.ParamByName(QStringLiteral("HALF")).SetAsInteger(ShopCount / 2);
    query.ParamByName(QStringLiteral("ID")).SetAsInteger(run.Id);
    query.ExecSQL();
    data.WorkTransaction.Commit();
    data.Connection.Close();
}

struct TSetup {
    QTemporaryDir Dir;
    TSampleMarketplace Market{[] {
        TSampleMarketplaceOptions options;
        options.Port = 0;
        options.Genres = 1;
        options.ShopsPerGenre = 1;
        return options;
    }()};
    QString Template, Work, Settings;

    TSetup() {
        Market.start();
        Template = Dir.filePath(QStringLiteral("template.vcol"));
        Work = Dir.filePath(QStringLiteral("work.vcol"));
        Settings = Dir.filePath(QStringLiteral("empty.ini"));
        QFile(Settings).open(QIODevice::WriteOnly);
        BuildCollection(Template, Market.rootUrl());
    }
};

std::vector<double> Restarts;

void BM_RestartToFirstRequest(benchmark::State& State) {
    static TSetup setup;
    for (auto _ : State) {
        QFile::remove(setup.Work);
        if (!QFile::copy(setup.Template, setup.Work)) {
            State.SkipWithError("cannot copy the collection file");
            break;
        }
        const int before = setup.Market.totalRequests();
        QProcess cli;
        const auto start = std::chrono::steady_clock::now();
        cli.start(CliPath(), {"--root", setup.Market.rootUrl(), "--settings", setup.Settings,
                              "--database", setup.Work, "--resume", "--pause-ms", "0", "--quiet"});
        while (setup.Market.totalRequests() == before && cli.state() != QProcess::NotRunning) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool requested = setup.Market.totalRequests() > before;
        cli.kill();
        cli.waitForFinished(30000);
        if (!requested) {
            State.SkipWithError("the program ended without a request");
            break;
        }
        State.SetIterationTime(seconds);
        Restarts.push_back(seconds);
    }
    State.counters["shops"] = ShopCount;
    State.counters["file_MiB"] = double(QFileInfo(setup.Template).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_RestartToFirstRequest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) return 1;
    if (!Restarts.empty()) {
        const double slowest = *std::max_element(Restarts.begin(), Restarts.end());
        std::printf(
            "resume with %d stored shops: first new request after %.3f s at the slowest of %zu "
            "starts (target < %.0f s)\n",
            ShopCount, slowest, Restarts.size(), TargetSeconds);
    }
    return 0;
}
