#pragma once

#include <QDate>
#include <QStringList>
#include <cstddef>
#include <functional>

#include "utility/csv_utility.h"

class TDbQuery;

// The rows of the change export: 確認日時,ジャンル,店舗名,URL,項目,変更前,変更後, one a changed
// field (refresh_state.h), in the order they were recorded. 項目 is the main export's caption
// of the column, or 掲載 with あり/なし for a shop that appeared, went or came back; the URL is
// the shop's information address, as in the main export.
QStringList ShopChangeHeader();
inline constexpr std::size_t ShopChangeNameColumn = 2;

// Calls Row with the changes of run RunId, or (RunId 0) those since the start of Since.
// The addresses are built on the marketplace at Root, as in the main export.
void ForEachShopChange(TDbQuery& Query, qint32 RunId, const QDate& Since, const QString& Root,
                       const std::function<void(const TCsvCells& Cells)>& Row);
