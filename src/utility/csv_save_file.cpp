#include "utility/csv_save_file.h"

#include <QFile>
#include <QFileInfo>

#include "utility/code_page_fit.h"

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

TCsvSaveFile::~TCsvSaveFile() { Discard(); }

void TCsvSaveFile::Discard() {
    if (FFileStream) {
        // Appended records stay (they are the file's own); a new file goes with FReplacing.
        Flush();
        FFileStream->close();
        FFileStream.reset();
    }
    FBuffer = QByteArray();
    FReplacing.reset();
}

bool TCsvSaveFile::Open(bool IsNew) {
    Discard();
    FIsNewFile = true;
    // The file itself is unbuffered: the one buffer is ours, so that a failed write (a full
    // disk) is seen by the call that passed the bytes on.
    auto file = std::make_unique<QFile>(FFileName);
    if (IsNew || !QFileInfo::exists(FFileName)) {
        auto replacing = std::make_unique<TReplacingFile>(FFileName);
        if (!replacing->Open()) return false;
        file->setFileName(replacing->FileName());
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            return false;
        }
        FReplacing = std::move(replacing);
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
    FLostColumns.clear();
    const bool fit = TCodePageFit::CanLose(FCodePage);
    if (!fit && !FFormulaGuard) {
        return WriteText(TCsvUtility::RowToText(Cells, FLinefeedCode, FCellQuotation) +
                         QStringLiteral("\r\n"));
    }
    TCsvCells cells = Cells;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        QString& cell = cells[column];
        bool lost = false;
        if (fit) cell = TCodePageFit::Fit(cell, FCodePage, &lost);
        if (lost) FLostColumns.push_back(static_cast<int>(column));
        // Judged after the fit, on the text the file holds: a character the code page drops
        // or writes otherwise can leave a formula's sign first.
        if (FFormulaGuard) cell = TCsvUtility::GuardFormula(cell);
    }
    return WriteText(TCsvUtility::RowToText(cells, FLinefeedCode, FCellQuotation) +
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
    if (FBuffer.size() + Bytes.size() <= BufferSize) {
        FBuffer += Bytes;
        return true;
    }
    // The held bytes go first, so that the file keeps the order of the records; when they
    // cannot, this record is not taken, and its caller learns it now.
    if (!Flush()) return false;
    if (Bytes.size() <= BufferSize) {
        FBuffer = Bytes;
        return true;
    }
    return FFileStream->write(Bytes) == Bytes.size();
}

bool TCsvSaveFile::Flush() {
    if (!FFileStream) return false;
    if (FBuffer.isEmpty()) return true;
    const qint64 written = FFileStream->write(FBuffer);
    // Unbuffered, QFile reports how much reached the file even when it stops short; only
    // that much leaves the buffer.
    if (written > 0) FBuffer.remove(0, written);
    return FBuffer.isEmpty();
}

bool TCsvSaveFile::Close() {
    if (!FFileStream) return true;
    const bool flushed = Flush();
    FFileStream->close();
    const bool closed = FFileStream->error() == QFileDevice::NoError;
    FFileStream.reset();
    FBuffer = QByteArray();
    // Only a whole file takes the target's place; any other is removed with FReplacing.
    const bool placed = !FReplacing || (flushed && closed && FReplacing->Commit());
    FReplacing.reset();
    return flushed && closed && placed;
}
