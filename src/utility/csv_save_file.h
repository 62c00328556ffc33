#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "utility/csv_utility.h"
#include "utility/string_utils.h"

class QFile;

// Writes a CSV file one record at a time: each row is formatted, encoded into the file's
// code page and written straight to the file, so only one record is ever held in memory.
// Failures are reported by results, never by exceptions (except an unknown code page).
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
    // One record: the row's text followed by CR LF. False when not every byte was written;
    // whatever was written stays.
    bool Write(const TCsvCells& Cells);
    bool Write(const QStringList& Strings);
    // Closes the file; harmless when nothing is open.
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
    QString FLinefeedCode;
    TCodePageId FCodePage;
    bool FIsNewFile = true;
    TCellQuotation FCellQuotation;
};
