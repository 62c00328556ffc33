// A collection cancelled while it waits to ask again for a listing page that is not ready:
// with the real sleeper, the job leaves at the cancel without another request and without
// calling the page failed.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "../crawler/app_options_scope.h"
#include "../crawler/qstring_printer.h"
#include "../crawler/test_database.h"
#include "crawler/genre_list.h"
#include "crawler/http_client.h"
#include "crawler/shop_collection_job.h"
#include "crawler/thread_sleeper.h"
#include "recording_host.h"
#include "sample_marketplace.h"

namespace {

// The recording host with the front ends' own sleeper, cancelled as they cancel it.
class TSleepingHost : public TRecordingHost {
  public:
    bool Terminated() const override { return Real.Cancelled(); }
    ISleeper& Sleeper() override { return Real; }
    TThreadSleeper Real;
};

TEST(CancelDuringRetry, TheJobLeavesAtTheCancelWithoutAnotherRequest) {
    TSampleMarketplaceOptions options;
    options.Port = 0;
    options.Genres = 1;
    options.PlaceholderCount = 1000;  // the first listing page is never ready
    TSampleMarketplace market(options);
    market.start();
    TAppOptionsScope scope(market.rootUrl(), market.imageRootUrl());
    AppOptions().PauseMs = 0;
    AppOptions().RetryWaitMs = 1000;
    const QString target = market.listingUrl(0, 1).mid(market.rootUrl().size() - 1);

    TTestDatabase db;
    THttpClient client;
    QTemporaryDir dir;
    TSleepingHost host;
    std::thread user([&] {
        while (market.requestCount(target) < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // inside the wait
        host.Real.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    CollectAllShops(host, db.Data, client, {{1, market.genres()[0].Name, market.listingUrl(0, 1)}},
                    dir.filePath(QStringLiteral("none.ini")));
    const auto took = std::chrono::steady_clock::now() - start;
    user.join();

    EXPECT_EQ(market.requestCount(target), 2);
    // One wait and a part of the second, not the eight more of the pass.
    EXPECT_LT(took, std::chrono::milliseconds(1700));
    // No failure is reported for the page: the user left it.
    EXPECT_TRUE(host.Statuses.filter(QStringLiteral("エラー：")).isEmpty())
        << host.Statuses.join(u'\n').toStdString();
    EXPECT_TRUE(host.Statuses.filter(QStringLiteral("ページの取得に失敗しました。")).isEmpty());
    EXPECT_EQ(host.Statuses.last(), QStringLiteral("取得処理を中断しました。"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(market.requestCount(target), 2);
}

}  // namespace
