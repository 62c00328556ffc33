#include "crawler/listed_shops.h"

#include <QSet>
#include <QStringList>
#include <vector>

#include "crawler/genre_page_parser.h"
#include "database/database_error.h"
#include "database/db_query.h"
#include "model/shop.h"
#include "model/shop_detail_fit.h"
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

// What SHOPS.URL and SHOPS.SHOP_NAME hold: UNICODE_FSS columns declared with 100 and 1,000
// characters, which the engine limits by their bytes only.
constexpr qsizetype UrlMaxBytes = 3 * 100;
constexpr qsizetype ShopNameMaxBytes = 3 * 1000;

// The page's shops as the columns can hold them: names cut, addresses too long left out.
TGenrePageParser::TShopDynArray FitToColumns(TGenrePageParser::TShopDynArray Shops,
                                             TListedShopsReport& Report) {
    TGenrePageParser::TShopDynArray fitted;
    fitted.reserve(Shops.size());
    for (TGenrePageParser::TShop& shop : Shops) {
        if (CutToUtf8Bytes(shop.Url, UrlMaxBytes).size() != shop.Url.size()) {
            Report.UrlsLeftOut.append(shop.Url);
            continue;
        }
        const QString name = CutToUtf8Bytes(shop.Name, ShopNameMaxBytes);
        if (name.size() != shop.Name.size()) {
            Report.NamesCut.append(shop.Url);
            shop.Name = name;
        }
        fitted.push_back(std::move(shop));
    }
    return fitted;
}

// A page's new shops go in this many to a statement: on a server every statement is a round
// trip, and a page lists up to fifty shops.
constexpr int ShopsPerStatement = 50;

QString InsertShopSql() {
    return QStringLiteral("insert into SHOPS (ID,GENRE,URL,SHOP_NAME,SHOP_URL") +
           TShopGridColumns::ListedInsertColumns() +
           QStringLiteral(") values (next value for GENRE_URL_ID,:GENRE,:URL,:SHOP_NAME,:SHOP_URL") +
           TShopGridColumns::ListedInsertValues() + QLatin1Char(')');
}

// Up to ShopsPerStatement shops under one genre in one statement; the block's variables
// carry the texts, typed as the columns are. One text for any number of shops, so that it is
// prepared once: a slot without an address stores nothing.
QString InsertShopsSql() {
    QString inputs = QStringLiteral("GENRE varchar(100) = :GENRE");
    QString body;
    for (int i = 0; i < ShopsPerStatement; ++i) {
        const QString n = QString::number(i);
        inputs += QStringLiteral(", U%1 varchar(100) = :U%1, N%1 varchar(1000) = :N%1, "
                                 "S%1 varchar(100) = :S%1, ")
                      .arg(n) +
                  TShopGridColumns::ListedBlockInputs(n).join(QStringLiteral(", "));
        body += QStringLiteral(
                    "if (U%1 is not null) then insert into SHOPS (ID,GENRE,URL,SHOP_NAME,"
                    "SHOP_URL%2) values (next value for GENRE_URL_ID,:GENRE,:U%1,:N%1,:S%1%3); ")
                    .arg(n, TShopGridColumns::ListedInsertColumns(),
                         TShopGridColumns::ListedBlockValues(n));
    }
    return QStringLiteral("execute block (") + inputs + QStringLiteral(") as begin ") + body +
           QStringLiteral("end");
}

// One shop at a time: a group the engine refused goes in this way, so that the shops before
// the one it cannot take are stored and that one fails with the engine's own message.
void InsertOneByOne(TDbQuery& Query, const std::vector<const TGenrePageParser::TShop*>& Shops,
                    const QString& GenreName, const QString& Root) {
    Query.SetSQL(InsertShopSql());
    for (const TGenrePageParser::TShop* shop : Shops) {
        Query.ParamByName(QStringLiteral("GENRE")).SetAsString(GenreName);
        Query.ParamByName(QStringLiteral("URL")).SetAsString(shop->Url);
        Query.ParamByName(QStringLiteral("SHOP_NAME")).SetAsString(shop->Name);
        Query.ParamByName(QStringLiteral("SHOP_URL")).SetAsString(TShop::ParseShopUrl(Root, shop->Url));
        TShopGridColumns::BindListed(Query, shop->Url, GenreName, shop->Name);
        Query.ExecSQL();
    }
}

void InsertGroup(TDbQuery& Query, const std::vector<const TGenrePageParser::TShop*>& Shops,
                 const QString& GenreName, const QString& Root) {
    if (Shops.size() == 1) return InsertOneByOne(Query, Shops, GenreName, Root);
    static const QString Sql = InsertShopsSql();
    Query.SetSQL(Sql);
    Query.ParamByName(QStringLiteral("GENRE")).SetAsString(GenreName);
    for (size_t i = 0; i < static_cast<size_t>(ShopsPerStatement); ++i) {
        const QString number = QString::number(i);
        TDbParam& url = Query.ParamByName(u'U' + number);
        TDbParam& name = Query.ParamByName(u'N' + number);
        TDbParam& code = Query.ParamByName(u'S' + number);
        if (i >= Shops.size()) {
            url.Clear();
            name.Clear();
            code.Clear();
            TShopGridColumns::ClearListed(Query, number);
            continue;
        }
        url.SetAsString(Shops[i]->Url);
        name.SetAsString(Shops[i]->Name);
        code.SetAsString(TShop::ParseShopUrl(Root, Shops[i]->Url));
        TShopGridColumns::BindListed(Query, Shops[i]->Url, GenreName, Shops[i]->Name, number);
    }
    try {
        Query.ExecSQL();
    } catch (const EStorageError&) {
        throw;
    } catch (const EDatabaseError&) {
        // The block is one statement: nothing of it was stored.
        InsertOneByOne(Query, Shops, GenreName, Root);
    }
}

}  // namespace

TListedShopsReport AddListedShops(TDbQuery& Query, const QString& Page, const QString& GenreName,
                                  const TMarketplaceRoots& Roots) {
    TListedShopsReport report;
    const TGenrePageParser::TShopDynArray shops =
        FitToColumns(TGenrePageParser::Parse(Page, Roots), report);
    if (shops.empty()) return report;
    // A shop listed twice on one page is stored once, like one listed on two pages.
    QSet<QString> existing = ExistingUrls(Query, shops);
    std::vector<const TGenrePageParser::TShop*> group;
    for (const TGenrePageParser::TShop& shop : shops) {
        report.Listed.append(shop.Url);
        const QString folded = shop.Url.toCaseFolded();
        if (existing.contains(folded)) continue;
        existing.insert(folded);
        group.push_back(&shop);
        if (static_cast<int>(group.size()) == ShopsPerStatement) {
            InsertGroup(Query, group, GenreName, Roots.Root);
            group.clear();
        }
    }
    if (!group.empty()) InsertGroup(Query, group, GenreName, Roots.Root);
    Query.Close();
    return report;
}
