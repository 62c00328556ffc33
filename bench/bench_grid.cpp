// The desktop grid on a 100,000-shop collection, against the real embedded database,
// offscreen: from the user's choice (the all-shops entry, a header click, a filter
// keystroke) to the first screen painted, and the memory that scrolling through every row
// adds.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "desktop/application_setup.h"
#include "desktop/form_main.h"
#include "desktop/grid_filter_bar.h"
#include "desktop/shop_table_model.h"
#include "database/db_query.h"
#include "model/db_utils.h"
#include "model/shop_grid_columns.h"
#include "model/shop_database.h"
#include "run_benchmarks.h"

namespace {

constexpr int Shops = 100000;
constexpr int Genres = 20;

void Execute(const QString& Sql) {
    ShopDatabase->WorkQuery.SetSQL(Sql);
    ShopDatabase->WorkQuery.ExecSQL();
}

const char* const Prefectures[] = {"東京都千代田区", "大阪府大阪市", "北海道札幌市", "福岡県福岡市",
                                   "愛知県名古屋市", "京都府京都市", "沖縄県那覇市"};
const char* const Kana[] = {"あおば", "カメラ", "ｻﾝﾌﾟﾙ",  "たなか", "ナチュラル",
                            "はなや", "ﾏﾙｼｪ",   "やまと", "らくだ", "Zakka"};

void FillDatabase(TFormMain& Form) {
    TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
    for (int genre = 1; genre <= Genres; ++genre) {
        Execute(QStringLiteral("insert into GENRE_URLS (ID,GENRE,URL) values (%1,'ジャンル%1',"
                               "'http://g/%1/')")
                    .arg(genre));
    }
    TDbQuery& query = ShopDatabase->WorkQuery;
    query.SetSQL(QStringLiteral(
        "insert into SHOPS (ID,URL,GENRE,SHOP_NAME,COMPANY_NAME,POSTCODE,ADDRESS,TEL,FAX,"
        "ADMINISTRATION_PERSON,SECURITY_PERSON,EMAIL,SPAM,SHOP_URL,CHECKED) values ("
        ":ID,:URL,:GENRE,:NAME,:COMPANY,'123-4567',:ADDRESS,'03-1234-5678','03-1234-5679',"
        "'山田 太郎','佐藤 花子',:EMAIL,'○',:CODE,:CHECKED)"));
    for (int shop = 1; shop <= Shops; ++shop) {
        // Names in an order unlike the numbers', so a sort has work to do.
        const int scrambled = static_cast<int>((shop * 7919LL) % Shops);
        const QString code = QStringLiteral("shop%1").arg(shop);
        query.ParamByName(QStringLiteral("ID")).SetAsInteger(shop);
        query.ParamByName(QStringLiteral("URL"))
            .SetAsString(QStringLiteral("http://127.0.0.1:8931/%1/").arg(code));
        query.ParamByName(QStringLiteral("GENRE"))
            .SetAsString(QStringLiteral("ジャンル%1").arg(shop % Genres + 1));
        query.ParamByName(QStringLiteral("NAME"))
            .SetAsString(QString::fromUtf8(Kana[scrambled % 10]) +
                         QStringLiteral("ショップ %1").arg(scrambled));
        query.ParamByName(QStringLiteral("COMPANY"))
            .SetAsString(QStringLiteral("株式会社サンプル%1").arg((scrambled * 31) % Shops));
        query.ParamByName(QStringLiteral("ADDRESS"))
            .SetAsString(QString::fromUtf8(Prefectures[shop % 7]) +
                         QStringLiteral("1-1-%1").arg(scrambled));
        query.ParamByName(QStringLiteral("EMAIL"))
            .SetAsString(code + QStringLiteral("@example.com"));
        query.ParamByName(QStringLiteral("CODE")).SetAsString(code);
        query.ParamByName(QStringLiteral("CHECKED"))
            .SetAsString(shop % 50 == 0 ? QStringLiteral("○") : QString());
        query.ExecSQL();
        if (shop % 5000 == 0) {
            ShopDatabase->WorkTransaction.Commit();
            TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
        }
    }
    // Stored by SQL of its own: the grid's columns are made as the collection's writers make them.
    TDbQuery writer(&ShopDatabase->Connection, &ShopDatabase->WorkTransaction);
    TShopGridColumns::FillMissing(query, writer);
    ShopDatabase->WorkTransaction.Commit();
    Form.RefreshGenreList();
}

std::unique_ptr<TFormMain>& Window() {
    static std::unique_ptr<TFormMain> form = [] {
        auto result = std::make_unique<TFormMain>();
        result->resize(1920, 1080);
        result->show();
        while (!result->GridAttached()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        FillDatabase(*result);
        return result;
    }();
    return form;
}

// The worst first screen of each benchmark, for the summary lines.
std::map<std::string, double>& WorstMs() {
    static std::map<std::string, double> worst;
    return worst;
}

// Runs Choice (the user's action) and paints the grid; the time of both in milliseconds.
template <typename TChoice>
double FirstScreenMs(TFormMain& Form, TChoice Choice) {
    QElapsedTimer timer;
    timer.start();
    Choice();
    Form.DBGridShops->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

void Record(benchmark::State& State, const std::string& Name, double Worst) {
    WorstMs()[Name] = std::max(WorstMs()[Name], Worst);
    State.counters["worst_ms"] = Worst;
}

void BM_AllShopsFirstScreen(benchmark::State& State) {
    TFormMain& form = *Window();
    double worst = 0;
    for (auto _ : State) {
        State.PauseTiming();
        form.CheckListBoxGenre->setCurrentRow(1);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        worst = std::max(worst, FirstScreenMs(form, [&] { form.ListAllShops->setCurrentRow(0); }));
        if (form.DataSourceShops->rowCount() == 0) State.SkipWithError("the grid stayed empty");
    }
    Record(State, "all shops", worst);
    State.counters["shops"] = form.TotalCounts().Shops;
}
BENCHMARK(BM_AllShopsFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// A click on a column's header: ascending, then descending, of every shop.
void BM_SortFirstScreen(benchmark::State& State) {
    TFormMain& form = *Window();
    form.ListAllShops->setCurrentRow(0);
    const int column = static_cast<int>(State.range(0));
    QHeaderView* header = form.DBGridShops->horizontalHeader();
    double worst = 0;
    bool descending = false;
    for (auto _ : State) {
        State.PauseTiming();
        header->setSortIndicator(-1, Qt::AscendingOrder);
        State.ResumeTiming();
        descending = !descending;
        worst = std::max(worst, FirstScreenMs(form, [&] {
                             header->setSortIndicator(
                                 column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
                         }));
    }
    header->setSortIndicator(-1, Qt::AscendingOrder);
    State.SetLabel(TShopTableModel::Columns()[column].Field);
    Record(State, "sort", worst);
}
BENCHMARK(BM_SortFirstScreen)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(6);

// One more character in the filter line over every shop (the typing pause left out).
void BM_FilterKeystrokeFirstScreen(benchmark::State& State) {
    TFormMain& form = *Window();
    form.ListAllShops->setCurrentRow(0);
    const QStringList typed = {QStringLiteral("大"), QStringLiteral("大阪"),
                               QStringLiteral("大阪府"), QStringLiteral("ｻﾝ"),
                               QStringLiteral("サンプル99")};
    double worst = 0;
    int index = 0;
    for (auto _ : State) {
        const QString text = typed[index++ % typed.size()];
        worst = std::max(worst, FirstScreenMs(form, [&] {
                             form.GridFilterBar->FilterEdit->setText(text);
                             form.ShowShops();  // what the typing pause's end does
                         }));
    }
    form.GridFilterBar->FilterEdit->clear();
    form.ShowShops();
    Record(State, "filter", worst);
}
BENCHMARK(BM_FilterKeystrokeFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Page Down from the first shop to the last, painting each screen.
void BM_ScrollThroughAllShops(benchmark::State& State) {
    TFormMain& form = *Window();
    QTableView& grid = *form.DBGridShops;
    long growthKiB = 0;
    for (auto _ : State) {
        State.PauseTiming();
        form.CheckListBoxGenre->setCurrentRow(1);
        form.ListAllShops->setCurrentRow(0);
        QCoreApplication::processEvents();
        const long before = ResidentKiB();
        State.ResumeTiming();
        QScrollBar& bar = *grid.verticalScrollBar();
        while (true) {
            const int last = bar.value();
            bar.setValue(bar.value() + bar.pageStep());
            grid.viewport()->repaint();
            QCoreApplication::processEvents();  // lets the view fetch more at the end
            if (bar.value() == last && !form.DataSourceShops->canFetchMore(QModelIndex())) break;
        }
        growthKiB = std::max(growthKiB, ResidentKiB() - before);
    }
    State.counters["rows"] = form.DataSourceShops->rowCount();
    State.counters["rss_growth_mib"] = growthKiB / 1024.0;
    WorstMs()["scroll growth KiB"] = static_cast<double>(growthKiB);
}
BENCHMARK(BM_ScrollThroughAllShops)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetUpApplication(application);
    const bool ran = RunBenchmarks(argc, argv);
    if (ran && !WorstMs().empty()) {
        std::printf(
            "grid (%d shops): all-shops first screen %.0f ms (target < 100 ms), sort %.0f ms "
            "and filter keystroke %.0f ms (target < 200 ms), scrolling every row adds "
            "%.1f MiB (target < 20 MiB)\n",
            Shops, WorstMs()["all shops"], WorstMs()["sort"], WorstMs()["filter"],
            WorstMs()["scroll growth KiB"] / 1024.0);
    }
    Window().reset();
    return ran ? 0 : 1;
}
