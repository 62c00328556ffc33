/*
 * Turns recorded shop changes into the cells of the change export. ForEachShopChange reads the
 * changes, builds each shop's address, passes the column through Caption and both values through
 * Value, and hands the caller seven cells in the order of ShopChangeHeader.
 */
#include "model/shop_change_rows.h"

#include "model/marketplace_roots.h"
#include "model/refresh_state.h"
#include "model/shop.h"
#include "model/shop_detail_columns.h"

namespace {

QString Caption(const QString& Column) {
    if (Column == QLatin1String(ListedColumn)) return QStringLiteral("掲載");
    if (Column == QLatin1String("SHOP_NAME")) return QStringLiteral("店舗名");
    if (Column == QLatin1String("SPAM")) return QStringLiteral("特定電子メール");
    for (const TShopDetailColumn& column : ShopDetailColumns)
        if (Column == QLatin1String(column.Name)) return QString::fromUtf16(column.Caption);
    // A column without a caption appears under its own name, so its change still gets a row.
    return Column;
}

// Only the listed mark is translated: "1" gives あり, and anything else, an empty text included,
// gives なし.
QString Value(const QString& Column, const QString& Stored) {
    if (Column != QLatin1String(ListedColumn)) return Stored;
    return Stored == QLatin1String("1") ? QStringLiteral("あり") : QStringLiteral("なし");
}

}  // namespace

QStringList ShopChangeHeader() {
    return {QStringLiteral("確認日時"), QStringLiteral("ジャンル"), QStringLiteral("店舗名"),
            QStringLiteral("URL"),      QStringLiteral("項目"),     QStringLiteral("変更前"),
            QStringLiteral("変更後")};
}

void ForEachShopChange(TDbQuery& Query, qint32 RunId, const QDate& Since, const QString& Root,
                       const std::function<void(const TCsvCells& Cells)>& Row) {
    // A collection of an earlier format read where it is has no changes to give.
    if (!TRefreshState::Present(Query)) return;
    for (const TShopChange& change : TRefreshState::Changes(Query, RunId, Since)) {
        // An empty address stays empty instead of becoming an information address without a shop
        // code.
        const QString url =
            change.Url.isEmpty() ? QString() : TShop::GetShopUrl(Root, TShop::GetShopCode(change.Url));
        Row({change.ReadAt, change.Genre, change.ShopName, url, Caption(change.Column),
             Value(change.Column, change.OldValue), Value(change.Column, change.NewValue)});
    }
}
