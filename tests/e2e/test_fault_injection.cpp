// Crawls against a marketplace that misbehaves: error statuses, cut connections,
// placeholder pages, answers too slow for the client, a server that goes away and comes
// back, and a user who cancels at any moment. Whatever happens, the job must end with a
// shop table that is consistent with the marketplace and a CSV file that matches it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "model/marketplace_roots.h"
#include "../crawler/app_options_scope.h"
#include "../crawler/qstring_printer.h"
#include "../crawler/test_database.h"
#include "crawler/genre_list.h"
#include "crawler/http_client.h"
#include "crawler/shop_collection_job.h"
#include "independent_csv.h"
#include "model/shop_repository.h"
#include "recording_host.h"
#include "sample_marketplace.h"
#include "settings/config.h"

namespace {

const QString FinalStatus = QStringLiteral("取得処理を終了しました。");
const QString CancelledStatus = QStringLiteral("取得処理を中断しました。");
const QString ErrorPrefix = QStringLiteral("エラー：");
const QString ShopStatusEnd = QStringLiteral(" 情報の取得中...");

// A port nobody listens on right now, so that a marketplace can be stopped and started
// again at the same address.
int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A recording host that lets a test act on the marketplace as a status is posted, and that
// cancels a job which runs away (a server that never comes back) instead of hanging.
class TFaultHost : public TRecordingHost {
  public:
    void ShowStatus(const QString& Text) override {
        TRecordingHost::ShowStatus(Text);
        if (OnStatus) OnStatus(Text);
        if (Statuses.size() > StatusLimit) CancelNow = true;
    }
    bool Terminated() const override { return CancelNow || TRecordingHost::Terminated(); }

    std::function<void(const QString&)> OnStatus;
    qsizetype StatusLimit = 20000;
    bool CancelNow = false;
};

// The 0-based crawl positions of the shops whose information page failed at least once: the
// status after "(n) ... 情報の取得中..." is an error.
QSet<int> ShopsWithErrors(const QStringList& Statuses) {
    QSet<int> failed;
    for (qsizetype i = 0; i + 1 < Statuses.size(); ++i) {
        const QString& status = Statuses[i];
        if (status.startsWith(u'(') && status.endsWith(ShopStatusEnd) &&
            Statuses[i + 1].startsWith(ErrorPrefix)) {
            failed.insert(status.mid(1, status.indexOf(u')') - 1).toInt() - 1);
        }
    }
    return failed;
}

QStringList ListingErrors(const QStringList& Statuses) {
    QStringList errors;
    for (qsizetype i = 1; i < Statuses.size(); ++i) {
        if (Statuses[i].startsWith(ErrorPrefix) && Statuses[i - 1].endsWith(" ページの取得中..."))
            errors.append(Statuses[i]);
    }
    return errors;
}

QStringList WithoutDetails(QStringList Row) {
    for (int column = 3; column <= 11; ++column) Row[column].clear();
    return Row;
}

class FaultInjectionTest : public ::testing::Test {
  protected:
    FaultInjectionTest() {
        FClient.SetConnectTimeoutSeconds(5);
        AppOptions().PauseMs = 500;  // recorded, never slept
        AppOptions().RetryWaitMs = 1000;
    }

    // A marketplace on a fixed port, so that a stopped one can come back at its address.
    std::unique_ptr<TSampleMarketplace> NewMarket(TSampleMarketplaceOptions Options) {
        Options.Port = FPort;
        return std::make_unique<TSampleMarketplace>(Options);
    }
    void Serve(TSampleMarketplace& Market) {
        Market.start();
        AppOptions().MarketplaceRootUrl = Market.rootUrl();
        AppOptions().MarketplaceImageRootUrl = Market.imageRootUrl();
    }
    TSampleMarketplace& Start(const TSampleMarketplaceOptions& Options) {
        FMarket = NewMarket(Options);
        Serve(*FMarket);
        return *FMarket;
    }

    TAllShopPageParser::TGenreDynArray AllGenres() const {
        TAllShopPageParser::TGenreDynArray genres;
        for (int g = 0; g < FMarket->genres().size(); ++g)
            genres.push_back({g + 1, TSampleMarketplace::asRead(FMarket->genres()[g].Name),
                              FMarket->listingUrl(g, 1)});
        return genres;
    }

    // Ticks every genre and puts one shop of each genre on the check list.
    void Run(TFaultHost& Host) {
        QStringList checkList;
        for (const TSampleGenre& genre : FMarket->genres())
            checkList.append(FMarket->shops()[genre.ShopIndexes.back()].Code);
        TConfig config(SettingsFile());
        config.CheckList = checkList;
        config.Save();
        FMarked = QSet<QString>(checkList.begin(), checkList.end());
        CollectAllShops(Host, FDb.Data, FClient, AllGenres(), SettingsFile());
    }
    QString SettingsFile() const { return FDir.filePath(QStringLiteral("Vantrel.ini")); }

    // What a complete crawl stores, the check-list marks included.
    QList<QStringList> Expected() const {
        QList<QStringList> table = FMarket->expectedShopTable(FMarket->genreNames());
        for (QStringList& row : table) {
            for (const QString& code : FMarked) {
                if (row[2] == FMarket->rootUrl() + code + QStringLiteral("/info.html"))
                    row[12] = QStringLiteral("○");
            }
        }
        return table;
    }

    // The stored shops in ID order, in the export's columns.
    QList<QStringList> ShopTable() {
        QList<QStringList> rows;
        TDbQuery& query = FDb.Data.WorkQuery;
        for (qint32 id = FindNextId(query, 0); id > 0; id = FindNextId(query, id)) {
            const TShop s = TShopRepository::FindById(query, id);
            rows.append({s.FGenre, s.FShopName, s.GetInfoUrl(ProcessRoots().Root), s.FCompanyName, s.FPostCode,
                         s.FAddress, s.FTel, s.FFax, s.FAadministrationPerson, s.FSecurityPerson,
                         s.FEmail, TDBUtils::Bool2Str(s.FSpam), TDBUtils::Bool2Str(s.FChecked)});
        }
        return rows;
    }

    // What holds after any run, finished or cancelled: the job ended with its final status
    // and its outcome, and committed; no shop is stored twice; the stored shops are the first
    // ones of a complete crawl, in its order and marked by the check list; every visited shop
    // has its details except those the outcome counts as unreadable (a cancel may leave the
    // last one shown without them: it stays unvisited); and the CSV file holds exactly the
    // stored rows. Returns the number of stored shops.
    qsizetype CheckConsistent(const TFaultHost& Host) {
        // A cancel that comes after the last unit leaves nothing undone: the run counts as
        // finished.
        const QString last = Host.Statuses.value(Host.Statuses.size() - 1);
        if (Host.Terminated()) {
            EXPECT_TRUE(last == FinalStatus || last == CancelledStatus) << last.toStdString();
        } else {
            EXPECT_EQ(last, FinalStatus);
        }
        EXPECT_FALSE(FDb.Data.WorkTransaction.Active());
        EXPECT_TRUE(
            FDb.Rows("select SHOP_URL from SHOPS group by SHOP_URL having count(*) > 1").isEmpty());
        if (!Host.Outcome) {
            ADD_FAILURE() << "no outcome";
            return 0;
        }

        const QList<QStringList> table = ShopTable();
        const std::vector<qint32> ids = FDb.ShopIds();
        const QList<QStringList> expected = Expected();
        EXPECT_LE(table.size(), expected.size());
        const qsizetype visited = Host.Statuses.filter(ShopStatusEnd).size();
        const auto& unreadable = Host.Outcome->UnreadableShopIds;
        for (qsizetype i = 0; i < table.size() && i < expected.size(); ++i) {
            const bool failed =
                std::find(unreadable.begin(), unreadable.end(), ids[size_t(i)]) != unreadable.end();
            const QStringList without = WithoutDetails(expected[i]);
            if (i == visited - 1 && !Host.Outcome->Finished && !failed && table[i] == without)
                continue;
            EXPECT_EQ(table[i], i < visited && !failed ? expected[i] : without) << "shop " << i + 1;
        }
        EXPECT_EQ(Host.Outcome->ShopsStored, table.size());

        const QString csv = FDir.filePath(QStringLiteral("shops.csv"));
        TShopRepository::SaveToFile(FDb.Data.WorkQuery, csv);
        QList<QStringList> rows = ReadCsvIndependently(csv);
        EXPECT_EQ(rows.value(0), TSampleMarketplace::csvHeader());
        if (!rows.isEmpty()) rows.removeFirst();
        EXPECT_EQ(rows, AsExported(table));
        return table.size();
    }

    // After a run that was not cancelled, every listed shop is stored and every
    // information page was asked for.
    void CheckComplete(const TFaultHost& Host) {
        const qsizetype stored = CheckConsistent(Host);
        EXPECT_EQ(stored, Expected().size());
        EXPECT_EQ(Host.Statuses.filter(ShopStatusEnd).size(), stored);
    }

    TAppOptionsScope FOptions{QString(), QString()};
    QTemporaryDir FDir;
    const int FPort = UnusedPort();
    std::unique_ptr<TSampleMarketplace> FMarket;
    QSet<QString> FMarked;
    TTestDatabase FDb;
    THttpClient FClient;
};

TEST_F(FaultInjectionTest, ErrorStatusesAndCutConnectionsOnEveryKindOfPage) {
    Start({.Genres = 3,
           .ShopsPerGenre = 9,
           .ShopsPerPage = 4,
           .Seed = 2,
           .ErrorRate = 0.2,
           .CutRate = 0.2});
    TFaultHost host;
    Run(host);
    CheckComplete(host);

    // The seed has to produce both kinds of failure on listing pages, and failed shops; each
    // was asked again until it came.
    const QStringList listingErrors = ListingErrors(host.Statuses);
    const qsizetype statusErrors = listingErrors.filter("HTTP 503").size();
    EXPECT_GT(statusErrors, 0);
    EXPECT_GT(listingErrors.size() - statusErrors, 0) << "no listing page was cut off";
    EXPECT_GE(ShopsWithErrors(host.Statuses).size(), 2);
    EXPECT_EQ(host.Outcome->ShopsUnreadable(), 0);
    EXPECT_EQ(host.Outcome->ShopsWithDetails, Expected().size());
}

TEST_F(FaultInjectionTest, PlaceholderPagesBeyondTheRetriesTogetherWithErrors) {
    // Twelve placeholders outlast one fetch's ten attempts; errors come on top.
    Start({.Genres = 2,
           .ShopsPerGenre = 7,
           .ShopsPerPage = 3,
           .Seed = 5,
           .ErrorRate = 0.15,
           .PlaceholderCount = 12});
    TFaultHost host;
    Run(host);
    CheckComplete(host);
    EXPECT_GT(host.Statuses.filter(QStringLiteral("ページの取得に失敗しました。\n")).size(), 0);
}

TEST_F(FaultInjectionTest, AnswersSlowerThanTheLowSpeedLimitFailLikeErrors) {
    // The same marketplace twice at one address, once answering too slowly: the test
    // swaps them while the job runs.
    FMarket = NewMarket({.Genres = 2, .ShopsPerGenre = 5, .ShopsPerPage = 3});
    std::unique_ptr<TSampleMarketplace> slow =
        NewMarket({.Genres = 2, .ShopsPerGenre = 5, .ShopsPerPage = 3, .DelayMs = 4000});
    Serve(*slow);
    TSampleMarketplace* serving = slow.get();
    const auto swapTo = [&](TSampleMarketplace& Market) {
        serving->stop();
        Market.start();
        serving = &Market;
    };

    // Short enough that a stalled answer fails within a second or two.
    FClient.SetLowSpeedLimit(1, 1);
    TFaultHost host;
    host.OnStatus = [&](const QString& Status) {
        if (Status.startsWith(ErrorPrefix) && serving == slow.get()) {
            swapTo(*FMarket);
        } else if (Status.startsWith(QStringLiteral("(2) "))) {
            swapTo(*slow);
        }
    };
    Run(host);
    CheckComplete(host);

    EXPECT_EQ(ListingErrors(host.Statuses).size(), 1);
    EXPECT_EQ(ShopsWithErrors(host.Statuses), QSet<int>{1});  // and read when asked again
    EXPECT_EQ(host.Outcome->ShopsUnreadable(), 0);
    const QStringList errors = host.Statuses.filter(ErrorPrefix);
    ASSERT_EQ(errors.size(), 2);
    // Both are stalled answers given up by the client: the server would have answered.
    EXPECT_TRUE(errors[0].endsWith(FMarket->listingUrl(0, 1))) << errors[0].toStdString();
    EXPECT_TRUE(
        errors[1].endsWith(FMarket->infoUrl(FMarket->shops()[FMarket->genres()[0].ShopIndexes[1]])))
        << errors[1].toStdString();
}

TEST_F(FaultInjectionTest, ServerStoppedAndRestartedDuringListingAndDetails) {
    Start({.Genres = 3, .ShopsPerGenre = 7, .ShopsPerPage = 3});
    const QString secondPage =
        TSampleMarketplace::asRead(FMarket->genres()[1].Name) +
            QStringLiteral(" ジャンル 2 ページの取得中...");
    // The server goes down as the second page of the second genre is about to be
    // requested, and comes back after three failed attempts; it goes down again for the
    // fourth shop. Both are waited out on the same page, and nothing is lost.
    bool downInListing = false, downInDetails = false;
    int errorsUntilBack = 0;
    TFaultHost host;
    host.OnStatus = [&](const QString& Status) {
        if (Status == secondPage && !downInListing) {
            downInListing = true;
            errorsUntilBack = 3;
            FMarket->stop();
        } else if (Status.startsWith(QStringLiteral("(4) ")) && !downInDetails) {
            downInDetails = true;
            errorsUntilBack = 1;
            FMarket->stop();
        } else if (Status.startsWith(ErrorPrefix) && !FMarket->running() &&
                   --errorsUntilBack == 0) {
            FMarket->start();
        }
    };
    Run(host);
    CheckComplete(host);
    const QStringList listingErrors = ListingErrors(host.Statuses);
    ASSERT_EQ(listingErrors.size(), 3);
    EXPECT_TRUE(listingErrors[0].endsWith(FMarket->listingUrl(1, 2)))
        << listingErrors[0].toStdString();
    EXPECT_EQ(ShopsWithErrors(host.Statuses), QSet<int>{3});
    EXPECT_EQ(host.Statuses.filter(QStringLiteral("マーケットに接続できません。")).size(), 4);
    EXPECT_EQ(host.Outcome->ShopsUnreadable(), 0);
}

TEST_F(FaultInjectionTest, ServerBouncedFromAnotherThreadWhileRequestsAreUnderWay) {
    Start({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3, .DelayMs = 2});
    std::atomic<bool> done{false};
    std::atomic<int> bounces{0};
    std::string restartFailure;
    std::thread bouncer([&] {
        for (int round = 0; round < 4 && !done; ++round) {
            const int seen = FMarket->totalRequests();
            while (!done && FMarket->totalRequests() < seen + 6)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (done) break;
            FMarket->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            try {
                FMarket->start();
                ++bounces;
            } catch (const std::exception& error) {
                restartFailure = error.what();
                return;
            }
        }
    });
    TFaultHost host;
    Run(host);
    done = true;
    bouncer.join();
    ASSERT_EQ(restartFailure, "");
    EXPECT_GT(bounces, 0);
    CheckComplete(host);
}

TEST_F(FaultInjectionTest, CancelAtRandomPointsLeavesTheStoreAndTheCsvConsistent) {
    Start({.Genres = 3,
           .ShopsPerGenre = 8,
           .ShopsPerPage = 3,
           .Seed = 3,
           .ErrorRate = 0.1,
           .CutRate = 0.1});
    // A run without cancel tells how many statuses a run posts.
    TFaultHost full;
    Run(full);
    CheckComplete(full);

    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto cancelAt =
            std::uniform_int_distribution<qsizetype>(1, full.Statuses.size() - 1)(random);
        TFaultHost host;
        host.OnStatus = [&](const QString&) {
            if (host.Statuses.size() == cancelAt) host.CancelNow = true;
        };
        Run(host);
        CheckConsistent(host);
        EXPECT_LE(host.Statuses.size(), cancelAt + 2);  // the current step ends, nothing more
    }
}

}  // namespace
