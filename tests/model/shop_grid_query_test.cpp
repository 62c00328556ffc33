// The grid's query on the real engine, through its own read-only connection: the last
// update's shops as "new", the toggles together with a genre, and the filter text's forms.
#include "model/shop_grid_query.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "database_fixture.h"
#include "model/collection_file.h"
#include "model/collection_state.h"
#include "model/shop_grid_columns.h"
#include "model/shop_grid_source.h"
#include "model/shop_repository.h"

namespace {

class ShopGridQuery : public TDatabaseFixture {
  protected:
    void AddShop(int Id, const char* Genre, const char* Checked) {
        Exec(QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,CHECKED) values "
                            "(%1,'u%1','%2','shop %1','%3')")
                 .arg(Id)
                 .arg(QString::fromUtf8(Genre), QString::fromUtf8(Checked)));
    }

    std::vector<qint32> Ids(const TShopGridView& View) { return Ids(View, FGrid.Keyed); }
    std::vector<qint32> Ids(const TShopGridView& View, bool Keyed) {
        std::vector<qint32> ids;
        TDbQuery& query = FGrid.IdsQuery;
        for (TShopGridQuery::OpenIds(query, View, Keyed); !query.Eof(); query.Next())
            ids.push_back(query.Fields(0).AsInteger());
        query.Close();
        return ids;
    }

    // A shop stored by the collection's own writers; Company null leaves it without details.
    qint32 Store(const char* Name, const char* Company, const char* Address = "") {
        const qint32 id = TShopRepository::AddInfo(
            Query(), QStringLiteral("http://m/%1/").arg(++FStored), QStringLiteral("G"),
            QString::fromUtf8(Name));
        if (Company) {
            TShop shop;
            shop.FID = id;
            shop.SetDetail(QString::fromUtf8(Company), QString(), QString::fromUtf8(Address),
                           QString(), QString(), QString(), QString(), QString(), false);
            TShopRepository::SetDetail(Query(), shop);
        }
        return id;
    }
    int FStored = 0;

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
    EXPECT_EQ(TShopGridQuery::Counts(FGrid.CountsQuery, genre, FGrid.Keyed), (TShopGridCounts{3, 2, 2, 3}));

    // Committed after the grid's transaction began: seen by its next statement.
    AddShop(5, "B", "");
    if (Module.WorkTransaction.Active()) Module.WorkTransaction.Commit();
    EXPECT_EQ(TShopGridQuery::StoredShops(FGrid.CountsQuery), 5);
}

// The kept sort keys order as the engine's own collation of the texts does, in both
// directions; the search texts find what searching every column finds.
TEST_F(ShopGridQuery, TheKeptKeysSortAndTheSearchTextsFilterAsCollatingAndSearchingColumnsDo) {
    const char* const names[] = {"ｻﾝﾌﾟﾙ商店", "apple books", "アオバ書房", "かめや", "Apple Box",
                                 "　あおば", "株式会社サンプル12", "株式会社サンプル3", "10円ショップ",
                                 "２番館", "ＺＥＲＯ", "zero"};
    int index = 0;
    for (const char* name : names) {
        // Every third shop has no details yet; one has details far beyond its search text.
        const char* company = index % 3 == 2 ? nullptr : index % 2 ? "亀屋有限会社" : "abc trading";
        Store(name, company, index == 4 ? "大阪府" : "東京都千代田区");
        ++index;
    }
    TShop huge;
    huge.FID = Store("長い店", nullptr);
    huge.SetDetail(QString(2900, QChar(0x3042)) + QStringLiteral("末尾の社名"), QString(),
                   QString(2400, QChar(0x3044)), QString(2400, QLatin1Char('1')),
                   QString(1400, QLatin1Char('2')), QString(3400, QChar(0x3046)),
                   QString(2900, QChar(0x3048)), QString(), false);
    TShopRepository::SetDetail(Query(), huge);
    if (Module.WorkTransaction.Active()) Module.WorkTransaction.Commit();
    FGrid.Open(FileName);
    ASSERT_TRUE(FGrid.Keyed);

    TShopGridView view;
    view.AllShops = true;
    for (const char* field : {"SHOP_NAME", "COMPANY_NAME", "ADDRESS", "URL", "CHECKED"}) {
        for (bool descending : {false, true}) {
            view.SortField = QLatin1String(field);
            view.Descending = descending;
            const std::vector<qint32> keyed = Ids(view, true);
            EXPECT_EQ(keyed, Ids(view, false)) << field << (descending ? " desc" : "");
            EXPECT_EQ(keyed.size(), std::size(names) + 1);
        }
    }
    view.SortField = QStringLiteral("SHOP_NAME");
    view.Descending = false;
    const std::vector<qint32> byName = Ids(view, true);
    // Blanks before a name are not part of its place; kana of either script sort together.
    EXPECT_EQ(byName[0], 9);   // 10円ショップ
    EXPECT_EQ(byName[1], 10);  // ２番館
    EXPECT_EQ(byName[2], 2);   // apple books

    view.SortField.clear();
    for (const char* typed : {"abc", "ＡＢＣ", "ｻﾝﾌﾟﾙ", "サンプル", "大阪", "apple", "ZERO",
                              "末尾の社名", "亀屋", "m/1/", "存在しない"}) {
        view.FilterText = QString::fromUtf8(typed);
        const std::vector<qint32> keyed = Ids(view, true);
        EXPECT_EQ(keyed, Ids(view, false)) << typed;
        EXPECT_EQ(TShopGridQuery::Counts(FGrid.CountsQuery, view, true).Shops,
                  static_cast<int>(keyed.size()))
            << typed;
    }
    view.FilterText = QStringLiteral("末尾の社名");
    EXPECT_EQ(Ids(view, true), (std::vector<qint32>{huge.FID}));

    // Texts the filter line takes whose derived forms are longer than the typed text: the
    // query still runs, both ways, and finds nothing here.
    for (const QString& typed : {QString(101, QChar(0x30AC)), QString(51, QChar(0x337F)),
                                 QString(200, QChar(0xFDFA))}) {
        view.FilterText = typed;
        for (bool keyed : {true, false}) {
            std::vector<qint32> found{-1};
            EXPECT_NO_THROW(found = Ids(view, keyed)) << typed.size() << " keyed " << keyed;
            EXPECT_TRUE(found.empty());
        }
        EXPECT_NO_THROW(TShopGridQuery::Counts(FGrid.CountsQuery, view, true));
        EXPECT_NO_THROW(TShopGridQuery::MatchingIds(FGrid.IdsQuery, view, typed, true));
    }
}

// The shops without details as the kept keys find them (a shop with any key has details)
// and as the detail columns do, with details that are only blanks: half-width ones count as
// empty, full-width ones do not, though neither has a sort key.
TEST_F(ShopGridQuery, TheKeysFindTheShopsWithoutDetailsAsTheirColumnsDo) {
    const qint32 unread = Store("未読の店", nullptr);
    Store("詳細のある店", "株式会社サンプル");
    const qint32 blanks = Store("空白の店", "   ");
    Store("全角空白の店", "　");
    const qint32 empty = Store("空の店", "");
    if (Module.WorkTransaction.Active()) Module.WorkTransaction.Commit();
    FGrid.Open(FileName);
    ASSERT_TRUE(FGrid.Keyed);

    TShopGridView view;
    view.AllShops = true;
    view.OnlyWithoutDetails = true;
    EXPECT_EQ(Ids(view, true), (std::vector<qint32>{unread, blanks, empty}));
    EXPECT_EQ(Ids(view, false), Ids(view, true));
    view.OnlyWithoutDetails = false;
    EXPECT_EQ(TShopGridQuery::Counts(FGrid.CountsQuery, view, true).WithoutDetails, 3);
    EXPECT_EQ(TShopGridQuery::TotalCounts(FGrid.CountsQuery, view).WithoutDetails, 3);
}

// A collection of the first format gets the grid's columns, filled for the shops it holds,
// when it is opened for collecting; until then the grid reads it the old way.
TEST(ShopGridColumnsUpgrade, AnOlderCollectionIsKeyedWhenOpenedForCollecting) {
    QTemporaryDir dir;
    const QString file = dir.filePath("older.vcol");
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        for (const char* name : {"かめや", "アオバ書房", "apple books"})
            TShopRepository::AddInfo(data.WorkQuery, QStringLiteral("http://m/%1/").arg(name),
                                     QStringLiteral("G"), QString::fromUtf8(name));
        data.WorkTransaction.Commit();
        QStringList drops;
        for (const QString& definition : TShopGridColumns::Definitions())
            drops << QStringLiteral("drop ") + definition.section(QLatin1Char(' '), 0, 0);
        ExecOn(data, QStringLiteral("alter table SHOPS ") + drops.join(QStringLiteral(", ")));
        ExecOn(data, QStringLiteral("update VANTREL_COLLECTION set FORMAT_VERSION = 1"));
    }
    TShopGridView view;
    view.AllShops = true;
    view.SortField = QStringLiteral("SHOP_NAME");
    view.FilterText = QStringLiteral("ｱｵﾊﾞ");
    auto ids = [&](TShopGridSource& Grid) {
        std::vector<qint32> result;
        for (TShopGridQuery::OpenIds(Grid.IdsQuery, view, Grid.Keyed); !Grid.IdsQuery.Eof();
             Grid.IdsQuery.Next())
            result.push_back(Grid.IdsQuery.Fields(0).AsInteger());
        Grid.IdsQuery.Close();
        return result;
    };
    {
        TShopGridSource older;
        older.Open(file);
        EXPECT_FALSE(older.Keyed);
        EXPECT_EQ(ids(older), (std::vector<qint32>{2}));
    }
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        EXPECT_EQ(TCollectionState::StoredFormatVersion(data.WorkQuery),
                  TCollectionState::FormatVersion);
    }
    TShopGridSource upgraded;
    upgraded.Open(file);
    EXPECT_TRUE(upgraded.Keyed);
    EXPECT_EQ(ids(upgraded), (std::vector<qint32>{2}));
    view.FilterText.clear();
    EXPECT_EQ(ids(upgraded), (std::vector<qint32>{3, 2, 1}));
}

// Every shop's grid columns as stored, in the order of the shops' numbers.
std::vector<QStringList> GridColumnsOf(TShopDatabase& Data) {
    QStringList columns;
    for (const QString& field : TShopGridColumns::KeyedFields())
        columns << TShopGridColumns::SortColumn(field);
    columns << QStringLiteral("SEARCH_LISTED") << QStringLiteral("SEARCH_DETAILS");
    TDBUtils::EnsureTransaction(Data.WorkTransaction);
    TDbQuery& query = Data.WorkQuery;
    query.SetSQL(QStringLiteral("select ID,%1 from SHOPS order by ID").arg(columns.join(',')));
    std::vector<QStringList> rows;
    for (query.Open(); !query.Eof(); query.Next()) {
        QStringList row;
        for (int field = 0; field <= columns.size(); ++field)
            row << (query.Fields(field).IsNull() ? QStringLiteral("<null>")
                                                 : query.Fields(field).AsVariant().toString());
        rows.push_back(row);
    }
    query.Close();
    Data.WorkTransaction.Commit();
    return rows;
}

// An older collection of more shops than one statement writes (the last statement part
// full), some with details and one with details too long for the search text: the upgrade
// writes what the writers wrote, counts the shops as it goes, and a caller that stops it
// gets the file as it was, upgraded by the next open.
TEST(ShopGridColumnsUpgrade, TheUpgradeWritesWhatTheWritersWroteCountingAndStoppingWhenAsked) {
    QTemporaryDir dir;
    const QString file = dir.filePath("blocks.vcol");
    const int shops = TShopGridColumns::FillBlockShops * 2 + 7;
    std::vector<QStringList> written;
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        for (int number = 1; number <= shops; ++number) {
            TShop shop;
            shop.FID = TShopRepository::AddInfo(
                data.WorkQuery, QStringLiteral("http://m/s%1/").arg(number),
                QStringLiteral("ジャンル%1").arg(number % 3), QStringLiteral("ｼｮｯﾌﾟ %1").arg(number));
            if (number % 2 == 0) continue;
            const QString address = number == 5 ? QString(2400, QChar(u'丁'))
                                                : QStringLiteral("大阪府　%1").arg(number);
            shop.SetDetail(QStringLiteral("株式会社サンプル%1").arg(number), QStringLiteral("123-4567"),
                           address, QString(), QString(), QStringLiteral("山田"), QString(),
                           QString(), false);
            TShopRepository::SetDetail(data.WorkQuery, shop);
        }
        data.WorkTransaction.Commit();
        written = GridColumnsOf(data);
        ExecOn(data, QStringLiteral("update VANTREL_COLLECTION set FORMAT_VERSION = 1"));
    }
    ASSERT_EQ(static_cast<int>(written.size()), shops);

    std::vector<std::pair<long long, long long>> steps;
    TWorkProgress progress;
    progress.Step = [&](long long Done, long long Total) { steps.emplace_back(Done, Total); };
    progress.Cancelled = [&] { return steps.size() > 1; };
    {
        TShopDatabase data;
        EXPECT_THROW(OpenCollectionFile(data, file, progress), ECollectionOpenCancelled);
    }
    EXPECT_EQ(steps.size(), 2u);
    {
        TShopDatabase data;
        OpenCollectionCopy(data, ProbeCollectionFile(file, TProbeCheck::ForReading), file);
        EXPECT_EQ(TCollectionState::StoredFormatVersion(data.WorkQuery), 1);
        EXPECT_EQ(GridColumnsOf(data), written);
    }

    steps.clear();
    progress.Cancelled = nullptr;
    TShopDatabase data;
    OpenCollectionFile(data, file, progress);
    EXPECT_EQ(TCollectionState::StoredFormatVersion(data.WorkQuery),
              TCollectionState::FormatVersion);
    EXPECT_EQ(GridColumnsOf(data), written);
    const std::vector<std::pair<long long, long long>> expected = {
        {0, shops},
        {TShopGridColumns::FillBlockShops, shops},
        {TShopGridColumns::FillBlockShops * 2, shops},
        {shops, shops}};
    EXPECT_EQ(steps, expected);
}

// Long Japanese addresses that differ only at their thirtieth character, stored against
// their order: the kept keys order them as the engine's collation does. A collection whose
// keys were made in the earlier, shorter form gets them anew when opened for collecting.
TEST(ShopGridColumnsKeys, AddressesThatDifferLateSortByTheirLastCharacter) {
    QTemporaryDir dir;
    const QString file = dir.filePath("addresses.vcol");
    const QString common = QStringLiteral("東京都千代田区丸の内一丁目二番三号見本ビルディング四十五号");
    ASSERT_EQ(common.size(), 29);
    std::vector<qint32> stored;
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        for (const char16_t* last : {u"甲", u"乙", u"丙"}) {
            TShop shop;
            shop.FID = TShopRepository::AddInfo(data.WorkQuery,
                                                QStringLiteral("http://m/%1/").arg(stored.size()),
                                                QStringLiteral("G"), QStringLiteral("店"));
            shop.SetDetail(QStringLiteral("社"), QString(), common + QString::fromUtf16(last) + "階",
                           QString(), QString(), QString(), QString(), QString(), false);
            TShopRepository::SetDetail(data.WorkQuery, shop);
            stored.push_back(shop.FID);
        }
        data.WorkTransaction.Commit();
    }
    TShopGridView view;
    view.AllShops = true;
    view.SortField = QStringLiteral("ADDRESS");
    auto ids = [&](bool Keyed) {
        TShopGridSource grid;
        grid.Open(file);
        EXPECT_TRUE(grid.Keyed);
        std::vector<qint32> result;
        for (TShopGridQuery::OpenIds(grid.IdsQuery, view, Keyed); !grid.IdsQuery.Eof();
             grid.IdsQuery.Next())
            result.push_back(grid.IdsQuery.Fields(0).AsInteger());
        grid.IdsQuery.Close();
        return result;
    };
    const std::vector<qint32> collated{stored[2], stored[1], stored[0]};  // 丙 乙 甲
    EXPECT_EQ(ids(false), collated);
    EXPECT_EQ(ids(true), collated);

    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
        ExecOn(data, QStringLiteral("update SHOPS set SORT_ADDRESS = cast('same' as varchar(4) "
                                    "character set OCTETS)"));
        ExecOn(data, QStringLiteral("update VANTREL_COLLECTION set FORMAT_VERSION = 2"));
    }
    EXPECT_EQ(ids(true), stored) << "keys alike: the storage order";
    {
        TShopDatabase data;
        OpenCollectionFile(data, file);
    }
    EXPECT_EQ(ids(true), collated);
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
