// The shop table export: TShopRepository::SaveToFile and its header.

#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/database_error.h"
#include "model/db_query.h"
#include "model/db_utils.h"
#include "model/shop_repository.h"
#include "utility/csv_save_file.h"

namespace {

// The columns a shop line is made of, in file order; URL stands for the information
// address derived from it.
const char* const CsvColumns[] = {
    "GENRE",   "SHOP_NAME", "URL",     "COMPANY_NAME",          "POSTCODE",
    "ADDRESS", "TEL",       "FAX",     "ADMINISTRATION_PERSON", "SECURITY_PERSON",
    "EMAIL",   "SPAM",      "CHECKED",
};
constexpr int UrlCell = 2;

// The positions of the columns in an open result, found once per page rather than by
// name for every cell of every row.
class TShopColumns {
public:
    explicit TShopColumns(const TDbQuery& Query) : FNames(Query.FieldNames()) {
        for (const char* column : CsvColumns) FCells.push_back(Position(column));
        FId = Position("ID");
    }

    TCsvCells Cells(const TDbQuery& Query) const {
        TCsvCells cells;
        cells.reserve(FCells.size());
        for (int position : FCells) cells.push_back(Query.Fields(position).AsString());
        cells[UrlCell] = TShop::GetShopUrl(TShop::GetShopCode(cells[UrlCell]));
        return cells;
    }

    qint32 Id(const TDbQuery& Query) const { return Query.Fields(FId).AsInteger(); }

private:
    int Position(const char* Name) const {
        const QString name = QString::fromLatin1(Name);
        for (qsizetype i = 0; i < FNames.size(); ++i) {
            if (FNames[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        }
        throw EDatabaseError("Field " + std::string(Name) + " not found");
    }

    QStringList FNames;
    std::vector<int> FCells;
    int FId = 0;
};

// Opens the page of up to RecordCount shops that follows shop number AfterId, or the
// first page.
void OpenPage(TDbQuery& Query, std::optional<qint32> AfterId, int RecordCount) {
    if (AfterId) {
        Query.SetSQL(QStringLiteral("select * from SHOPS where ID > :ID order by ID rows :N"));
        Query.ParamByName(QStringLiteral("ID")).SetAsInteger(*AfterId);
    } else {
        Query.SetSQL(QStringLiteral("select * from SHOPS order by ID rows :N"));
    }
    Query.ParamByName(QStringLiteral("N")).SetAsInteger(RecordCount);
    Query.Open();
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
    // whole. A page starts after the last number of the page before rather than at a row
    // position: the engine reaches a position only by stepping over every row before it,
    // which would make a large table take time in the square of its size. Gaps in the
    // numbers cannot shorten a page either way.
    std::optional<qint32> lastId;
    for (OpenPage(Query, lastId, RecordCount); !Query.Eof(); OpenPage(Query, lastId, RecordCount)) {
        const TShopColumns columns(Query);
        for (; !Query.Eof(); Query.Next()) {
            if (!csv.Write(columns.Cells(Query))) FailWrite(csv, Query);
            lastId = columns.Id(Query);
        }
        Query.Close();
    }
    Query.Close();
    if (!csv.Flush()) FailWrite(csv, Query);
    csv.Close();
}
