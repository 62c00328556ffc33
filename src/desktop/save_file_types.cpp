#include "desktop/save_file_types.h"

namespace {

// Both letter cases: the file system tells "x.csv" from "x.CSV".
const QString CsvAnsi = QStringLiteral("CSV (Shift_JIS) (*.csv *.CSV)");
const QString CsvUtf8 = QStringLiteral("CSV (UTF-8) (*.csv *.CSV)");
// The caption itself ends in its pattern, as users know it; the dialog hides only the last
// parentheses.
const QString Workbook = QStringLiteral("Excel ブック (*.xlsx) (*.xlsx *.XLSX)");
const QString AllFiles = QStringLiteral("すべてのファイル (*)");

}  // namespace

QStringList TSaveFileTypes::Filters() { return {CsvAnsi, CsvUtf8, Workbook, AllFiles}; }

QString TSaveFileTypes::FilterOf(TExportFormat Format) {
    switch (Format) {
        case TExportFormat::CsvAnsi:
            break;
        case TExportFormat::CsvUtf8:
            return CsvUtf8;
        case TExportFormat::Workbook:
            return Workbook;
    }
    return CsvAnsi;
}

TExportFormat TSaveFileTypes::FormatOf(const QString& Filter, const QString& FileName,
                                       TExportFormat CsvFormat) {
    if (Filter == CsvAnsi) return TExportFormat::CsvAnsi;
    if (Filter == CsvUtf8) return TExportFormat::CsvUtf8;
    if (Filter == Workbook) return TExportFormat::Workbook;
    if (FileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return TExportFormat::Workbook;
    return CsvFormat == TExportFormat::Workbook ? TExportFormat::CsvAnsi : CsvFormat;
}

bool TSaveFileTypes::IsTyped(const QString& Filter) {
    return Filter == CsvAnsi || Filter == CsvUtf8 || Filter == Workbook;
}

QString TSaveFileTypes::DefaultSuffix(const QString& Filter) {
    return Filter == Workbook ? QStringLiteral("xlsx") : QStringLiteral("CSV");
}
