// The shop table export: TShopRepository::SaveToFile and its header.

#include <QStringList>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "model/db_query.h"
#include "model/db_utils.h"
#include "model/shop_repository.h"
#include "utility/csv_save_file.h"

namespace {

// The columns after GENRE, SHOP_NAME and the information address, in file order.
const char* const DetailColumns[] = {
    "COMPANY_NAME",          "POSTCODE",        "ADDRESS", "TEL",  "FAX",
    "ADMINISTRATION_PERSON", "SECURITY_PERSON", "EMAIL",   "SPAM", "CHECKED",
};

TCsvCells ShopCells(const TDbQuery& Query) {
    auto text = [&Query](const char* Name) {
        return Query.FieldByName(QString::fromLatin1(Name)).AsString();
    };
    TCsvCells cells;
    cells.reserve(13);
    cells.push_back(text("GENRE"));
    cells.push_back(text("SHOP_NAME"));
    cells.push_back(TShop::GetShopUrl(TShop::GetShopCode(text("URL"))));
    for (const char* column : DetailColumns) cells.push_back(text(column));
    return cells;
}

// A record that did not reach the disk must not end as a successful export.
[[noreturn]] void FailWrite(TCsvSaveFile& Csv, TDbQuery& Query) {
    Csv.Close();
    Query.Close();
    throw EInOutError("ファイルの書き込みに失敗しました。");
}

}  // namespace

QStringList TShopRepository::GetCsvHeader() {
    return {
        QStringLiteral("ジャンル"),
        QStringLiteral("店舗名"),
        QStringLiteral("URL"),
        QStringLiteral("社名"),
        QStringLiteral("郵便番号"),
        QStringLiteral("住所"),
        QStringLiteral("TEL"),
        QStringLiteral("FAX"),
        QStringLiteral("店舗運営責任者"),
        QStringLiteral("店舗セキュリティ責任者"),
        QStringLiteral("店舗連絡先"),
        QStringLiteral("特定電子メール"),
        QStringLiteral("チェックリスト"),
    };
}

void TShopRepository::SaveToFile(TDbQuery& Query, const QString& FileName, int RecordCount) {
    if (RecordCount < 1) throw std::invalid_argument("SaveToFile: RecordCount must be positive");
    // The writer closes the file when it goes out of scope, whichever way the export ends.
    TCsvSaveFile csv(FileName, QStringLiteral("\n"), 0, cqDefault);
    if (!csv.Open(true)) throw EInOutError("ファイルのオープンに失敗しました。");
    if (!csv.Write(GetCsvHeader())) FailWrite(csv, Query);

    // One page per query, each closed before the next, so that the table is never held
    // whole; ROWS counts positions in ID order, so gaps in the numbers cost nothing.
    Query.SetSQL(QStringLiteral("select * from SHOPS order by ID rows :M to :N"));
    constexpr qint64 LastPosition = std::numeric_limits<qint32>::max();
    qint64 first = 1;
    qint64 last = RecordCount;
    while (first <= LastPosition) {
        Query.ParamByName(QStringLiteral("M")).SetAsInteger(static_cast<qint32>(first));
        Query.ParamByName(QStringLiteral("N"))
            .SetAsInteger(static_cast<qint32>(std::min(last, LastPosition)));
        Query.Open();
        if (Query.Eof()) break;
        for (; !Query.Eof(); Query.Next()) {
            if (!csv.Write(ShopCells(Query))) FailWrite(csv, Query);
        }
        Query.Close();
        first = last + 1;
        last += RecordCount;
    }
    Query.Close();
    csv.Close();
}
