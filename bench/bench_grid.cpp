// The desktop grid on a 100,000-shop collection, against the real embedded database,
// offscreen: from the user's choice (the all-shops entry, a header click, a filter
// keystroke, a toggle, a header click while filtered) to the first screen painted, and on to
// the counts under the grid that follow it (both keep the window busy), as the 95th
// percentile of each action; and the memory that scrolling through every row adds.
//
// The collection: a tenth of the shops without details (never visited), every fiftieth on
// the check list, the last 5,000 added by the last update (the "new" shops).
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
#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "desktop/application_setup.h"
#include "desktop/form_main.h"
#include "desktop/grid_filter_bar.h"
#include "desktop/shop_table_model.h"
#include "database/db_query.h"
#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop_grid_columns.h"
#include "model/shop_database.h"
#include "run_benchmarks.h"

namespace {

constexpr int Shops = 100000;
constexpr int Genres = 20;
constexpr int NewShops = 5000;

void Execute(const QString& Sql) {
    ShopDatabase->WorkQuery.SetSQL(Sql);
    ShopDatabase->WorkQuery.ExecSQL();
}

const char* const Prefectures[] = {"東京都千代田区", "大阪府大阪市", "北海道札幌市", "福岡県福岡市",
                                   "愛知県名古屋市", "京都府京都市", "沖縄県那覇市"};
const char* const Kana[] = {"あおば", "カメラ", "ｻﾝﾌﾟﾙ",  "たなか", "ナチュラル",
                            "はなや", "ﾏﾙｼｪ",   "やまと", "らくだ", "Zakka"};

// Shop number Shop; every tenth was never visited and has no details.
void InsertShop(TDbQuery& Query, int Shop) {
    const bool visited = Shop % 10 != 0;
    Query.SetSQL(visited ? QStringLiteral(
                               "insert into SHOPS (ID,URL,GENRE,SHOP_NAME,COMPANY_NAME,POSTCODE,"
                               "ADDRESS,TEL,FAX,ADMINISTRATION_PERSON,SECURITY_PERSON,EMAIL,SPAM,"
                               "SHOP_URL,CHECKED) values (:ID,:URL,:GENRE,:NAME,:COMPANY,"
                               "'123-4567',:ADDRESS,'03-1234-5678','03-1234-5679','山田 太郎',"
                               "'佐藤 花子',:EMAIL,'○',:CODE,:CHECKED)")
                         : QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL,"
                                          "CHECKED) values (:ID,:URL,:GENRE,:NAME,:CODE,:CHECKED)"));
    // Names in an order unlike the numbers', so a sort has work to do.
    const int scrambled = static_cast<int>((Shop * 7919LL) % Shops);
    const QString code = QStringLiteral("shop%1").arg(Shop);
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(Shop);
    Query.ParamByName(QStringLiteral("URL"))
        .SetAsString(QStringLiteral("http://127.0.0.1:8931/%1/").arg(code));
    Query.ParamByName(QStringLiteral("GENRE"))
        .SetAsString(QStringLiteral("ジャンル%1").arg(Shop % Genres + 1));
    Query.ParamByName(QStringLiteral("NAME"))
        .SetAsString(QString::fromUtf8(Kana[scrambled % 10]) +
                     QStringLiteral("ショップ %1").arg(scrambled));
    Query.ParamByName(QStringLiteral("CODE")).SetAsString(code);
    Query.ParamByName(QStringLiteral("CHECKED"))
        .SetAsString(Shop % 50 == 0 ? QStringLiteral("○") : QString());
    if (!visited) {
        Query.ExecSQL();
        return;
    }
    Query.ParamByName(QStringLiteral("COMPANY"))
        .SetAsString(QStringLiteral("株式会社サンプル%1").arg((scrambled * 31) % Shops));
    Query.ParamByName(QStringLiteral("ADDRESS"))
        .SetAsString(QString::fromUtf8(Prefectures[Shop % 7]) +
                     QStringLiteral("1-1-%1").arg(scrambled));
    Query.ParamByName(QStringLiteral("EMAIL")).SetAsString(code + QStringLiteral("@example.com"));
    Query.ExecSQL();
}

void FillDatabase(TFormMain& Form) {
    TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
    for (int genre = 1; genre <= Genres; ++genre) {
        Execute(QStringLiteral("insert into GENRE_URLS (ID,GENRE,URL) values (%1,'ジャンル%1',"
                               "'http://g/%1/')")
                    .arg(genre));
    }
    TDbQuery& query = ShopDatabase->WorkQuery;
    TCollectionRun run = TCollectionState::BeginRun(query, TRunKind::Collection, {});
    for (int shop = 1; shop <= Shops; ++shop) {
        if (shop == Shops - NewShops + 1) {
            TCollectionState::RecordListedShops(query, run);
            run = TCollectionState::BeginRun(query, TRunKind::Update, {});
        }
        InsertShop(query, shop);
        if (shop % 5000 == 0) {
            ShopDatabase->WorkTransaction.Commit();
            TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
        }
    }
    TCollectionState::RecordListedShops(query, run);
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

// The times of one kind of action: to the first screen, and on to the counts; and the
// window's thread's processor time for both (the embedded engine works on the calling
// thread), which other programs on a shared machine do not stretch as they do the clock's.
struct TActionTimes {
    std::vector<double> FirstScreenMs;
    std::vector<double> WithCountsMs;
    std::vector<double> ThreadCpuMs;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

std::map<std::string, TActionTimes>& Times() {
    static std::map<std::string, TActionTimes> times;
    return times;
}

double Percentile95(std::vector<double> Values) {
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * Values.size()));
    return Values[std::max<std::size_t>(rank, 1) - 1];
}

long ScrollGrowthKiB = 0;

// Runs Choice (the user's action), paints the grid, then lets the window do what the action
// queued (the counts of the shops shown); records both times in milliseconds under Name.
template <typename TChoice>
void TimeAction(benchmark::State& State, TFormMain& Form, const std::string& Name,
                TChoice Choice) {
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = ThreadCpuMs();
    Choice();
    Form.DBGridShops->viewport()->repaint();
    const double firstScreen = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const double withCounts = timer.nsecsElapsed() / 1e6;
    TActionTimes& times = Times()[Name];
    times.FirstScreenMs.push_back(firstScreen);
    times.WithCountsMs.push_back(withCounts);
    times.ThreadCpuMs.push_back(ThreadCpuMs() - cpuBefore);
    State.counters["p95_first_screen_ms"] = Percentile95(times.FirstScreenMs);
    State.counters["p95_with_counts_ms"] = Percentile95(times.WithCountsMs);
    State.counters["p95_thread_cpu_ms"] = Percentile95(times.ThreadCpuMs);
}

void ShowAllShopsUnfiltered(TFormMain& Form) {
    QHeaderView* header = Form.DBGridShops->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    Form.GridFilterBar->FilterEdit->clear();
    for (QCheckBox* toggle : {Form.GridFilterBar->CheckChecked, Form.GridFilterBar->CheckNew,
                              Form.GridFilterBar->CheckWithoutDetails})
        toggle->setChecked(false);
    Form.ListAllShops->setCurrentRow(0);
    Form.ShowShops();
    QCoreApplication::processEvents();
}

void BM_AllShopsFirstScreen(benchmark::State& State) {
    TFormMain& form = *Window();
    ShowAllShopsUnfiltered(form);
    for (auto _ : State) {
        State.PauseTiming();
        form.CheckListBoxGenre->setCurrentRow(1);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        TimeAction(State, form, "all shops", [&] { form.ListAllShops->setCurrentRow(0); });
        if (form.DataSourceShops->rowCount() == 0) State.SkipWithError("the grid stayed empty");
    }
    State.counters["shops"] = form.TotalCounts().Shops;
}
BENCHMARK(BM_AllShopsFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Clicks on the header of Column, ascending and descending in turn, from no order.
void ClickHeader(benchmark::State& State, TFormMain& Form, int Column, const std::string& Name) {
    QHeaderView* header = Form.DBGridShops->horizontalHeader();
    bool descending = false;
    for (auto _ : State) {
        State.PauseTiming();
        header->setSortIndicator(-1, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        descending = !descending;
        TimeAction(State, Form, Name, [&] {
            header->setSortIndicator(Column,
                                     descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
    }
    header->setSortIndicator(-1, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    State.SetLabel(TShopTableModel::Columns()[Column].Field);
}

// A click on a column's header: ascending, then descending, of every shop.
void BM_SortFirstScreen(benchmark::State& State) {
    TFormMain& form = *Window();
    ShowAllShopsUnfiltered(form);
    ClickHeader(State, form, static_cast<int>(State.range(0)), "sort");
}
BENCHMARK(BM_SortFirstScreen)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(6);

// The same while the filter line holds a text that a seventh of the shops contain.
void BM_SortWhileFiltered(benchmark::State& State) {
    TFormMain& form = *Window();
    ShowAllShopsUnfiltered(form);
    form.GridFilterBar->FilterEdit->setText(QStringLiteral("大阪"));
    form.ShowShops();
    QCoreApplication::processEvents();
    ClickHeader(State, form, static_cast<int>(State.range(0)), "sort while filtered");
    ShowAllShopsUnfiltered(form);
}
BENCHMARK(BM_SortWhileFiltered)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(6);

// Each keystroke of typing words into the filter line over every shop (the typing pause
// left out): each prefix of each word in turn, then the line cleared.
void BM_FilterKeystrokeFirstScreen(benchmark::State& State) {
    TFormMain& form = *Window();
    ShowAllShopsUnfiltered(form);
    QStringList typed;
    for (const QString& word : {QStringLiteral("大阪府"), QStringLiteral("ｻﾝﾌﾟﾙ"),
                                QStringLiteral("サンプル99"), QStringLiteral("shop12")}) {
        for (int length = 1; length <= word.size(); ++length) typed << word.left(length);
        typed << QString();
    }
    int index = 0;
    for (auto _ : State) {
        const QString text = typed[index++ % typed.size()];
        TimeAction(State, form, "filter keystroke", [&] {
            form.GridFilterBar->FilterEdit->setText(text);
            form.ShowShops();  // what the typing pause's end does
        });
    }
    ShowAllShopsUnfiltered(form);
}
BENCHMARK(BM_FilterKeystrokeFirstScreen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2 * (4 + 5 + 6 + 6 + 4));

// A toggle of the filter line, on and off in turn, over every shop.
void BM_Toggle(benchmark::State& State) {
    TFormMain& form = *Window();
    ShowAllShopsUnfiltered(form);
    TGridFilterBar& bar = *form.GridFilterBar;
    QCheckBox* toggle = std::vector<QCheckBox*>{bar.CheckChecked, bar.CheckNew,
                                                bar.CheckWithoutDetails}[State.range(0)];
    const std::string name = "toggle " + toggle->text().toStdString();
    for (auto _ : State) {
        TimeAction(State, form, name, [&] { toggle->setChecked(!toggle->isChecked()); });
    }
    ShowAllShopsUnfiltered(form);
    State.SetLabel(toggle->text().toStdString());
}
BENCHMARK(BM_Toggle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    ScrollGrowthKiB = std::max(ScrollGrowthKiB, growthKiB);
}
BENCHMARK(BM_ScrollThroughAllShops)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetUpApplication(application);
    const bool ran = RunBenchmarks(argc, argv);
    if (ran && !Times().empty()) {
        std::printf("grid (%d shops), 95th percentile per action (target < 200 ms):\n", Shops);
        for (const auto& [name, times] : Times()) {
            std::printf("  %-28s first screen %6.0f ms, with the counts %6.0f ms, thread "
                        "processor time %6.0f ms (%zu times)\n",
                        name.c_str(), Percentile95(times.FirstScreenMs),
                        Percentile95(times.WithCountsMs), Percentile95(times.ThreadCpuMs),
                        times.FirstScreenMs.size());
        }
        std::printf("  scrolling every row adds %.1f MiB (target < 20 MiB)\n",
                    ScrollGrowthKiB / 1024.0);
    }
    Window().reset();
    return ran ? 0 : 1;
}
