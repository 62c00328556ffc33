/*
 * Cuts pieces out of page text and tidies them for use as values. The cutting functions search for
 * literal markers from left to right and return copies, so the input stays as it was. Value
 * decodes references and hands the result to DecodedValue, which turns controls into spaces and
 * then trims. No state is kept between calls.
 */
#include "crawler/page_text.h"

#include "utility/html_references.h"

namespace {

bool IsValueEnd(QChar C) {
    return C.category() == QChar::Other_Control || C == u' ' || C == u'\u00A0' || C == u'\u3000';
}

}  // namespace

QString TPageText::CutBetween(const QString& Text, const QString& StartText,
                              const QString& EndText) {
    const qsizetype start = Text.indexOf(StartText);
    if (start < 0) return QString();
    // Markers that touch give an empty piece, so a caller cannot tell that from a missing marker.
    const qsizetype from = start + StartText.size();
    const qsizetype end = Text.indexOf(EndText, from);
    if (end < 0) return QString();
    return Text.mid(from, end - from);
}

QStringList TPageText::SplitBetween(const QString& Text, const QString& StartText,
                                    const QString& EndText) {
    QStringList pieces;
    qsizetype position = 0;
    for (;;) {
        const qsizetype start = Text.indexOf(StartText, position);
        if (start < 0) break;
        const qsizetype from = start + StartText.size();
        const qsizetype end = Text.indexOf(EndText, from);
        if (end < 0) break;
        pieces.append(Text.mid(from, end - from));
        // The search resumes behind the end marker, so "[a][b]" split by "[" and "]" gives "a" and
        // "b". The markers must not both be empty, or the position would never move.
        position = end + EndText.size();
    }
    return pieces;
}

QString TPageText::AdvancePast(const QString& Block, const QString& Found) {
    // 1-based position of Found, 0 when absent; the block restarts at position P + length.
    const qsizetype p = Block.indexOf(Found) + 1;
    // With Block "abcdef", Found "cd" gives p = 3 and from = 4, leaving "ef"; an absent "xyz"
    // gives p = 0 and from = 2, leaving "cdef".
    const qsizetype from = qMax<qsizetype>(p + Found.size() - 1, 0);
    if (from >= Block.size()) return QString();
    return Block.mid(from);
}

// Unlike DecodedValue, this keeps U+00A0 and U+3000 at the ends.
QString TPageText::StandardTrim(const QString& S) {
    qsizetype first = 0;
    qsizetype last = S.size();
    while (first < last && S.at(first).unicode() <= 0x20) ++first;
    while (last > first && S.at(last - 1).unicode() <= 0x20) --last;
    return S.mid(first, last - first);
}

QString TPageText::Value(const QString& Raw) { return DecodedValue(THtmlReferences::Decode(Raw)); }

// Each control becomes its own space and inner runs are not merged: "A", CR, LF, "B" ends up with
// two spaces between the letters.
QString TPageText::DecodedValue(const QString& Decoded) {
    QString text = Decoded;
    // A value is one line: a line break or tab inside it (written as a reference, or in a
    // name that spans lines) reads as a space.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsValueEnd(text.at(first))) ++first;
    while (last > first && IsValueEnd(text.at(last - 1))) --last;
    return text.mid(first, last - first);
}
