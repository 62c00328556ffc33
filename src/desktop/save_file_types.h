#pragma once

#include <QString>
#include <QStringList>

#include "model/export_format.h"

// The file types of the save dialog, in the order it offers them. Each filter is the
// caption the user sees followed by its file pattern in parentheses; the dialog shows the
// caption alone ("CSV (Shift_JIS)", "CSV (UTF-8)", "Excel ブック (*.xlsx)", "すべてのファイル").
class TSaveFileTypes {
  public:
    static QStringList Filters();
    // The filter that writes Format.
    static QString FilterOf(TExportFormat Format);
    // The format the chosen filter writes. Under "すべてのファイル" the name decides: a name
    // ending in ".xlsx" is a workbook, anything else a CSV in CsvFormat.
    static TExportFormat FormatOf(const QString& Filter, const QString& FileName,
                                  TExportFormat CsvFormat);
    // True when the filter is one of the typed ones, whose choice is worth remembering.
    static bool IsTyped(const QString& Filter);
    // The extension given to a name typed without one.
    static QString DefaultSuffix(const QString& Filter);
};
