// The grid over many shops: column widths fitted to a sample of the shops once their details
// have arrived (narrow mark columns, the last text column taking the room left, 表示 →
// 列幅を自動調整), and Ctrl+A, Ctrl+C and Ctrl+End reaching every shop, not only those read.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "desktop/form_main.h"
#include "desktop/grid_column_fit.h"
#include "desktop/shop_table_model.h"
#include "desktop_test_support.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_grid_columns.h"

// The toolkit's own entry for a key press that may be a shortcut: it goes through the
// window's shortcut map as a key from the keyboard does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* Receiver, ulong Timestamp, int Key,
                                               Qt::KeyboardModifiers Modifiers, const QString& Text,
                                               bool AutoRepeat, ushort Count);

namespace {

void PressKey(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers,
              const QString& Text = QString()) {
    if (qt_sendShortcutOverrideEvent(Target, 0, Key, Modifiers, Text, false, 1)) return;
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers, Text);
    QApplication::sendEvent(Target, &press);
}

constexpr int CompanyColumn = 3, AddressColumn = 5, SpamColumn = 11, CheckedColumn = 12;
const QString LongCompany = QStringLiteral("株式会社サンプル商事ホールディングス");
const QString LongAddress = QStringLiteral("東京都千代田区丸の内一丁目二番三号サンプルビル");

class GridManyShops : public TFormMainFixture {
  protected:
    void SetUp() override {
        TFormMainFixture::SetUp();
        // A first window: no widths of an earlier test.
        QFile::remove(WindowStateFileName());
        StartWith(DefaultMarketplace());
    }

    // Shops as the listing leaves them: names, no company details yet.
    void StoreListedShops(int Count) {
        TDbQuery& query = ShopDatabase->WorkQuery;
        TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
        query.SetSQL(QStringLiteral(
            "insert into GENRE_URLS (ID,GENRE,URL) values (1,'食品','http://g/1/')"));
        query.ExecSQL();
        query.SetSQL(QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL) values "
                                    "(:ID,:URL,'食品',:NAME,:CODE)"));
        for (int id = 1; id <= Count; ++id) {
            query.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            query.ParamByName(QStringLiteral("URL"))
                .SetAsString(QStringLiteral("http://127.0.0.1:1/shop%1/").arg(id));
            query.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("店%1").arg(id));
            query.ParamByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("shop%1").arg(id));
            query.ExecSQL();
        }
        TDbQuery writer(&ShopDatabase->Connection, &ShopDatabase->WorkTransaction);
        TShopGridColumns::FillMissing(query, writer);
        ShopDatabase->WorkTransaction.Commit();
        // Shown as after a job: every shop.
        FForm->RefreshGenreList();
        FForm->ListAllShops->setCurrentRow(0);
    }

    // The detail step's result for every shop.
    void StoreDetails() {
        TDbQuery& query = ShopDatabase->WorkQuery;
        TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
        query.SetSQL(QStringLiteral("update SHOPS set COMPANY_NAME=:COMPANY, ADDRESS=:ADDRESS, "
                                    "TEL='03-0000-0000'"));
        query.ParamByName(QStringLiteral("COMPANY")).SetAsString(LongCompany);
        query.ParamByName(QStringLiteral("ADDRESS")).SetAsString(LongAddress);
        query.ExecSQL();
        ShopDatabase->WorkTransaction.Commit();
    }

    int Width(int Column) const { return FForm->DBGridShops->columnWidth(Column); }
    int TextWidth(const QString& Text) const {
        return FForm->DBGridShops->fontMetrics().horizontalAdvance(Text);
    }
};

}  // namespace

TEST_F(GridManyShops, ColumnsAreFittedAgainOnceTheDetailsHaveArrived) {
    // A first start: no title is cut even before there is a shop.
    const QHeaderView* header = FForm->DBGridShops->horizontalHeader();
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column)
        EXPECT_GE(Width(column), header->sectionSizeHint(column)) << column;

    StoreListedShops(30);
    ASSERT_GT(FForm->DataSourceShops->rowCount(), 0);
    ASSERT_LT(Width(CompanyColumn), TextWidth(LongCompany));

    StoreDetails();
    FForm->ShowShops();
    EXPECT_GE(Width(CompanyColumn), TextWidth(LongCompany));
    EXPECT_GE(Width(AddressColumn), TextWidth(LongAddress));
    // No title is cut; the mark columns are as wide as their titles.
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column)
        EXPECT_GE(Width(column), header->sectionSizeHint(column)) << column;
    for (int column : {SpamColumn, CheckedColumn})
        EXPECT_EQ(Width(column), header->sectionSizeHint(column)) << column;
}

TEST_F(GridManyShops, TheLastTextColumnTakesTheRoomAndTheMenuFitsTheColumnsAgain) {
    StoreListedShops(30);
    StoreDetails();
    FForm->ShowShops();
    const int checked = Width(CheckedColumn);
    // A window wider than every fitted column together, as a maximised one on a large screen.
    FForm->resize(2600, 700);
    QTableView* grid = FForm->DBGridShops;
    ASSERT_TRUE(WaitUntil([&] { return grid->viewport()->width() > 2200; }));
    QCoreApplication::processEvents();
    const QHeaderView* header = grid->horizontalHeader();
    // Filled to the right edge by the e-mail column, not by the check list's ○.
    EXPECT_EQ(header->sectionViewportPosition(CheckedColumn) + Width(CheckedColumn),
              grid->viewport()->width());
    EXPECT_EQ(Width(CheckedColumn), checked);
    EXPECT_GT(Width(TGridColumnFit::StretchColumn()), TGridColumnFit::MaxWidth);

    // Widths the user dragged stay until 表示 → 列幅を自動調整.
    grid->setColumnWidth(CompanyColumn, 60);
    FForm->ShowShops();
    EXPECT_EQ(Width(CompanyColumn), 60);
    FForm->ActionFitColumns->trigger();
    EXPECT_GE(Width(CompanyColumn), TextWidth(LongCompany));
}

TEST_F(GridManyShops, SelectAllCopiesEveryShopAndCtrlEndGoesToTheLast) {
    StoreListedShops(700);
    QTableView* grid = FForm->DBGridShops;
    // The grid reads the shop numbers a screenful at a time.
    ASSERT_LT(FForm->DataSourceShops->rowCount(), 700);
    FForm->activateWindow();
    ASSERT_TRUE(WaitUntil([this] { return FForm->isActiveWindow(); }));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    ASSERT_TRUE(WaitUntil([grid] { return grid->hasFocus(); }));

    PressKey(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), 699);
    EXPECT_EQ(FForm->DataSourceShops->ShopId(grid->currentIndex().row()), 700);

    PressKey(grid, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::clipboard()->clear();
    PressKey(grid, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    const QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 701);  // the header and every shop
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("http://127.0.0.1:1/shop1/\t")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("http://127.0.0.1:1/shop700/\t")));
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("700 件のショップをコピーしました。"));
}
