// Selecting a genre of 20,000 shops: from the user's click in the genre list to the first
// screen of the grid painted, against the real embedded database, offscreen.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTableView>
#include <memory>

#include "desktop/application_setup.h"
#include "desktop/form_main.h"
#include "desktop/shop_table_model.h"
#include "model/shop_database.h"
#include "model/db_query.h"
#include "model/db_utils.h"

namespace {

constexpr int ShopsInGenre = 20000;

void Execute(const QString& Sql) {
    ShopDatabase->WorkQuery.SetSQL(Sql);
    ShopDatabase->WorkQuery.ExecSQL();
}

// Two genres: the big one and a small one to switch away to between selections.
void FillDatabase(TFormMain& Form) {
    TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
    Execute(QStringLiteral(
        "insert into GENRE_URLS (ID,GENRE,URL) values (1,'レディースファッション','http://g/1/')"));
    Execute(
        QStringLiteral("insert into GENRE_URLS (ID,GENRE,URL) values (2,'食品','http://g/2/')"));
    TDbQuery& query = ShopDatabase->WorkQuery;
    query.SetSQL(QStringLiteral(
        "insert into SHOPS (ID,URL,GENRE,SHOP_NAME,COMPANY_NAME,POSTCODE,ADDRESS,TEL,FAX,"
        "ADMINISTRATION_PERSON,SECURITY_PERSON,EMAIL,SPAM,SHOP_URL,CHECKED) values ("
        "next value for GENRE_URL_ID,:URL,'レディースファッション',:NAME,:COMPANY,'123-4567',"
        ":ADDRESS,'03-1234-5678','03-1234-5679','山田 太郎','佐藤 花子',:EMAIL,'○',:CODE,'')"));
    for (int shop = 0; shop < ShopsInGenre; ++shop) {
        const QString code = QStringLiteral("shop%1").arg(shop);
        query.ParamByName(QStringLiteral("URL"))
            .SetAsString(QStringLiteral("http://127.0.0.1:8931/%1/").arg(code));
        query.ParamByName(QStringLiteral("NAME"))
            .SetAsString(QStringLiteral("ショップ %1").arg(shop));
        query.ParamByName(QStringLiteral("COMPANY"))
            .SetAsString(QStringLiteral("株式会社サンプル%1").arg(shop));
        query.ParamByName(QStringLiteral("ADDRESS"))
            .SetAsString(QStringLiteral("東京都千代田区千代田1-1-%1").arg(shop));
        query.ParamByName(QStringLiteral("EMAIL"))
            .SetAsString(code + QStringLiteral("@example.com"));
        query.ParamByName(QStringLiteral("CODE")).SetAsString(code);
        query.ExecSQL();
    }
    Execute(QStringLiteral(
        "insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL) values "
        "(next value for GENRE_URL_ID,'http://127.0.0.1:8931/small/','食品','小さな店','small')"));
    ShopDatabase->WorkTransaction.Commit();
    Form.RefreshGenreList();
}

struct TWindow {
    std::unique_ptr<TFormMain> Form;
};

TWindow& Window() {
    static TWindow window = [] {
        TWindow result;
        result.Form = std::make_unique<TFormMain>();
        result.Form->show();
        while (result.Form->DataSourceShops->DataSet() == nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        FillDatabase(*result.Form);
        return result;
    }();
    return window;
}

void BM_SelectGenreShowsFirstScreen(benchmark::State& State) {
    TFormMain& form = *Window().Form;
    QListWidget& list = *form.CheckListBoxGenre;
    double worstMs = 0;
    for (auto _ : State) {
        State.PauseTiming();
        list.setCurrentRow(1);
        QCoreApplication::processEvents();
        State.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        list.setCurrentRow(0);  // the user's selection: re-queries the grid
        form.DBGridShops->viewport()->repaint();
        worstMs = std::max(worstMs, timer.nsecsElapsed() / 1e6);

        if (form.DBGridShops->model()->rowCount() == 0) {
            State.SkipWithError("the grid stayed empty");
            break;
        }
    }
    State.counters["worst_ms"] = worstMs;
    State.counters["rows_read"] = form.DBGridShops->model()->rowCount();
}
BENCHMARK(BM_SelectGenreShowsFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(30);

// Scrolling to the end reads every row; shown for comparison with the first screen.
void BM_ScrollToLastShop(benchmark::State& State) {
    TFormMain& form = *Window().Form;
    for (auto _ : State) {
        State.PauseTiming();
        form.CheckListBoxGenre->setCurrentRow(1);
        form.CheckListBoxGenre->setCurrentRow(0);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        form.DBGridShops->scrollToBottom();
        while (form.DBGridShops->model()->canFetchMore(QModelIndex())) {
            form.DBGridShops->model()->fetchMore(QModelIndex());
        }
        form.DBGridShops->viewport()->repaint();
    }
    State.counters["rows"] = form.DBGridShops->model()->rowCount();
}
BENCHMARK(BM_ScrollToLastShop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetUpApplication(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Window().Form.reset();
    benchmark::Shutdown();
    return 0;
}
