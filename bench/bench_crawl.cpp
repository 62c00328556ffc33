// The whole crawl (genre index, every listing page, every information page, with the
// database work) against the same requests made back to back on one plain libcurl handle.
// Pauses are 0. After the benchmarks the program prints the crawl/reference time ratio and
// the time per page/shop that the crawl spends outside the fetches (the difference of the
// two runs divided by the number of pages and shops).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QStringList>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "silent_host.h"
#include "crawler/genre_list.h"
#include "crawler/genre_list_job.h"
#include "crawler/http_client.h"
#include "crawler/job_host.h"
#include "crawler/shop_collection_job.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "run_benchmarks.h"
#include "sample_marketplace.h"
#include "utility/app_options.h"
#include "utility/temp_file.h"

namespace {


TSampleMarketplace& Market() {
    static std::unique_ptr<TSampleMarketplace> market = [] {
        TSampleMarketplaceOptions options;
        options.Port = 0;
        options.Genres = 20;
        options.ShopsPerGenre = 250;
        options.ShopsPerPage = 50;
        auto m = std::make_unique<TSampleMarketplace>(options);
        m->start();
        AppOptions().MarketplaceRootUrl = m->rootUrl();
        AppOptions().MarketplaceImageRootUrl = m->imageRootUrl();
        AppOptions().PauseMs = 0;
        AppOptions().RetryWaitMs = 0;
        return m;
    }();
    return *market;
}

// Every address the crawl requests, in its order.
QStringList CrawlUrls() { return Market().crawlUrls(); }

// The fastest run of each, the least disturbed by other work on the machine.
double CrawlSeconds = 0;
double ReferenceSeconds = 0;

void KeepFastest(double& Fastest, std::chrono::steady_clock::time_point Start) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (Fastest == 0 || seconds < Fastest) Fastest = seconds;
}
qsizetype Units = 0;  // pages and shops

void BM_Crawl(benchmark::State& State) {
    Market();
    const qsizetype units = CrawlUrls().size();
    for (auto _ : State) {
        State.PauseTiming();
        auto file = CreateTempFile(QStringLiteral(".fdb"));
        auto data = std::make_unique<TShopDatabase>();
        data->CreateNew(file->GetFileName());
        THttpClient client;
        TSilentHost host;
        State.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        CollectGenreList(host, *data, client, {});
        CollectAllShops(host, *data, client, LoadGenres(data->WorkQuery),
                        file->GetFileName() + QStringLiteral(".ini"));
        KeepFastest(CrawlSeconds, start);

        State.PauseTiming();
        data.reset();
        State.ResumeTiming();
    }
    Units = units;
    State.counters["pages+shops/s"] = benchmark::Counter(
        static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate);
}

size_t KeepBody(char* Data, size_t Size, size_t Count, void* Body) {
    static_cast<std::string*>(Body)->append(Data, Size * Count);
    return Size * Count;
}

void BM_ReferenceFetch(benchmark::State& State) {
    const QStringList urls = CrawlUrls();
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : State) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString& url : urls) {
            const QByteArray address = url.toUtf8();
            body.clear();
            curl_easy_setopt(curl, CURLOPT_URL, address.constData());
            if (curl_easy_perform(curl) != CURLE_OK) State.SkipWithError("request failed");
        }
        KeepFastest(ReferenceSeconds, start);
    }
    curl_easy_cleanup(curl);
    State.counters["pages+shops/s"] = benchmark::Counter(
        static_cast<double>(urls.size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Crawl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReferenceFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!RunBenchmarks(argc, argv)) return 1;
    if (CrawlSeconds > 0 && ReferenceSeconds > 0 && Units > 0) {
        std::printf("fastest crawl %.3f s, fastest reference %.3f s, ratio %.2f (target <= 1.50)\n",
                    CrawlSeconds, ReferenceSeconds, CrawlSeconds / ReferenceSeconds);
        std::printf(
            "outside fetches and pauses: %.3f ms per page/shop (target <= 0.2 ms), %lld units\n",
            (CrawlSeconds - ReferenceSeconds) * 1000.0 / static_cast<double>(Units),
            static_cast<long long>(Units));
    }
    curl_global_cleanup();
    return 0;
}
