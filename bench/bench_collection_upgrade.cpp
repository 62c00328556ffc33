// The format upgrade of a 100,000-shop kept collection: every shop's grid columns (sort keys
// and search texts, computed by the program) written anew, in one transaction, on the embedded
// engine (a local file) and on a Firebird server, both with forced writes. Beside it the
// earlier form of the same work, one UPDATE per shop, a round trip each on a server.
//
// The server is the one VANTREL_BENCH_SERVER names as an address prefix ("host/port:/folder",
// a folder the server may create databases in), logged in as ISC_USER with ISC_PASSWORD;
// bench/run starts a private one on loopback. Without it only the embedded engine is measured.
// VANTREL_BENCH_UPGRADE_SHOPS sets the number of shops.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "database/server_login.h"
#include "model/db_utils.h"
#include "model/shop.h"
#include "model/shop_database.h"
#include "model/shop_detail_columns.h"
#include "model/shop_grid_columns.h"
#include "run_benchmarks.h"

namespace {

const int ShopCount = qEnvironmentVariableIntValue("VANTREL_BENCH_UPGRADE_SHOPS") > 0
                          ? qEnvironmentVariableIntValue("VANTREL_BENCH_UPGRADE_SHOPS")
                          : 100000;

const QString ServerPrefix = qEnvironmentVariable("VANTREL_BENCH_SERVER");

enum TWhere { Embedded, Server };
enum TForm { Blocks, StatementPerShop };

void Exec(TShopDatabase& Data, const QString& Sql) {
    TDBUtils::EnsureTransaction(Data.WorkTransaction);
    Data.WorkQuery.SetSQL(Sql);
    Data.WorkQuery.ExecSQL();
    Data.WorkTransaction.Commit();
}

// A collection of ShopCount shops with their details, stored by SQL of its own (one
// statement on the engine's side), so their grid columns are missing.
class TCollection {
  public:
    explicit TCollection(TWhere Where) {
        const QString name =
            QStringLiteral("upgrade-%1-%2.vcol").arg(QCoreApplication::applicationPid()).arg(Where);
        const QString address = Where == Server ? ServerPrefix + u'/' + name : FDir.filePath(name);
        TDbConnection& connection = Data.Connection;
        connection.Params = QStringList{QStringLiteral("CreateDatabase=Yes"),
                                        QStringLiteral("ForcedWrites=Yes"),
                                        QStringLiteral("Database=") + address}
                            << TDBUtils::LoginParams(address)
                            << QStringLiteral("CharacterSet=UNICODE_FSS");
        connection.Open();
        TDBUtils::CreateTables(Data.WorkTransaction, Data.WorkQuery);
        Exec(Data, QStringLiteral(
                       "execute block as declare N integer = 1; begin while (N <= %1) do begin "
                       "insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL,COMPANY_NAME,POSTCODE,"
                       "ADDRESS,TEL,FAX,ADMINISTRATION_PERSON,SECURITY_PERSON,EMAIL) values "
                       "(:N, 'http://127.0.0.1:8931/shop' || :N || '/', 'ジャンル' || mod(:N, 20), "
                       "'ｻﾝﾌﾟﾙショップ ' || mod(:N * 7919, %1), 'shop' || :N, '株式会社サンプル' || :N, "
                       "'123-4567', '大阪府大阪市北区1-1-' || :N, '03-1234-5678', "
                       "'03-1234-5679', '山田 太郎', '佐藤 花子', 'shop' || :N || "
                       "'@example.com'); N = N + 1; end end")
                       .arg(ShopCount));
    }

    TShopDatabase Data;

  private:
    QTemporaryDir FDir;
};

// The earlier form: the shops read as now, one UPDATE per shop.
void FillStatementPerShop(TDbQuery& Reader, TDbQuery& Writer) {
    const auto key = [](const QString& Field) {
        const QString column = TShopGridColumns::SortColumn(Field);
        return QStringLiteral("%1=cast(:%1 as varchar(%2) character set OCTETS)")
            .arg(column)
            .arg(TShopGridColumns::KeyBytes);
    };
    const QString update =
        QStringLiteral("update SHOPS set %1, %2, %3, SEARCH_LISTED=cast(:SEARCH_LISTED as "
                       "varchar(%4))")
            .arg(key(QStringLiteral("URL")), key(QStringLiteral("GENRE")),
                 key(QStringLiteral("SHOP_NAME")))
            .arg(TShopGridColumns::ListedSearchChars) +
        TShopGridColumns::DetailAssignments() + QStringLiteral(" where ID=:ID");
    QStringList columns = {QStringLiteral("ID"), QStringLiteral("URL"), QStringLiteral("GENRE"),
                           QStringLiteral("SHOP_NAME")};
    for (const TShopDetailColumn& column : ShopDetailColumns) columns << QLatin1String(column.Name);
    qint32 after = std::numeric_limits<qint32>::min();
    for (;;) {
        Reader.SetSQL(QStringLiteral("select %1 from SHOPS where ID > :AFTER and SEARCH_LISTED "
                                     "is null order by ID rows 500")
                          .arg(columns.join(u',')));
        Reader.ParamByName(QStringLiteral("AFTER")).SetAsInteger(after);
        std::vector<TShop> batch;
        for (Reader.Open(); !Reader.Eof(); Reader.Next()) {
            TShop shop;
            shop.FID = Reader.Fields(0).AsInteger();
            shop.FUrl = Reader.Fields(1).AsString();
            shop.FGenre = Reader.Fields(2).AsString();
            shop.FShopName = Reader.Fields(3).AsString();
            int index = 4;
            for (const TShopDetailColumn& column : ShopDetailColumns)
                shop.*column.Field = Reader.Fields(index++).AsString();
            batch.push_back(shop);
        }
        Reader.Close();
        if (batch.empty()) break;
        Writer.SetSQL(update);
        for (const TShop& shop : batch) {
            TShopGridColumns::BindListed(Writer, shop.FUrl, shop.FGenre, shop.FShopName);
            TShopGridColumns::BindDetails(Writer, shop);
            Writer.ParamByName(QStringLiteral("ID")).SetAsInteger(shop.FID);
            Writer.ExecSQL();
        }
        Writer.Close();
        after = batch.back().FID;
    }
}

// Seconds of the upgrade's work in the given form, committed.
double Upgrade(TShopDatabase& Data, TForm Form) {
    const auto start = std::chrono::steady_clock::now();
    TDBUtils::EnsureTransaction(Data.WorkTransaction);
    TDbQuery writer(&Data.Connection, &Data.WorkTransaction);
    if (Form == Blocks)
        TShopGridColumns::FillMissing(Data.WorkQuery, writer);
    else
        FillStatementPerShop(Data.WorkQuery, writer);
    Data.WorkTransaction.Commit();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::pair<TWhere, TForm>, double> Fastest;

void BM_CollectionUpgrade(benchmark::State& State) {
    const auto where = static_cast<TWhere>(State.range(0));
    const auto form = static_cast<TForm>(State.range(1));
    if (where == Server && ServerPrefix.isEmpty()) {
        State.SkipWithError("VANTREL_BENCH_SERVER is not set");
        return;
    }
    State.SetLabel(std::string(where == Server ? "server" : "embedded") +
                   (form == Blocks ? ", blocks of shops" : ", one statement per shop"));
    // One collection per place, for both forms, so that they write the same file.
    static std::map<TWhere, std::unique_ptr<TCollection>> collections;
    std::unique_ptr<TCollection>& collection = collections[where];
    if (!collection) collection = std::make_unique<TCollection>(where);
    for (auto _ : State) {
        State.PauseTiming();
        // As an upgrade finds them: every shop's columns missing.
        TDBUtils::EnsureTransaction(collection->Data.WorkTransaction);
        TShopGridColumns::ForgetAll(collection->Data.WorkQuery);
        collection->Data.WorkTransaction.Commit();
        State.ResumeTiming();
        const double seconds = Upgrade(collection->Data, form);
        State.SetIterationTime(seconds);
        auto& fastest = Fastest[{where, form}];
        fastest = fastest == 0 ? seconds : std::min(fastest, seconds);
    }
    State.counters["shops"] = ShopCount;
    State.counters["shops_per_s"] = ShopCount / Fastest[{where, form}];
}
BENCHMARK(BM_CollectionUpgrade)
    ->ArgsProduct({{Embedded, Server}, {Blocks, StatementPerShop}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    SetServerLogin(ServerLoginFromEnvironment());
    const bool ran = RunBenchmarks(argc, argv);
    for (TWhere where : {Embedded, Server}) {
        const double blocks = Fastest[{where, Blocks}];
        const double each = Fastest[{where, StatementPerShop}];
        if (blocks > 0 && each > 0) {
            std::printf("upgrade of %d shops (%s): blocks %.1f s, one statement per shop %.1f s "
                        "(%.1fx)\n",
                        ShopCount, where == Server ? "server on loopback" : "embedded", blocks,
                        each, each / blocks);
        }
    }
    return ran ? 0 : 1;
}
