#include "utility/xlsx_save_file.h"

#include <sys/statvfs.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstdio>

namespace {

// Columns as wide as a wide Japanese character counts two in: the ranges of East Asian
// wide and full-width characters that shop data holds (a pair of surrogates stands for a
// character of the supplementary ideographs).
int CharWidth(char16_t C) {
    if (C < 0x1100) return 1;
    if (C <= 0x115F || (C >= 0x2E80 && C <= 0xA4CF) || (C >= 0xAC00 && C <= 0xD7A3) ||
        (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) ||
        (C >= 0xFF00 && C <= 0xFF60) || (C >= 0xFFE0 && C <= 0xFFE6) ||
        (C >= 0xD800 && C <= 0xDBFF))
        return 2;
    if (C >= 0xDC00 && C <= 0xDFFF) return 0;
    return 1;
}

// The width of the widest line of a cell.
int DisplayWidth(const QString& Cell) {
    int widest = 0;
    int line = 0;
    for (const QChar c : Cell) {
        if (c == u'\n') {
            widest = std::max(widest, line);
            line = 0;
        } else {
            line += CharWidth(c.unicode());
        }
    }
    return std::max(widest, line);
}

bool IsHex(QChar C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

bool IsEscapePattern(const QString& Text, qsizetype At) {
    return At + 6 < Text.size() && Text[At] == u'_' && Text[At + 1] == u'x' &&
           IsHex(Text[At + 2]) && IsHex(Text[At + 3]) && IsHex(Text[At + 4]) &&
           IsHex(Text[At + 5]) && Text[At + 6] == u'_';
}

// Text with every "_xHHHH_" that is really in the data written as "_x005F_xHHHH_": a
// workbook reader turns "_xHHHH_" into the character of that number (that is how the library
// writes control characters), and this brings the text back unchanged.
QString EscapeUnderscores(QString Text) {
    for (qsizetype i = Text.indexOf(QStringLiteral("_x")); i >= 0;
         i = Text.indexOf(QStringLiteral("_x"), i + 1)) {
        if (IsEscapePattern(Text, i)) {
            Text.insert(i + 1, QStringLiteral("x005F_"));
            i += 6;
        }
    }
    return Text;
}

// How much of Text a cell holds: Excel's limit counts the text's own characters (UTF-16
// units), never half of a surrogate pair. The library also refuses a string of more code
// points than the limit with the escapes counted, so a text full of "_xHHHH_" sequences near
// the limit keeps a little less.
qsizetype CellLength(const QString& Text) {
    qsizetype escaped = 0;
    qsizetype i = 0;
    while (i < Text.size()) {
        const qsizetype units = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        const qsizetype cost = IsEscapePattern(Text, i) ? 7 : 1;
        if (i + units > TXlsxSaveFile::MaxCellLength ||
            escaped + cost > TXlsxSaveFile::MaxCellLength)
            break;
        escaped += cost;
        i += units;
    }
    return i;
}

// The text a cell holds: line breaks as one LF each, without the characters that no XML
// file may hold (U+0000, which the CSV file drops as well, U+FFFE and U+FFFF), cut to the
// cell's limit (CellLength), then escaped (EscapeUnderscores).
QString CellText(const QString& Cell) {
    QString text = Cell;
    if (text.contains(u'\r'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    text.remove(QChar(0)).remove(QChar(0xFFFE)).remove(QChar(0xFFFF));
    if (text.size() > TXlsxSaveFile::MaxCellLength || text.contains(QStringLiteral("_x")))
        text.truncate(CellLength(text));
    return EscapeUnderscores(text);
}

// Room left for an ordinary user in Folder, in bytes; -1 when it cannot be known.
qint64 FreeBytes(const QByteArray& Folder) {
    struct statvfs info {};
    if (statvfs(Folder.constData(), &info) != 0) return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

// The unpacked size of the sheet in the package at FileName, from the package's own
// directory at its end; -1 when the package has no such directory or no sheet.
qint64 PackedSheetSize(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22) return -1;
    // The end record is the last 22 bytes, followed by a comment of at most 65,535.
    const qint64 tail = std::min<qint64>(file.size(), 22 + 65535);
    file.seek(file.size() - tail);
    const QByteArray end = file.read(tail);
    const qsizetype record = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (record < 0 || record + 22 > end.size()) return -1;
    const auto* e = reinterpret_cast<const uchar*>(end.constData() + record);
    const quint32 directorySize = qFromLittleEndian<quint32>(e + 12);
    const quint32 directoryOffset = qFromLittleEndian<quint32>(e + 16);
    if (!file.seek(directoryOffset)) return -1;
    const QByteArray directory = file.read(directorySize);
    const QByteArray sheet("xl/worksheets/sheet1.xml");
    for (qsizetype at = 0; at + 46 <= directory.size();) {
        const auto* d = reinterpret_cast<const uchar*>(directory.constData() + at);
        if (qFromLittleEndian<quint32>(d) != 0x02014b50) return -1;
        const quint16 nameLength = qFromLittleEndian<quint16>(d + 28);
        const qsizetype next = at + 46 + nameLength + qFromLittleEndian<quint16>(d + 30) +
                               qFromLittleEndian<quint16>(d + 32);
        if (directory.mid(at + 46, nameLength) == sheet) return qFromLittleEndian<quint32>(d + 24);
        at = next;
    }
    return -1;
}

// Beyond the rows, the packed sheet's head and tail, and the library's other small parts:
// a few kilobytes, and the head grows with the columns' settings; never a fixed amount
// that a small workbook on a small temporary folder could not spare.
qint64 PackingMargin(qint64 RowsSize) { return 64 * 1024 + RowsSize / 16; }

}  // namespace

TXlsxSaveFile::TXlsxSaveFile(const QString& FileName, const QString& SheetName)
    : FFileName(FileName), FSheetName(SheetName) {}

TXlsxSaveFile::~TXlsxSaveFile() { Discard(); }

bool TXlsxSaveFile::Open() {
    Discard();
    FError.clear();
    // The library writes the file only when it is closed, under the name of the new file
    // beside the target; making that file now tells a path that cannot be written before
    // the rows are made in vain.
    FReplacing = std::make_unique<TReplacingFile>(FFileName);
    if (!FReplacing->Open()) {
        const QString reason = FReplacing->ErrorString();
        FReplacing.reset();
        return Fail(reason);
    }

    // The rows wait in a temporary file; it belongs where the program's other temporary
    // files go.
    FTempFolder = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = FTempFolder.data();
    FWorkbook = workbook_new_opt(QFile::encodeName(FReplacing->FileName()).constData(), &options);
    if (!FWorkbook) return Fail(QStringLiteral("the workbook could not be started"));
    FSheet = workbook_add_worksheet(FWorkbook, FSheetName.toUtf8().constData());
    FBold = workbook_add_format(FWorkbook);
    FText = workbook_add_format(FWorkbook);
    FWrappedText = workbook_add_format(FWorkbook);
    if (!FSheet || !FBold || !FText || !FWrappedText || !FSheet->optimize_tmpfile) {
        Discard();
        return Fail(QStringLiteral("the sheet could not be started"));
    }
    // Text, the "@" number format, on every cell: a value the user retypes (a postcode, a
    // telephone number with its leading zero) stays text as well.
    for (lxw_format* format : {FBold, FText, FWrappedText}) format_set_num_format(format, "@");
    format_set_bold(FBold);
    // A cell that holds a line break shows its lines.
    format_set_text_wrap(FWrappedText);
    FRow = 0;
    FFilterColumns = 0;
    FWidths.clear();
    return true;
}

bool TXlsxSaveFile::WriteHeader(const TCsvCells& Cells) {
    if (!FWorkbook || FRow != 0) return false;
    worksheet_freeze_panes(FSheet, 1, 0);
    FFilterColumns = static_cast<int>(Cells.size());
    if (!WriteRow(Cells, FBold)) return false;
    // Room for the filter button beside the caption.
    for (double& width : FWidths) width += 2;
    return true;
}

bool TXlsxSaveFile::Write(const TCsvCells& Cells) { return WriteRow(Cells, FText); }

bool TXlsxSaveFile::WriteRow(const TCsvCells& Cells, lxw_format* Format) {
    if (!FWorkbook) return false;
    if (FRow >= static_cast<int>(LXW_ROW_MAX)) return Fail(QStringLiteral("too many rows"));
    if (FWidths.size() < Cells.size()) FWidths.resize(Cells.size(), 0);
    for (std::size_t column = 0; column < Cells.size(); ++column) {
        const QString text = CellText(Cells[column]);
        if (text.isEmpty()) continue;  // an empty cell is no cell
        FWidths[column] = std::max<double>(FWidths[column], DisplayWidth(text));
        lxw_format* format = Format == FText && text.contains(u'\n') ? FWrappedText : Format;
        const lxw_error error = worksheet_write_string(FSheet, static_cast<lxw_row_t>(FRow),
                                                       static_cast<lxw_col_t>(column),
                                                       text.toUtf8().constData(), format);
        if (error != LXW_NO_ERROR) return Fail(QString::fromUtf8(lxw_strerror(error)));
    }
    ++FRow;
    return true;
}

bool TXlsxSaveFile::Close() {
    if (!FWorkbook) return false;
    for (std::size_t column = 0; column < FWidths.size(); ++column) {
        const double width = std::clamp(FWidths[column] + 1, MinColumnWidth, MaxColumnWidth);
        worksheet_set_column(FSheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                             width, FText);
    }
    if (FFilterColumns > 0) {
        worksheet_autofilter(FSheet, 0, 0, static_cast<lxw_row_t>(std::max(FRow - 1, 0)),
                             static_cast<lxw_col_t>(FFilterColumns - 1));
    }
    // The library does not look at the writes of its temporary files: a full disk there
    // gives a workbook cut short that it still calls written. So the rows' file is checked
    // here, before the library copies it into a second temporary file to pack it, there
    // must be room for that copy, and the package must hold the whole sheet afterwards.
    lxw_worksheet_write_single_row(FSheet);
    FILE* rows = FSheet->optimize_tmpfile;
    const bool rowsWritten = std::fflush(rows) == 0 && !std::ferror(rows);
    const qint64 rowsSize = std::ftell(rows);
    if (!rowsWritten) {
        Discard();
        return Fail(QStringLiteral("the temporary file of the rows could not be written"));
    }
    const qint64 room = FreeBytes(FTempFolder);
    if (room >= 0 && room < rowsSize + PackingMargin(rowsSize)) {
        Discard();
        return Fail(QStringLiteral("no room in the temporary folder to pack the workbook"));
    }
    const lxw_error error = workbook_close(FWorkbook);
    FWorkbook = nullptr;
    FSheet = nullptr;
    FBold = nullptr;
    FText = nullptr;
    FWrappedText = nullptr;
    const QString written = FReplacing->FileName();
    if (error != LXW_NO_ERROR) {
        FReplacing.reset();
        return Fail(QString::fromUtf8(lxw_strerror(error)));
    }
    // The sheet is the rows with a head and a tail around them: never smaller. (A device
    // such as /dev/null keeps nothing to look at.)
    if (QFileInfo(written).isFile() && PackedSheetSize(written) <= rowsSize) {
        FReplacing.reset();
        return Fail(QStringLiteral("the sheet in the workbook is cut short"));
    }
    // Only a whole workbook takes the place of the file that was there.
    const bool placed = FReplacing->Commit();
    const QString reason = FReplacing->ErrorString();
    FReplacing.reset();
    return placed || Fail(reason);
}

bool TXlsxSaveFile::Fail(const QString& Reason) {
    FError = Reason;
    return false;
}

void TXlsxSaveFile::Discard() {
    if (FWorkbook) lxw_workbook_free(FWorkbook);
    FWorkbook = nullptr;
    FSheet = nullptr;
    FBold = nullptr;
    FText = nullptr;
    FWrappedText = nullptr;
    FReplacing.reset();
}
