/*
 * Reads a device into bytes, tests those bytes for byte-order marks through one shared prefix
 * check, and joins or strips text, with no state kept between calls.
 */
#include "utility/string_utils.h"

#include <QIODevice>

namespace {

bool StartsWith(const QByteArray& Text, std::initializer_list<unsigned char> Mark) {
    // Text shorter than the mark, empty included, is refused here, so the indexing below stays in
    // range.
    if (Text.size() < static_cast<qsizetype>(Mark.size())) return false;
    qsizetype i = 0;
    // The cast matters where char is signed: 0xEF would read as -17 and never equal the mark's
    // 239.
    for (unsigned char byte : Mark)
        if (static_cast<unsigned char>(Text[i++]) != byte) return false;
    return true;
}

bool IsTrimmed(QChar C) { return C == u' ' || C == u'\u3000'; }

}  // namespace

QByteArray TStringUtils::ReadByteFromStream(QIODevice& Stream) {
    Stream.seek(0);
    const qint64 size = Stream.size();
    // Zero-filled first: a short read leaves zero bytes at the end rather than garbage,
    // and the result always has the stream's size.
    QByteArray bytes(size, '\0');
    Stream.read(bytes.data(), size);
    return bytes;
}

bool TStringUtils::HasUtf8Bom(const QByteArray& Text) {
    return StartsWith(Text, {0xEF, 0xBB, 0xBF});
}

bool TStringUtils::HasUtf16LEBom(const QByteArray& Text) { return StartsWith(Text, {0xFF, 0xFE}); }

bool TStringUtils::HasUtf16BEBom(const QByteArray& Text) { return StartsWith(Text, {0xFE, 0xFF}); }

QString TStringUtils::Join(const QStringList& Strings, const QString& Sep) {
    return Strings.join(Sep);
}

QString TStringUtils::Trim(const QString& S) {
    qsizetype begin = 0;
    qsizetype end = S.size();
    while (begin < end && IsTrimmed(S[begin])) ++begin;
    while (end > begin && IsTrimmed(S[end - 1])) --end;
    // For " a " begin is 1 and end is 2, which keeps one character; all-blank text leaves both
    // equal and gives empty text.
    return S.mid(begin, end - begin);
}

QString TStringUtils::TrimNullText(const QString& S) {
    // Text without U+0000 is returned as it came; otherwise every one goes, inner ones too.
    if (!S.contains(QChar(0))) return S;
    QString result = S;
    result.remove(QChar(0));
    return result;
}
