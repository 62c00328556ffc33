// A viewer's own check-list marks on the real engine: the grid's query and the export rows
// read them in place of the stored column, for the attachment that filled them only, with
// the codes compared exactly.
#include "model/viewer_check_list.h"

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "model/shop_grid_query.h"
#include "model/shop_grid_source.h"
#include "model/shop_table_rows.h"

namespace {

class ViewerCheckList : public TDatabaseFixture {
  protected:
    void SetUp() override {
        TDatabaseFixture::SetUp();
        TViewerCheckList::EnsureTable(Module.WorkTransaction, Query());
        // A collector opens the collection again and again: the table is made once.
        TViewerCheckList::EnsureTable(Module.WorkTransaction, Query());
    }

    void AddShop(int Id, const char* Code, const char* Checked) {
        Exec(QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL,CHECKED) values "
                            "(%1,'u%1','A','shop %1','%2','%3')")
                 .arg(Id)
                 .arg(QString::fromUtf8(Code), QString::fromUtf8(Checked)));
    }

    static std::vector<qint32> Ids(TShopGridSource& Grid, const TShopGridView& View) {
        std::vector<qint32> ids;
        TDbQuery& query = Grid.IdsQuery;
        for (TShopGridQuery::OpenIds(query, View, Grid.Keyed); !query.Eof(); query.Next())
            ids.push_back(query.Fields(0).AsInteger());
        query.Close();
        return ids;
    }

    TShopGridSource FGrid;
};

TEST_F(ViewerCheckList, TheGridAndTheExportReadTheAttachmentsOwnMarks) {
    // The collector marked alpha; this viewer's list names beta, and gamma only with a
    // trailing blank, which is another code.
    AddShop(1, "alpha", "○");
    AddShop(2, "beta", "");
    AddShop(3, "gamma", "");
    if (Module.WorkTransaction.Active()) Module.WorkTransaction.Commit();
    FGrid.Open(FileName);
    TViewerCheckList::Fill(FGrid.CountsQuery, {QStringLiteral("beta"), QStringLiteral("gamma "),
                                               QString(), QString(101, QLatin1Char('x'))});

    TShopGridView own;
    own.AllShops = true;
    own.Marks = TCheckMarks::ViewersOwn;
    EXPECT_EQ(TShopGridQuery::TotalCounts(FGrid.CountsQuery, own).Checked, 1);
    TShopGridView checked = own;
    checked.OnlyChecked = true;
    EXPECT_EQ(Ids(FGrid, checked), std::vector<qint32>{2});
    TShopGridView found = own;
    found.FilterText = QStringLiteral("○");
    EXPECT_EQ(Ids(FGrid, found), std::vector<qint32>{2});
    TShopGridView sorted = own;
    sorted.SortField = QStringLiteral("CHECKED");
    sorted.Descending = true;
    EXPECT_EQ(Ids(FGrid, sorted), (std::vector<qint32>{2, 3, 1}));
    TDbQuery& rows = FGrid.RowsQuery;
    QStringList marks;
    TShopGridQuery::OpenRows(rows, {1, 2, 3}, TCheckMarks::ViewersOwn);
    for (; !rows.Eof(); rows.Next())
        marks << rows.Fields(0).AsString() + '=' + rows.FieldByName("CHECKED").AsString();
    rows.Close();
    marks.sort();
    EXPECT_EQ(marks, QStringList({"1=", "2=○", "3="}));

    QStringList exported;
    TShopTableRows::ForEach(
        FGrid.CountsQuery, 2, [&](const TCsvCells& Cells) { exported << Cells[12]; }, 0,
        TCheckMarks::ViewersOwn);
    EXPECT_EQ(exported, QStringList({"", "○", ""}));

    // The stored marks are still there for those who read them.
    checked.Marks = TCheckMarks::Stored;
    EXPECT_EQ(Ids(FGrid, checked), std::vector<qint32>{1});
    // Another attachment sees none of this one's list.
    TShopGridSource other;
    other.Open(FileName);
    EXPECT_EQ(TShopGridQuery::TotalCounts(other.CountsQuery, own).Checked, 0);
}

}  // namespace
