#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/viewer_check_list.h"

// The files the shop table can be exported as. Every format holds the same table: the same
// captions and the same rows in the same order.
enum class TExportFormat {
    CsvAnsi,  // CSV in the ANSI code page (Shift_JIS), as Japanese Excel opens it on a double-click
    CsvUtf8,  // the same CSV in UTF-8 with a byte-order mark, for everything else
    Workbook,  // an Excel workbook of one sheet in which every cell is text
};

// The CSV format of a CsvEncoding value ("cp932" or "utf-8", letter case ignored); nothing
// for any other text.
std::optional<TExportFormat> CsvFormatFromEncoding(const QString& Name);
// "cp932" or "utf-8"; the empty text for the workbook.
QString CsvEncodingName(TExportFormat Format);

// How an export writes its cells.
struct TExportSettings {
    // CSV only: a cell a spreadsheet would take for a formula ("=", "+", "-", "@" first) is
    // written with an apostrophe before it ("[Settings] CsvFormulaGuard").
    bool FormulaGuard = true;
    // The check-list column: the stored marks, or a viewer's own (viewer_check_list.h).
    TCheckMarks Marks = TCheckMarks::Stored;
    // The marketplace root the information addresses are built on (the open collection's);
    // empty: the settings' and the command line's.
    QString Root;
    // The shops found gone (refresh_state.h) are left out unless this is set.
    bool WithGone = false;
};

// What an export could not keep: the cells of a Shift_JIS CSV that held a character the
// code page lacks (written as "〓"). Empty for the other formats, which keep everything.
struct TExportReport {
    struct TLoss {
        QString ShopName;
        QString Column;  // the column's caption
    };
    // How many cells lost a character.
    int LostCells = 0;
    // The first few of them (MaxNamedLosses), in file order.
    std::vector<TLoss> FirstLosses;
    static constexpr std::size_t MaxNamedLosses = 3;
};
