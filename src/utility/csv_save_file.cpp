#include "utility/csv_save_file.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Enough to make the system calls few; small enough not to matter as memory.
constexpr qsizetype BufferSize = 64 * 1024;

}  // namespace

TCsvSaveFile::TCsvSaveFile(const QString& FileName, const QString& LinefeedCode,
                           TCodePageId CodePage, TCellQuotation CellQuotation)
    : FFileName(FileName),
      FLinefeedCode(LinefeedCode),
      FCodePage(CodePage),
      FCellQuotation(CellQuotation) {}

TCsvSaveFile::~TCsvSaveFile() { Close(); }

bool TCsvSaveFile::Open(bool IsNew) {
    Close();
    FIsNewFile = true;
    // The file itself is unbuffered: the one buffer is ours, so that a failed write (a full
    // disk) is seen by the Write or Flush that passed the bytes on, and by nothing later.
    auto file = std::make_unique<QFile>(FFileName);
    if (IsNew || !QFileInfo::exists(FFileName)) {
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            return false;
        }
        FFileStream = std::move(file);
        if (!WritePreamble()) {
            Close();
            return false;
        }
        return true;
    }
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
    const qint64 end = file->size();
    if (!file->seek(end)) return false;
    FFileStream = std::move(file);
    if (end != 0) FIsNewFile = false;
    return true;
}

bool TCsvSaveFile::WritePreamble() {
    const QByteArray preamble = TCodePage::GetPreamble(FCodePage);
    if (preamble.isEmpty()) return true;
    // A new file is already at its start; a pipe or device has no start to seek to, and the
    // mark goes to it all the same.
    return (FFileStream->pos() == 0 || FFileStream->seek(0)) && WriteBytes(preamble) && Flush();
}

bool TCsvSaveFile::Write(const TCsvCells& Cells) {
    return WriteText(TCsvUtility::RowToText(Cells, FLinefeedCode, FCellQuotation) +
                     QStringLiteral("\r\n"));
}

bool TCsvSaveFile::Write(const QStringList& Strings) {
    return Write(TCsvCells(Strings.begin(), Strings.end()));
}

bool TCsvSaveFile::WriteText(const QString& Text) {
    return WriteBytes(TStringUtils::UnicodeToAnsi(Text, FCodePage));
}

bool TCsvSaveFile::WriteBytes(const QByteArray& Bytes) {
    if (!FFileStream) return false;
    FBuffer += Bytes;
    return FBuffer.size() < BufferSize || Flush();
}

bool TCsvSaveFile::Flush() {
    if (!FFileStream) return false;
    // Bytes that could not be written are dropped: there is no second try.
    const bool written = FFileStream->write(FBuffer) == FBuffer.size();
    FBuffer.resize(0);
    return written;
}

void TCsvSaveFile::Close() {
    if (!FFileStream) return;
    Flush();
    FFileStream->close();
    FFileStream.reset();
    FBuffer = QByteArray();
}
