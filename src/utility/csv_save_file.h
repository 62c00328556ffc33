#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "utility/csv_utility.h"
#include "utility/string_utils.h"

class QFile;

// Writes a CSV file one record at a time: each row is formatted, encoded into the file's
// code page and passed on to the file through a small buffer of fixed size, so memory does
// not grow with the file. Failures are reported by results, never by exceptions (except an
// unknown code page).
class TCsvSaveFile {
public:
    // Stores the settings; touches no file.
    TCsvSaveFile(const QString& FileName, const QString& LinefeedCode, TCodePageId CodePage,
                 TCellQuotation CellQuotation);
    TCsvSaveFile(const TCsvSaveFile&) = delete;
    TCsvSaveFile& operator=(const TCsvSaveFile&) = delete;
    ~TCsvSaveFile();

    // IsNew, or a missing file: creates (or empties) the file and writes the code page's
    // preamble. Otherwise opens the existing file to append to it. False when the file
    // cannot be created, opened or positioned, or the preamble cannot be written.
    // Throws std::invalid_argument for a code page no converter knows (the file exists then).
    bool Open(bool IsNew);
    // One record: the row's text followed by CR LF. False when not every byte could be
    // written (no open file, or the buffer could not be passed on to it); whatever was
    // written stays. A true result may still leave the record in the buffer: only Flush
    // tells that everything has reached the file.
    bool Write(const TCsvCells& Cells);
    bool Write(const QStringList& Strings);
    // Passes the buffer on to the file. False when that fails or nothing is open.
    bool Flush();
    // Flushes and closes the file; harmless when nothing is open. A failure of this last
    // flush is not reported: call Flush first to learn it.
    void Close();

    bool IsNewFile() const { return FIsNewFile; }
    TCellQuotation CellQuotation() const { return FCellQuotation; }
    void SetCellQuotation(TCellQuotation Value) { FCellQuotation = Value; }
    QString GetLinefeedCode() const { return FLinefeedCode; }
    void SetLinefeedCode(const QString& Value) { FLinefeedCode = Value; }

private:
    bool WriteText(const QString& Text);
    bool WriteBytes(const QByteArray& Bytes);
    bool WritePreamble();

    QString FFileName;
    std::unique_ptr<QFile> FFileStream;
    QByteArray FBuffer;
    QString FLinefeedCode;
    TCodePageId FCodePage;
    bool FIsNewFile = true;
    TCellQuotation FCellQuotation;
};
