#include "desktop/save_file_types.h"

namespace {

struct TFileType {
    QString Caption;
    QString Patterns;
    QString Filter() const { return Caption + QStringLiteral(" (") + Patterns + u')'; }
    // The dialog names the chosen type by its whole filter, or by the caption alone while
    // it hides the patterns.
    bool Is(const QString& Chosen) const { return Chosen == Filter() || Chosen == Caption; }
};

// Both letter cases: the file system tells "x.csv" from "x.CSV".
const TFileType CsvAnsi{QStringLiteral("CSV (Shift_JIS)"), QStringLiteral("*.csv *.CSV")};
const TFileType CsvUtf8{QStringLiteral("CSV (UTF-8)"), QStringLiteral("*.csv *.CSV")};
// The caption itself ends in its pattern, as users know it; the dialog hides only the last
// parentheses.
const TFileType Workbook{QStringLiteral("Excel ブック (*.xlsx)"), QStringLiteral("*.xlsx *.XLSX")};
const TFileType AllFiles{QStringLiteral("すべてのファイル"), QStringLiteral("*")};

}  // namespace

QStringList TSaveFileTypes::Filters() {
    return {CsvAnsi.Filter(), CsvUtf8.Filter(), Workbook.Filter(), AllFiles.Filter()};
}

QString TSaveFileTypes::FilterOf(TExportFormat Format) {
    switch (Format) {
        case TExportFormat::CsvAnsi:
            break;
        case TExportFormat::CsvUtf8:
            return CsvUtf8.Filter();
        case TExportFormat::Workbook:
            return Workbook.Filter();
    }
    return CsvAnsi.Filter();
}

TExportFormat TSaveFileTypes::FormatOf(const QString& Filter, const QString& FileName,
                                       TExportFormat CsvFormat) {
    if (CsvAnsi.Is(Filter)) return TExportFormat::CsvAnsi;
    if (CsvUtf8.Is(Filter)) return TExportFormat::CsvUtf8;
    if (Workbook.Is(Filter)) return TExportFormat::Workbook;
    if (FileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        return TExportFormat::Workbook;
    }
    return CsvFormat == TExportFormat::Workbook ? TExportFormat::CsvAnsi : CsvFormat;
}

bool TSaveFileTypes::IsTyped(const QString& Filter) {
    return CsvAnsi.Is(Filter) || CsvUtf8.Is(Filter) || Workbook.Is(Filter);
}

QString TSaveFileTypes::DefaultSuffix(const QString& Filter) {
    return Workbook.Is(Filter) ? QStringLiteral("xlsx") : QStringLiteral("csv");
}
