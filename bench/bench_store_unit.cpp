// The database work of one shop of a kept collection's detail walk, on the embedded engine
// (a local file) and on a Firebird server, both with forced writes, as the collection job
// does it: the details and states of a few shops and the walk position in one statement, the
// shops of a short while in one commit. Beside it the same walk in the earlier form: three
// statements and a commit per shop. Only the database work is timed; there are no requests.
//
// The server is the one VANTREL_BENCH_SERVER names as an address prefix ("host/port:/folder",
// a folder the server may create databases in), logged in as ISC_USER with ISC_PASSWORD;
// bench/run starts a private one on loopback. Without it only the embedded engine is measured.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "model/marketplace_roots.h"
#include "silent_host.h"
#include "crawler/commit_point.h"
#include "crawler/job_host.h"
#include "database/server_login.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"
#include "model/shop_visit_writer.h"
#include "run_benchmarks.h"
#include "utility/app_options.h"

namespace {

const int ShopCount = qEnvironmentVariableIntValue("VANTREL_BENCH_UNIT_SHOPS") > 0
                          ? qEnvironmentVariableIntValue("VANTREL_BENCH_UNIT_SHOPS")
                          : 2000;

const QString ServerPrefix = qEnvironmentVariable("VANTREL_BENCH_SERVER");

enum TWhere { Embedded, Server };

enum TForm { SharedStatementGroupCommit, ThreeStatementsCommitEach };

// A new kept collection with ShopCount listed shops, none of them visited, the walk begun.
class TCollection {
  public:
    explicit TCollection(TWhere Where) {
        static int Made = 0;
        const QString name =
            QStringLiteral("unit-%1-%2.vcol").arg(QCoreApplication::applicationPid()).arg(++Made);
        const QString address =
            Where == Server ? ServerPrefix + u'/' + name : FDir.filePath(name);
        TDbConnection& connection = Data.Connection;
        connection.Params = QStringList{QStringLiteral("CreateDatabase=Yes"),
                                        QStringLiteral("ForcedWrites=Yes"),
                                        QStringLiteral("Database=") + address}
                            << TDBUtils::LoginParams(address)
                            << QStringLiteral("CharacterSet=UNICODE_FSS");
        connection.Open();
        TDBUtils::CreateTables(Data.WorkTransaction, Data.WorkQuery);
        ListShops();
    }

    TShopDatabase Data;
    TCollectionRun Run;

  private:
    void ListShops() {
        TDbQuery& query = Data.WorkQuery;
        TDBUtils::EnsureTransaction(Data.WorkTransaction);
        Run = TCollectionState::BeginRun(query, TRunKind::Collection,
                                         {{QStringLiteral("食品・グルメ"), QString()}});
        query.SetSQL(QStringLiteral(
            "insert into SHOPS (ID,GENRE,URL,SHOP_NAME,SHOP_URL) values (next value for "
            "GENRE_URL_ID,:GENRE,:URL,:SHOP_NAME,:SHOP_URL)"));
        for (int i = 0; i < ShopCount; ++i) {
            const QString url = AppOptions().MarketplaceRootUrl + QStringLiteral("shop%1/").arg(i);
            query.ParamByName(QStringLiteral("GENRE")).SetAsString(QStringLiteral("食品・グルメ"));
            query.ParamByName(QStringLiteral("URL")).SetAsString(url);
            query.ParamByName(QStringLiteral("SHOP_NAME"))
                .SetAsString(QStringLiteral("テスト商店 %1 号店").arg(i));
            query.ParamByName(QStringLiteral("SHOP_URL")).SetAsString(TShop::ParseShopUrl(ProcessRoots().Root, url));
            query.ExecSQL();
        }
        TCollectionState::RecordListedShops(query, Run);
        TCollectionState::BeginDetails(query, Run);
        Data.WorkTransaction.Commit();
    }

    QTemporaryDir FDir;
};

void FillDetails(TShop& Shop) {
    Shop.SetDetail(QStringLiteral("株式会社テスト"), QStringLiteral("〒100-0005"),
                   QStringLiteral("東京都千代田区丸の内1-2-3"), QStringLiteral("03-1234-5678"),
                   QStringLiteral("03-1234-5679"), QStringLiteral("山田 太郎"),
                   QStringLiteral("鈴木 花子"), QStringLiteral("shop@example.jp"),
                   Shop.FID % 2 == 0);
}

// The walk's database work over every shop, in the given form; returns the seconds it took.
double Walk(TCollection& Collection, TForm Form) {
    TShopDatabase& data = Collection.Data;
    TDBUtils::EnsureTransaction(data.WorkTransaction);
    std::vector<TShop> shops = TCollectionState::UnreadShops(data.WorkQuery, 0, ShopCount);
    data.WorkTransaction.Commit();
    // The commit point with its grouping; the options' pause (500 ms, never slept here) keeps
    // the writing on this thread, so that only the database work is timed.
    TSilentHost host;
    TCommitPoint commits(host, data, Collection.Run);
    const auto start = std::chrono::steady_clock::now();
    for (TShop& shop : shops) {
        FillDetails(shop);
        if (Form == SharedStatementGroupCommit) {
            commits.AddVisit(shop, true);
        } else {
            TDBUtils::EnsureTransaction(data.WorkTransaction);
            TShopRepository::SetDetail(data.WorkQuery, shop);
            TCollectionState::ShopVisited(data.WorkQuery, Collection.Run, shop.FID, true);
            data.WorkTransaction.Commit();
        }
    }
    commits.CommitAll();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest walk of each kind, in microseconds per shop.
std::map<std::pair<TWhere, TForm>, double> Fastest;

void BM_ShopUnit(benchmark::State& State) {
    const auto where = static_cast<TWhere>(State.range(0));
    const auto form = static_cast<TForm>(State.range(1));
    if (where == Server && ServerPrefix.isEmpty()) {
        State.SkipWithError("VANTREL_BENCH_SERVER is not set");
        return;
    }
    State.SetLabel(std::string(where == Server ? "server" : "embedded") +
                   (form == SharedStatementGroupCommit ? ", shared statements, group commit"
                                                    : ", three statements, commit per shop"));
    for (auto _ : State) {
        auto collection = std::make_unique<TCollection>(where);
        const double seconds = Walk(*collection, form);
        State.SetIterationTime(seconds);
        const double perShop = seconds * 1e6 / ShopCount;
        double& fastest = Fastest[{where, form}];
        if (fastest == 0 || perShop < fastest) fastest = perShop;
        if (TShopRepository::Count(collection->Data.WorkQuery) != ShopCount)
            State.SkipWithError("wrong number of shops");
    }
    State.counters["us_per_shop"] = Fastest[{where, form}];
}
BENCHMARK(BM_ShopUnit)
    ->ArgsProduct({{Embedded, Server}, {SharedStatementGroupCommit, ThreeStatementsCommitEach}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (!ServerPrefix.isEmpty()) SetServerLogin(ServerLoginFromEnvironment());
    if (!RunBenchmarks(argc, argv)) return 1;
    const auto line = [](TForm Form, const char* What, const char* Target) {
        const double local = Fastest[{Embedded, Form}];
        const double remote = Fastest[{Server, Form}];
        if (local <= 0 || remote <= 0) return;
        std::printf("shop unit %s: embedded %.1f us, server %.1f us, server/embedded %.2f%s\n", What,
                    local, remote, remote / local, Target);
    };
    line(SharedStatementGroupCommit, "(shared statements, group commit)", " (target <= 1.50)");
    line(ThreeStatementsCommitEach, "in the earlier form (three statements, a commit per shop)",
         "");
    return 0;
}
