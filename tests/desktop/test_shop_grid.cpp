// The grid as a data tool, driven through the real window on the real engine: every shop,
// sorting by a header click, the filter line, the counts, copying, the window's place, find,
// and the grid while a job runs.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>

#include "desktop/find_dialog.h"
#include "desktop/form_main.h"
#include "desktop/grid_filter_bar.h"
#include "desktop/job_thread.h"
#include "desktop/shop_table_model.h"
#include "desktop_test_support.h"
#include "model/db_utils.h"
#include "model/shop_grid_columns.h"
#include "model/shop_database.h"

// The toolkit's own entry for a key press that may be a shortcut: it goes through the
// window's shortcut map as a key from the keyboard does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* Receiver, ulong Timestamp, int Key,
                                               Qt::KeyboardModifiers Modifiers, const QString& Text,
                                               bool AutoRepeat, ushort Count);

namespace {

constexpr int GenreColumn = 1, NameColumn = 2, CompanyColumn = 3;

struct TStoredShop {
    const char* Genre;
    const char* Name;
    const char* Company;  // null: the shop has no details
    const char* Address;
    bool Checked;
};

// Names whose order by the engine's collation differs from their code points: Latin small
// before capital kana, katakana "ア" before hiragana "か", half-width "ｻ" among the full-width
// kana. Widths differ between the texts and the filters typed below.
const TStoredShop StoredShops[] = {
    {"食品", "ｻﾝﾌﾟﾙ商店", "株式会社ＡＢＣ", "東京都千代田区", true},
    {"食品", "かめや", "亀屋有限会社", "大阪府大阪市", false},
    {"本", "アオバ書房", "abc trading", "京都府京都市", false},
    {"本", "apple books", nullptr, nullptr, true},
};

class ShopGrid : public TFormMainFixture {
  protected:
    void SetUp() override {
        TFormMainFixture::SetUp();
        // Each test starts from a first window, not from the last test's.
        QFile::remove(TestSettingsFolder() + QStringLiteral("/Kirune.co.ltd/Vantrel/Window.ini"));
    }
    void TearDown() override {
        // No action of the grid may end in an error box.
        for (const auto& box : FBoxes.Boxes()) ADD_FAILURE() << box.Text.toStdString();
        TFormMainFixture::TearDown();
    }
    TMessageBoxRecorder FBoxes;

    void StoreShops() {
        TDbQuery& query = ShopDatabase->WorkQuery;
        TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
        query.SetSQL(QStringLiteral(
            "insert into GENRE_URLS (ID,GENRE,URL) values (1,'食品','http://g/1/')"));
        query.ExecSQL();
        query.SetSQL(
            QStringLiteral("insert into GENRE_URLS (ID,GENRE,URL) values (2,'本','http://g/2/')"));
        query.ExecSQL();
        query.SetSQL(QStringLiteral(
            "insert into SHOPS (ID,URL,GENRE,SHOP_NAME,COMPANY_NAME,ADDRESS,SHOP_URL,CHECKED) "
            "values (:ID,:URL,:GENRE,:NAME,:COMPANY,:ADDRESS,:CODE,:CHECKED)"));
        int id = 0;
        for (const TStoredShop& shop : StoredShops) {
            ++id;
            query.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            query.ParamByName(QStringLiteral("URL"))
                .SetAsString(QStringLiteral("http://127.0.0.1:1/shop%1/").arg(id));
            query.ParamByName(QStringLiteral("GENRE")).SetAsString(QString::fromUtf8(shop.Genre));
            query.ParamByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(shop.Name));
            for (const auto& [name, text] :
                 {std::pair{"COMPANY", shop.Company}, std::pair{"ADDRESS", shop.Address}}) {
                if (text)
                    query.ParamByName(QLatin1String(name)).SetAsString(QString::fromUtf8(text));
                else
                    query.ParamByName(QLatin1String(name)).Clear();
            }
            query.ParamByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("shop%1").arg(id));
            query.ParamByName(QStringLiteral("CHECKED"))
                .SetAsString(shop.Checked ? QStringLiteral("○") : QString());
            query.ExecSQL();
        }
        // Stored by SQL of its own: the grid's columns are made as the writers make them.
        TDbQuery writer(&ShopDatabase->Connection, &ShopDatabase->WorkTransaction);
        TShopGridColumns::FillMissing(query, writer);
        ShopDatabase->WorkTransaction.Commit();
        FForm->RefreshGenreList();
    }

    void ClickHeader(int Column) {
        QHeaderView* header = FForm->DBGridShops->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2,
                        header->height() / 2);
        const QPointF global = header->viewport()->mapToGlobal(QPointF(at));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, QPointF(at), global, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &click);
        }
    }

    void PressCtrlC(QWidget* Target) {
        if (qt_sendShortcutOverrideEvent(Target, 0, Qt::Key_C, Qt::ControlModifier,
                                         QStringLiteral("c"), false, 1))
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QApplication::sendEvent(Target, &press);
    }

    // Types into the filter line and waits until the grid has followed.
    void TypeFilter(const QString& Text) {
        QLineEdit* edit = FForm->GridFilterBar->FilterEdit;
        edit->clear();
        // As an input method puts it in.
        edit->insert(Text);
        ASSERT_TRUE(WaitUntil([&] { return FForm->DataSourceShops->View().FilterText == Text; }));
    }

    QString CountsLabel() const {
        return FForm->findChild<QLabel*>(QStringLiteral("StatusBarCounts"))->text();
    }
};

QStringList Names(std::initializer_list<const char*> Names) {
    QStringList result;
    for (const char* name : Names) result << QString::fromUtf8(name);
    return result;
}

TEST_F(ShopGrid, EveryShopIsTheDefaultAndAHeaderClickSortsByTheEnginesCollation) {
    StartWith(DefaultMarketplace());
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), 0);
    StoreShops();

    EXPECT_TRUE(FForm->ListAllShops->item(0)->isSelected());
    EXPECT_EQ(FForm->ListAllShops->item(0)->text(), QStringLiteral("すべてのショップ"));
    EXPECT_EQ(GridColumn(GenreColumn), Names({"食品", "食品", "本", "本"}));

    ClickHeader(NameColumn);
    EXPECT_EQ(FForm->DBGridShops->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(GridColumn(NameColumn), Names({"apple books", "アオバ書房", "かめや", "ｻﾝﾌﾟﾙ商店"}));
    ClickHeader(NameColumn);
    EXPECT_EQ(FForm->DBGridShops->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(GridColumn(NameColumn), Names({"ｻﾝﾌﾟﾙ商店", "かめや", "アオバ書房", "apple books"}));

    // A detail column (a blob) sorts too, the shop without details last.
    ClickHeader(CompanyColumn);
    EXPECT_EQ(GridColumn(CompanyColumn),
              Names({"abc trading", "亀屋有限会社", "株式会社ＡＢＣ", ""}));

    // A genre keeps the sort; the all-shops entry gives up its selection.
    FForm->CheckListBoxGenre->setCurrentRow(0);
    EXPECT_FALSE(FForm->ListAllShops->item(0)->isSelected());
    EXPECT_EQ(GridColumn(CompanyColumn), Names({"亀屋有限会社", "株式会社ＡＢＣ"}));
    FForm->ListAllShops->setCurrentRow(0);
    EXPECT_TRUE(FForm->CheckListBoxGenre->selectedItems().isEmpty());
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), 4);
}

TEST_F(ShopGrid, TheFilterLineMatchesAnyColumnInEitherWidthAndWorksWithTogglesGenreAndSort) {
    StartWith(DefaultMarketplace());
    StoreShops();

    // Half-width Latin finds full-width and half-width alike, in the company column.
    TypeFilter(QStringLiteral("abc"));
    EXPECT_EQ(GridColumn(CompanyColumn), Names({"株式会社ＡＢＣ", "abc trading"}));
    // Full-width katakana finds the half-width shop name.
    TypeFilter(QStringLiteral("サンプル"));
    EXPECT_EQ(GridColumn(NameColumn), Names({"ｻﾝﾌﾟﾙ商店"}));
    // Any column: the address, the genre.
    TypeFilter(QStringLiteral("京都"));
    EXPECT_EQ(GridColumn(NameColumn), Names({"ｻﾝﾌﾟﾙ商店", "アオバ書房"}));
    TypeFilter(QStringLiteral("本"));
    EXPECT_EQ(GridColumn(NameColumn), Names({"アオバ書房", "apple books"}));

    // Filter, sort and genre together.
    TypeFilter(QStringLiteral("ａ"));
    ClickHeader(NameColumn);
    EXPECT_EQ(GridColumn(NameColumn), Names({"apple books", "アオバ書房", "ｻﾝﾌﾟﾙ商店"}));
    FForm->CheckListBoxGenre->setCurrentRow(1);
    EXPECT_EQ(GridColumn(NameColumn), Names({"apple books", "アオバ書房"}));

    // The toggles narrow further; "詳細が空のショップ" is the shop without company details.
    FForm->GridFilterBar->FilterEdit->clear();
    ASSERT_TRUE(WaitUntil([&] { return FForm->DataSourceShops->View().FilterText.isEmpty(); }));
    FForm->ListAllShops->setCurrentRow(0);
    FForm->GridFilterBar->CheckChecked->setChecked(true);
    EXPECT_EQ(GridColumn(NameColumn), Names({"apple books", "ｻﾝﾌﾟﾙ商店"}));
    FForm->GridFilterBar->CheckWithoutDetails->setChecked(true);
    EXPECT_EQ(GridColumn(NameColumn), Names({"apple books"}));
    // A database that has had no update has no new shops.
    FForm->GridFilterBar->CheckWithoutDetails->setChecked(false);
    FForm->GridFilterBar->CheckChecked->setChecked(false);
    FForm->GridFilterBar->CheckNew->setChecked(true);
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), 0);
}

TEST_F(ShopGrid, TheStatusBarCountsWhatIsShownAndEveryShop) {
    StartWith(DefaultMarketplace());
    StoreShops();
    ASSERT_TRUE(WaitUntil([&] { return FForm->ShownCounts().Shops == 4; }));
    EXPECT_EQ(FForm->TotalCounts(), (TShopGridCounts{4, 2, 0, 1}));

    FForm->CheckListBoxGenre->setCurrentRow(0);
    ASSERT_TRUE(WaitUntil([&] { return FForm->ShownCounts().Shops == 2; }));
    EXPECT_EQ(FForm->ShownCounts(), (TShopGridCounts{2, 1, 0, 0}));
    EXPECT_EQ(FForm->TotalCounts(), (TShopGridCounts{4, 2, 0, 1}));
    EXPECT_EQ(CountsLabel(), QStringLiteral("表示 2 件（チェック済み 1・新しい 0・詳細が空 0） ／ "
                                            "全 4 件（チェック済み 2・新しい 0・詳細が空 1）"));
}

// The end of a run is read whole in a full-HD window: the grid's counts have a place of
// their own and take nothing from the status line.
TEST_F(ShopGrid, TheEndOfARunIsShownWholeBesideTheCounts) {
    StartWith(DefaultMarketplace());
    StoreShops();
    ASSERT_TRUE(WaitUntil([&] { return FForm->ShownCounts().Shops == 4; }));
    FForm->resize(1920, 1000);
    TCollectionOutcome outcome;
    outcome.Finished = true;
    outcome.ShopsStored = 20221;
    outcome.ShopsWithDetails = 20183;
    outcome.UnreadableShopIds = {1, 2, 3};
    outcome.ShopsWithoutPage = 35;
    outcome.ListingPagesSkipped = 12;
    FForm->SetStatusBarText(TFormMain::OutcomeStatus(outcome));
    QApplication::processEvents();
    auto* status = FForm->findChild<QLabel*>(QStringLiteral("StatusBar1Text"));
    auto* counts = FForm->findChild<QLabel*>(QStringLiteral("StatusBarCounts"));
    EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()));
    EXPECT_GE(counts->width(), counts->fontMetrics().horizontalAdvance(counts->text()));
    const QRect statusPlace(status->mapTo(FForm.get(), QPoint()), status->size());
    const QRect countsPlace(counts->mapTo(FForm.get(), QPoint()), counts->size());
    EXPECT_FALSE(statusPlace.intersects(countsPlace));
    EXPECT_EQ(status->toolTip(), status->text());
}

TEST_F(ShopGrid, CtrlCCopiesRowsOrCellsAsTabSeparatedTextAndTheMenuCopiesTheUrl) {
    StartWith(DefaultMarketplace());
    StoreShops();
    QTableView* grid = FForm->DBGridShops;
    grid->setFocus();

    grid->selectRow(2);
    PressCtrlC(grid);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);  // header, the row, and the end of the last line
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')).mid(0, 4),
              QStringList({"URL", "ジャンル", "店舗名", "社名"}));
    EXPECT_EQ(lines[0].count(QLatin1Char('\t')), TShopTableModel::ColumnCount - 1);
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).mid(0, 4),
              QStringList({"http://127.0.0.1:1/shop3/", "本", "アオバ書房", "abc trading"}));

    // Two cells in two rows and two columns: the header of those columns, the cell that is
    // not selected left empty.
    QItemSelectionModel* selection = grid->selectionModel();
    selection->clearSelection();
    selection->select(grid->model()->index(0, NameColumn), QItemSelectionModel::Select);
    selection->select(grid->model()->index(1, CompanyColumn), QItemSelectionModel::Select);
    PressCtrlC(grid);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("店舗名\t社名\nｻﾝﾌﾟﾙ商店\t\n\t亀屋有限会社\n"));

    grid->setCurrentIndex(grid->model()->index(1, 0));
    FForm->ActionCopyShopUrl->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:1/shop2/"));
    EXPECT_TRUE(FForm->PopupMenuShops->actions().contains(FForm->ActionOpenShopPage));
    EXPECT_TRUE(FForm->PopupMenuShops->actions().contains(FForm->ActionCopyShops));
}

TEST_F(ShopGrid, FindSelectsAGenreOrTheNextShopAndSaysWhenNothingMatches) {
    StartWith(DefaultMarketplace());
    StoreShops();
    FForm->ActionFind->trigger();
    ASSERT_TRUE(FForm->FindDialogGenre->isVisible());

    // A company in the shown view: the grid's current row moves to it.
    FForm->FindDialogGenre->SetFindText(QStringLiteral("亀屋"));
    FForm->FindDialogGenre->FindButton()->click();
    EXPECT_EQ(FForm->DBGridShops->currentIndex().row(), 1);
    // An address, in either width, going on after the current row and wrapping.
    FForm->FindDialogGenre->SetFindText(QStringLiteral("ｷｮｳﾄ"));
    FForm->FindDialogGenre->FindButton()->click();
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("見つかりません"));
    FForm->FindDialogGenre->SetFindText(QStringLiteral("都"));
    FForm->FindDialogGenre->FindButton()->click();
    EXPECT_EQ(FForm->DBGridShops->currentIndex().row(), 2);
    FForm->FindDialogGenre->FindButton()->click();
    EXPECT_EQ(FForm->DBGridShops->currentIndex().row(), 0);

    // A shop of another genre than the one shown: the grid goes to every shop to show it.
    FForm->CheckListBoxGenre->setCurrentRow(0);
    FForm->FindDialogGenre->SetFindText(QStringLiteral("apple"));
    FForm->FindDialogGenre->FindButton()->click();
    EXPECT_TRUE(FForm->ListAllShops->item(0)->isSelected());
    EXPECT_EQ(FForm->DataSourceShops->Text(FForm->DBGridShops->currentIndex().row(), NameColumn),
              QStringLiteral("apple books"));
}

TEST_F(ShopGrid, TheFirstWindowUsesTheScreenAndItsPlaceAndColumnsComeBack) {
    StartWith(DefaultMarketplace());
    const QSize screen = FForm->screen()->availableGeometry().size();
    EXPECT_GE(FForm->width(), screen.width() * 7 / 10);
    EXPECT_GE(FForm->height(), screen.height() * 7 / 10);
    StoreShops();
    // Fitted on the first show: no title is cut, and the last (mark) column does not take the
    // rest: the last text column does (test_grid_many_shops.cpp).
    QHeaderView* header = FForm->DBGridShops->horizontalHeader();
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    EXPECT_FALSE(header->stretchLastSection());
    EXPECT_EQ(FForm->DataSourceShops->headerData(9, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("店舗セキュリティ責任者"));

    FForm->setGeometry(QRect(QPoint(40, 30), QSize(900, 600)));
    FForm->Splitter->setSizes({230, 670});
    header->resizeSection(NameColumn, 211);
    const QRect geometry = FForm->geometry();
    FForm->close();
    FForm.reset();

    FForm = std::make_unique<TFormMain>();
    FForm->show();
    ASSERT_TRUE(WaitUntil([this] { return FForm->GridAttached(); }));
    EXPECT_EQ(FForm->geometry(), geometry);
    EXPECT_EQ(FForm->Splitter->sizes().value(0), 230);
    EXPECT_EQ(FForm->DBGridShops->horizontalHeader()->sectionSize(NameColumn), 211);
}

TEST_F(ShopGrid, TheGridAndTheListsStayUsableDuringACollectionAndShowWhatIsCommitted) {
    // Slow enough for the detail step to outlast a recount of the status bar.
    StartCollectingEveryGenre(3, 30, 150);
    ASSERT_TRUE(FForm->JobThread->HasThread());

    // While the job runs the grid fills with committed shops, at its calm pace.
    int rowsDuringJob = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            rowsDuringJob = FForm->DBGridShops->model()->rowCount();
            return rowsDuringJob > 0 || !FForm->JobThread->HasThread();
        },
        60000));
    ASSERT_TRUE(FForm->JobThread->HasThread()) << "the job ended before the grid showed a shop";
    EXPECT_TRUE(FForm->CheckListBoxGenre->isEnabled());
    EXPECT_TRUE(FForm->ListAllShops->item(0)->isSelected());
    // The user picks a genre and sorts meanwhile.
    FForm->CheckListBoxGenre->setCurrentRow(0);
    const QString genre = FForm->CheckListBoxGenre->item(0)->text();
    ClickHeader(NameColumn);
    EXPECT_EQ(GridColumn(GenreColumn), QStringList(FForm->DBGridShops->model()->rowCount(), genre));

    // Once every shop is listed only details arrive, and the counts follow them too.
    const QList<QStringList> stored = FMarketplace->expectedShopTable(FMarketplace->genreNames());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FForm->TotalCounts().Shops == stored.size() || !FForm->JobThread->HasThread();
        },
        60000));
    const int withoutDetails = FForm->TotalCounts().WithoutDetails;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FForm->TotalCounts().WithoutDetails < withoutDetails ||
                   !FForm->JobThread->HasThread();
        },
        60000));
    EXPECT_TRUE(FForm->JobThread->HasThread()) << "the counts did not follow the detail step";

    ASSERT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 60000));
    const auto ofGenre = std::count_if(stored.begin(), stored.end(),
                                       [&](const QStringList& Row) { return Row[0] == genre; });
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), ofGenre);
    FForm->ListAllShops->setCurrentRow(0);
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), stored.size());
    EXPECT_EQ(FForm->TotalCounts().Shops, stored.size());
}

}  // namespace
