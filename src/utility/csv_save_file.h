#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "utility/csv_utility.h"
#include "utility/replacing_file.h"
#include "utility/string_utils.h"

class QFile;

// Writes a CSV file one record at a time: each row is formatted, encoded into the file's
// code page and passed on to the file through a small buffer of fixed size, so memory does
// not grow with the file. (A write to the file per record would cost a system call each,
// which doubles the time of a large export.) Failures are reported by results, never by
// exceptions (except an unknown code page), and by the call that can know them: a record
// held in the buffer is either in the file or reported missing by the Flush or Close that
// fails to pass it on; nothing accepted is dropped without a false result.
class TCsvSaveFile {
  public:
    // Stores the settings; touches no file.
    TCsvSaveFile(const QString& FileName, const QString& LinefeedCode, TCodePageId CodePage,
                 TCellQuotation CellQuotation);
    TCsvSaveFile(const TCsvSaveFile&) = delete;
    TCsvSaveFile& operator=(const TCsvSaveFile&) = delete;
    // A writer that was not closed did not finish: a new file's records are dropped and the
    // earlier file stays; appended records stay in the file.
    ~TCsvSaveFile();

    // IsNew, or a missing file: starts a new file (written beside the target, which it
    // replaces on Close) with the code page's preamble. Otherwise opens the existing file to
    // append to it. False when the file cannot be created, opened or positioned, or the
    // preamble cannot be written.
    // Throws std::invalid_argument for a code page no converter knows (the file exists then).
    bool Open(bool IsNew);
    // One record: the row's text followed by CR LF. True when the record is accepted:
    // handed to the file, or held in the buffer to go out with the records after it (only
    // Flush or Close tells that held records reached the file). False when no file is open,
    // or the record could not be taken because the file refused the bytes held before it
    // (those stay held); a record larger than the buffer goes straight to the file, and
    // whatever part of it was written stays.
    bool Write(const TCsvCells& Cells);
    bool Write(const QStringList& Strings);
    // Passes every held byte on to the file. False when nothing is open or the file took
    // only part of them; what it did not take stays held for a later Flush or Close.
    bool Flush();
    // Passes the held bytes on and closes the file, and puts a new file in place of the
    // target; harmless when nothing is open (true then). False when held bytes could not be
    // written (they are lost with the writer's file, and this result is the report of it),
    // the file reports an error on closing, or the new file cannot be put in place (the
    // earlier file then stays).
    bool Close();

    // Writes every cell that a spreadsheet would take for a formula with
    // TCsvUtility::GuardFormula. Off unless set.
    void SetFormulaGuard(bool Value) { FFormulaGuard = Value; }
    // The columns (0-based) of the last record written whose cells lost a character to the
    // code page, in order; empty when none did.
    const std::vector<int>& LostColumns() const { return FLostColumns; }

    bool IsNewFile() const { return FIsNewFile; }
    TCellQuotation CellQuotation() const { return FCellQuotation; }
    void SetCellQuotation(TCellQuotation Value) { FCellQuotation = Value; }
    QString GetLinefeedCode() const { return FLinefeedCode; }
    void SetLinefeedCode(const QString& Value) { FLinefeedCode = Value; }

  private:
    bool WriteText(const QString& Text);
    bool WriteBytes(const QByteArray& Bytes);
    bool WritePreamble();

    void Discard();

    QString FFileName;
    std::unique_ptr<QFile> FFileStream;
    // While a new file is written: its place beside the target.
    std::unique_ptr<TReplacingFile> FReplacing;
    bool FFormulaGuard = false;
    std::vector<int> FLostColumns;
    // Accepted bytes that have not reached the file yet, in file order.
    QByteArray FBuffer;
    QString FLinefeedCode;
    TCodePageId FCodePage;
    bool FIsNewFile = true;
    TCellQuotation FCellQuotation;
};
