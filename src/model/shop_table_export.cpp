// The shop table export: TShopRepository::SaveToFile in each file format, and its header.

#include <QStringList>
#include <functional>
#include <stdexcept>

#include "database/db_query.h"
#include "model/db_utils.h"
#include "model/marketplace_roots.h"
#include "model/shop_repository.h"
#include "model/shop_change_rows.h"
#include "model/shop_table_rows.h"
#include "utility/csv_save_file.h"
#include "utility/xlsx_save_file.h"

namespace {

const char* const OpenFailed = "ファイルのオープンに失敗しました。";
// A row that did not reach the disk must not end as a successful export.
const char* const WriteFailed = "ファイルの書き込みに失敗しました。";

// The workbook's one sheet is named after the program.
const QString SheetName = QStringLiteral("Vantrel");

// The shop name's cell of a row.
constexpr std::size_t ShopNameColumn = 1;

// Calls Row with every row of a table to export.
using TRowSource = std::function<void(const std::function<void(const TCsvCells&)>& Row)>;

// One writer for every table a CSV file gets: the header, the rows, the formula guard and the
// report of what Shift_JIS could not hold (named by the cell in NameColumn).
TExportReport SaveCsv(const QString& FileName, TCodePageId CodePage, const TExportSettings& Settings,
                      const QStringList& Header, std::size_t NameColumn, const TRowSource& Rows) {
    // A writer that goes out of scope unclosed (an error) leaves the earlier file as it was.
    TCsvSaveFile csv(FileName, QStringLiteral("\n"), CodePage, cqDefault);
    csv.SetFormulaGuard(Settings.FormulaGuard);
    if (!csv.Open(true)) throw EInOutError(OpenFailed);
    if (!csv.Write(Header)) throw EInOutError(WriteFailed);
    TExportReport report;
    Rows([&](const TCsvCells& Cells) {
        if (!csv.Write(Cells)) throw EInOutError(WriteFailed);
        for (const int column : csv.LostColumns()) {
            ++report.LostCells;
            if (report.FirstLosses.size() < TExportReport::MaxNamedLosses)
                report.FirstLosses.push_back({Cells[NameColumn], Header[column]});
        }
    });
    // The last rows are still in the writer's buffer: only Close knows they arrived.
    if (!csv.Close()) throw EInOutError(WriteFailed);
    return report;
}

TExportReport SaveWorkbook(const QString& FileName, const QStringList& Header,
                           const TRowSource& Rows) {
    // A workbook that ends by an error is abandoned when the writer goes out of scope, and
    // the file that was there stays.
    TXlsxSaveFile workbook(FileName, SheetName);
    if (!workbook.Open()) throw EInOutError(OpenFailed);
    if (!workbook.WriteHeader(TCsvCells(Header.begin(), Header.end()))) {
        throw EInOutError(WriteFailed);
    }
    Rows([&workbook](const TCsvCells& Cells) {
        if (!workbook.Write(Cells)) throw EInOutError(WriteFailed);
    });
    if (!workbook.Close()) throw EInOutError(WriteFailed);
    return {};
}

TExportReport SaveTable(const QString& FileName, TExportFormat Format,
                        const TExportSettings& Settings, const QStringList& Header,
                        std::size_t NameColumn, const TRowSource& Rows) {
    switch (Format) {
        case TExportFormat::CsvAnsi:
            // Code page 0: the system's ANSI code page, Shift_JIS unless set otherwise.
            return SaveCsv(FileName, 0, Settings, Header, NameColumn, Rows);
        case TExportFormat::CsvUtf8:
            // 65001 writes the byte-order mark, which Excel needs to take the file as UTF-8.
            return SaveCsv(FileName, 65001, Settings, Header, NameColumn, Rows);
        case TExportFormat::Workbook:
            return SaveWorkbook(FileName, Header, Rows);
    }
    return {};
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
    SaveToFile(Query, FileName, TExportFormat::CsvAnsi, RecordCount);
}

TExportReport TShopRepository::SaveToFile(TDbQuery& Query, const QString& FileName,
                                          TExportFormat Format, int RecordCount, qint32 StoredByRun,
                                          const TExportSettings& Settings) {
    if (RecordCount < 1) throw std::invalid_argument("SaveToFile: RecordCount must be positive");
    return SaveTable(FileName, Format, Settings, GetCsvHeader(), ShopNameColumn,
                     [&](const std::function<void(const TCsvCells&)>& Row) {
                         TShopTableRows::ForEach(Query, RecordCount, Row, StoredByRun,
                                                 Settings.Marks, Settings.Root, Settings.WithGone);
                     });
}

TExportReport TShopRepository::SaveChangesToFile(TDbQuery& Query, const QString& FileName,
                                                 TExportFormat Format, qint32 RunId,
                                                 const QDate& Since,
                                                 const TExportSettings& Settings) {
    return SaveTable(FileName, Format, Settings, ShopChangeHeader(), ShopChangeNameColumn,
                     [&](const std::function<void(const TCsvCells&)>& Row) {
                         ForEachShopChange(Query, RunId, Since,
                                           Settings.Root.isEmpty() ? ProcessRoots().Root
                                                                   : Settings.Root,
                                           Row);
                     });
}
