/*
 * Turns a row of cells into one line of CSV text and marks cells that a spreadsheet could take for
 * a formula. RowToText cleans each cell first, then passes the list to the join for the chosen
 * quotation; the joins differ in what they have JoinCells do to each cell. RowToText does not
 * apply the formula guard, so a caller that wants it runs GuardFormula on the cells beforehand.
 */
#include "utility/csv_utility.h"

#include <unicode/uchar.h>

#include "utility/string_utils.h"

namespace {

const QChar Comma = u',';
const QChar DoubleQuote = u'"';

QString PrepareCell(const QString& Cell, const QString& Linefeed) {
    QString text = Cell.contains(QChar(0)) ? TStringUtils::TrimNullText(Cell) : Cell;
    // CR LF is folded before a lone CR, or one break would count as two. Linefeed goes in last, so
    // a CR within it is not folded again.
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    if (Linefeed != QStringLiteral("\n") && text.contains(u'\n')) {
        text.replace(u'\n', Linefeed);
    }
    return text;
}

template <typename TFormat>
QString JoinCells(const QStringList& Strings, TFormat Format) {
    QString result;
    for (qsizetype i = 0; i < Strings.size(); ++i) {
        if (i > 0) result += Comma;
        result += Format(Strings[i]);
    }
    return result;
}

}  // namespace

bool TCsvUtility::LooksLikeFormula(const QString& Cell) {
    // Invisible characters before the sign do not make it text to every program that reads
    // the file (some leave them out), so the sign is looked for after them.
    for (qsizetype i = 0; i < Cell.size(); ++i) {
        char32_t c = Cell[i].unicode();
        // A pair is looked up as one character, and its second half is skipped; an unpaired
        // surrogate is judged by itself.
        if (Cell[i].isHighSurrogate() && i + 1 < Cell.size() && Cell[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Cell[i], Cell[i + 1]);
            ++i;
        }
        if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            continue;
        }
        switch (c) {
            case U'=':
            case U'+':
            case U'-':
            case U'@':
            case U'\t':
            case U'\r':
            case U'\n':
                return true;
            default:
                return false;
        }
    }
    // Reached when the cell is empty or wholly invisible.
    return false;
}

QString TCsvUtility::GuardFormula(const QString& Cell) {
    return LooksLikeFormula(Cell) ? u'\'' + Cell : Cell;
}

bool TCsvUtility::NeedsQuote(const QString& Cell) {
    for (QChar c : Cell) {
        const char16_t u = c.unicode();
        if ((u >= 0x0001 && u <= 0x0020) || u == DoubleQuote || u == Comma) return true;
    }
    return false;
}

QString TCsvUtility::Quote(const QString& Cell) {
    QString inner = Cell;
    // Doubling comes before the enclosing quotes are added, so those stay single: a"b becomes
    // "a""b".
    inner.replace(DoubleQuote, QStringLiteral("\"\""));
    return DoubleQuote + inner + DoubleQuote;
}

QString TCsvUtility::CommaText(const QStringList& Strings) {
    // A lone empty entry must stay visible, or it would read back as no entry at all.
    if (Strings.size() == 1 && Strings[0].isEmpty()) return QStringLiteral("\"\"");
    return JoinCells(Strings, [](const QString& s) { return NeedsQuote(s) ? Quote(s) : s; });
}

QString TCsvUtility::CommaTextAllQuote(const QStringList& Strings) {
    return JoinCells(Strings, [](const QString& s) { return Quote(s); });
}

QString TCsvUtility::CommaTextBlankQuote(const QStringList& Strings) {
    return JoinCells(Strings, [](const QString& s) { return s.isEmpty() ? s : Quote(s); });
}

QString TCsvUtility::CommaTextNonQuote(const QStringList& Strings) {
    return JoinCells(Strings, [](const QString& s) { return s; });
}

QString TCsvUtility::RowToText(const TCsvCells& Cells, const QString& Linefeed,
                               TCellQuotation CellQuotation) {
    QStringList prepared;
    prepared.reserve(static_cast<qsizetype>(Cells.size()));
    // Quoting is decided on the prepared text: with a space as Linefeed, a cell with a line break
    // is still quoted, now for the space.
    for (const QString& cell : Cells) prepared.append(PrepareCell(cell, Linefeed));
    switch (CellQuotation) {
        case cqAll:
            return CommaTextAllQuote(prepared);
        case cqBlank:
            return CommaTextBlankQuote(prepared);
        case cqNone:
            return CommaTextNonQuote(prepared);
        case cqDefault:
            break;
    }
    return CommaText(prepared);
}
