#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "utility/csv_utility.h"
#include "utility/replacing_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Writes an Excel workbook of one sheet, one row at a time, through libxlsxwriter's streaming
// mode: a row goes to a temporary file as soon as the next one starts, so memory does not
// grow with the number of rows. Every cell is written as text, never as a number or a date,
// so that "0600001" stays "0600001", and formatted as Text ("@"), so that it stays text when
// the user retypes it; a cell with a line break wraps. The workbook is made beside the
// target and replaces it only when whole (TReplacingFile). Failures are reported by results,
// never by exceptions.
class TXlsxSaveFile {
  public:
    // Excel's limit on the characters of one cell; longer texts are cut to it (counted in
    // the text's own characters, not in the escapes the file needs for some of them).
    static constexpr qsizetype MaxCellLength = 32767;
    // Column widths in Excel's units (about one digit of the default font; a wide Japanese
    // character counts two).
    static constexpr double MinColumnWidth = 6;
    static constexpr double MaxColumnWidth = 60;

    // Stores the settings; touches no file.
    TXlsxSaveFile(const QString& FileName, const QString& SheetName);
    TXlsxSaveFile(const TXlsxSaveFile&) = delete;
    TXlsxSaveFile& operator=(const TXlsxSaveFile&) = delete;
    // Abandons a workbook that was not closed (an export that ended by an error): the file
    // that was there stays as it was, and nothing half made is left beside it.
    ~TXlsxSaveFile();

    // Creates the new file beside the target (the target itself stays as it is), so that a
    // path that cannot be written is known before any row, and starts the workbook. False
    // when the file cannot be created.
    bool Open();
    // The first row: bold, frozen while the rows scroll, with the filter buttons over the
    // table. False when it cannot be written or is not the first row.
    bool WriteHeader(const TCsvCells& Cells);
    // One row of text cells. As in the CSV file, U+0000 is dropped and every line break
    // becomes one LF. False when the row cannot be written (no open workbook, a failed
    // temporary file, or more rows than a sheet holds).
    bool Write(const TCsvCells& Cells);
    // Sets the column widths from the widest line seen in each column, finishes the
    // workbook, writes the file and puts it in the target's place. True only when every row
    // reached the file and it took the target's place; false otherwise (the earlier file
    // then stays as it was), and when nothing is open.
    bool Close();

    // The library's reason for the last failure, for diagnostics.
    QString ErrorString() const { return FError; }

  private:
    bool WriteRow(const TCsvCells& Cells, lxw_format* Format);
    bool Fail(const QString& Reason);
    void Discard();

    QString FFileName;
    QString FSheetName;
    QByteArray FTempFolder;  // kept alive for the library, which holds the pointer
    lxw_workbook* FWorkbook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    lxw_format* FBold = nullptr;
    lxw_format* FText = nullptr;
    lxw_format* FWrappedText = nullptr;
    std::unique_ptr<TReplacingFile> FReplacing;
    int FRow = 0;
    int FFilterColumns = 0;
    std::vector<double> FWidths;
    QString FError;
};
