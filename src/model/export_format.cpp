/*
 * Maps the two CSV encoding names to export formats and back; the name given for a CSV format is
 * read back as that same format.
 */
#include "model/export_format.h"

std::optional<TExportFormat> CsvFormatFromEncoding(const QString& Name) {
    // Blanks around the name are dropped first, so " UTF-8 " still gives CsvUtf8.
    const QString name = Name.trimmed();
    if (name.compare(QLatin1String("cp932"), Qt::CaseInsensitive) == 0) {
        return TExportFormat::CsvAnsi;
    }
    if (name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0) {
        return TExportFormat::CsvUtf8;
    }
    return std::nullopt;
}

QString CsvEncodingName(TExportFormat Format) {
    switch (Format) {
        case TExportFormat::CsvAnsi:
            return QStringLiteral("cp932");
        case TExportFormat::CsvUtf8:
            return QStringLiteral("utf-8");
        case TExportFormat::Workbook:
            break;
    }
    return QString();
}
