#include "crawler/listed_shops.h"

#include <QSet>
#include <QStringList>

#include "crawler/genre_page_parser.h"
#include "database/db_query.h"
#include "model/shop.h"
#include "model/shop_grid_columns.h"

namespace {

// The stored addresses among the page's, folded to one letter case. One query for the
// whole page; the addresses travel as parameters, never inside the SQL text.
QSet<QString> ExistingUrls(TDbQuery& Query, const TGenrePageParser::TShopDynArray& Shops) {
    QStringList placeholders;
    for (size_t i = 0; i < Shops.size(); ++i) placeholders.append(QStringLiteral(":U%1").arg(i));
    Query.SetSQL(QStringLiteral("select URL from SHOPS where URL in (") +
                 placeholders.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (size_t i = 0; i < Shops.size(); ++i) {
        Query.ParamByName(QStringLiteral("U%1").arg(i)).SetAsString(Shops[i].Url);
    }
    QSet<QString> existing;
    for (Query.Open(); !Query.Eof(); Query.Next()) {
        existing.insert(Query.FieldByName(QStringLiteral("URL")).AsString().toCaseFolded());
    }
    Query.Close();
    return existing;
}

}  // namespace

void AddListedShops(TDbQuery& Query, const QString& Page, const QString& GenreName) {
    const TGenrePageParser::TShopDynArray shops = TGenrePageParser::Parse(Page);
    if (shops.empty()) return;
    // A shop listed twice on one page is stored once, like one listed on two pages.
    QSet<QString> existing = ExistingUrls(Query, shops);

    static const QString Sql =
        QStringLiteral("insert into SHOPS (ID,GENRE,URL,SHOP_NAME,SHOP_URL") +
        TShopGridColumns::ListedInsertColumns() +
        QStringLiteral(") values (next value for GENRE_URL_ID,:GENRE,:URL,:SHOP_NAME,:SHOP_URL") +
        TShopGridColumns::ListedInsertValues() + QLatin1Char(')');
    Query.SetSQL(Sql);
    for (const TGenrePageParser::TShop& shop : shops) {
        const QString folded = shop.Url.toCaseFolded();
        if (existing.contains(folded)) continue;
        existing.insert(folded);
        Query.ParamByName(QStringLiteral("GENRE")).SetAsString(GenreName);
        Query.ParamByName(QStringLiteral("URL")).SetAsString(shop.Url);
        Query.ParamByName(QStringLiteral("SHOP_NAME")).SetAsString(shop.Name);
        Query.ParamByName(QStringLiteral("SHOP_URL")).SetAsString(TShop::ParseShopUrl(shop.Url));
        TShopGridColumns::BindListed(Query, shop.Url, GenreName, shop.Name);
        Query.ExecSQL();
    }
    Query.Close();
}
