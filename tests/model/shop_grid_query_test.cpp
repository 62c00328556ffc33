// The grid's query on the real engine, through its own read-only connection: the last
// update's shops as "new", the toggles together with a genre, and the filter text's forms.
#include "model/shop_grid_query.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "database_fixture.h"
#include "model/collection_state.h"
#include "model/shop_grid_source.h"

namespace {

class ShopGridQuery : public TDatabaseFixture {
  protected:
    void AddShop(int Id, const char* Genre, const char* Checked) {
        Exec(QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,CHECKED) values "
                            "(%1,'u%1','%2','shop %1','%3')")
                 .arg(Id)
                 .arg(QString::fromUtf8(Genre), QString::fromUtf8(Checked)));
    }

    std::vector<qint32> Ids(const TShopGridView& View) {
        std::vector<qint32> ids;
        TDbQuery& query = FGrid.IdsQuery;
        for (TShopGridQuery::OpenIds(query, View); !query.Eof(); query.Next())
            ids.push_back(query.Fields(0).AsInteger());
        query.Close();
        return ids;
    }

    TShopGridSource FGrid;
};

TEST_F(ShopGridQuery, TheLastUpdatesShopsAreNewAndTheTogglesNarrowWithinAGenre) {
    TCollectionRun first = TCollectionState::BeginRun(Query(), TRunKind::Collection, {});
    AddShop(1, "A", "○");
    AddShop(2, "B", "");
    TCollectionState::RecordListedShops(Query(), first);
    TCollectionRun update = TCollectionState::BeginRun(Query(), TRunKind::Update, {});
    AddShop(3, "A", "");
    AddShop(4, "A", "○");
    TCollectionState::RecordListedShops(Query(), update);
    if (Module.WorkTransaction.Active()) Module.WorkTransaction.Commit();
    // The grid's connection sees what the writer has committed.
    FGrid.Open(FileName);

    TShopGridView view;
    view.AllShops = true;
    view.NewShopsRun = update.Id;
    EXPECT_EQ(TShopGridQuery::TotalCounts(FGrid.CountsQuery, view), (TShopGridCounts{4, 2, 2, 4}));
    view.OnlyNew = true;
    EXPECT_EQ(Ids(view), (std::vector<qint32>{3, 4}));
    view.OnlyChecked = true;
    EXPECT_EQ(Ids(view), (std::vector<qint32>{4}));

    TShopGridView genre;
    genre.Genre = QStringLiteral("A");
    genre.NewShopsRun = update.Id;
    genre.SortField = QStringLiteral("SHOP_NAME");
    genre.Descending = true;
    EXPECT_EQ(Ids(genre), (std::vector<qint32>{4, 3, 1}));
    EXPECT_EQ(TShopGridQuery::Counts(FGrid.CountsQuery, genre), (TShopGridCounts{3, 2, 2, 3}));

    // Committed after the grid's transaction began: seen by its next statement.
    AddShop(5, "B", "");
    if (Module.WorkTransaction.Active()) Module.WorkTransaction.Commit();
    EXPECT_EQ(TShopGridQuery::StoredShops(FGrid.CountsQuery), 5);
}

TEST(ShopGridFilterForms, EachWidthOfTheTextIsSearchedForOnce) {
    struct TCase {
        const char* Typed;
        std::vector<const char*> Forms;
    };
    const TCase cases[] = {
        {"abc", {"abc", "ａｂｃ"}},
        {"ＡＢＣ", {"ＡＢＣ", "ABC"}},
        {"ｻﾝﾌﾟﾙ", {"ｻﾝﾌﾟﾙ", "サンプル"}},
        {"サンプル", {"サンプル", "ｻﾝﾌﾟﾙ"}},
        {"　東京 ", {"東京"}},
        {"", {}},
    };
    for (const TCase& c : cases) {
        QStringList expected;
        for (const char* form : c.Forms) expected << QString::fromUtf8(form);
        QStringList forms = TShopGridQuery::FilterForms(QString::fromUtf8(c.Typed));
        std::sort(forms.begin(), forms.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(forms, expected) << c.Typed;
    }
}

}  // namespace
