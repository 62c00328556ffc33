#include <QtEndian>

#include "utility/code_page_converter.h"
#include "utility/mapping_fix.h"
#include "utility/string_utils.h"

using namespace CodePageIds;

namespace {

QString DecodeUtf16(const char* Bytes, qsizetype Length, bool BigEndian) {
    const qsizetype units = Length / 2;
    QString text(units + Length % 2, Qt::Uninitialized);
    auto* target = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i) {
        const auto* pair = reinterpret_cast<const uchar*>(Bytes + 2 * i);
        target[i] = BigEndian ? qFromBigEndian<char16_t>(pair) : qFromLittleEndian<char16_t>(pair);
    }
    // A lone last byte is half a code unit: malformed, like any other bad input.
    if (Length % 2) target[units] = 0xFFFD;
    return text;
}

QByteArray EncodeUtf16(const QString& S, bool BigEndian) {
    QByteArray bytes(S.size() * 2, Qt::Uninitialized);
    auto* target = reinterpret_cast<uchar*>(bytes.data());
    const auto* units = reinterpret_cast<const char16_t*>(S.utf16());
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (BigEndian)
            qToBigEndian(units[i], target + 2 * i);
        else
            qToLittleEndian(units[i], target + 2 * i);
    }
    return bytes;
}

QString DecodeRawBytes(const char* Bytes, qsizetype Length) {
    return QString::fromLatin1(Bytes, Length);
}

// Code page 65535 has no converter: each character up to U+00FF is the byte of that value,
// the mirror of decoding it; anything above cannot be written and becomes '?'.
QByteArray EncodeRawBytes(const QString& S) {
    QByteArray bytes;
    bytes.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        if (c.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) ++i;
        bytes += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?';
    }
    return bytes;
}

// The platform decode for a resolved code page, without any mark handling.
QString Decode(const char* Bytes, qsizetype Length, TCodePageId CodePage) {
    switch (CodePage) {
        case Utf16LE:
            return DecodeUtf16(Bytes, Length, false);
        case Utf16BE:
            return DecodeUtf16(Bytes, Length, true);
        case RawBytes:
            return DecodeRawBytes(Bytes, Length);
        default:
            return TCodePageConverter::AnsiToUTF16(Bytes, Length, CodePage);
    }
}

}  // namespace

QString TStringUtils::ToUnicode(const QByteArray& S, TCodePageId CodePage) {
    if (S.isEmpty()) return QString();
    const char* bytes = S.constData();
    qsizetype length = S.size();
    if (CodePage == Utf8 && HasUtf8Bom(S)) {
        bytes += 3;
        length -= 3;
    } else if ((CodePage == Utf16LE && HasUtf16LEBom(S)) ||
               (CodePage == Utf16BE && HasUtf16BEBom(S))) {
        bytes += 2;
        length -= 2;
    } else if (CodePage == RawBytes) {
        return DecodeRawBytes(bytes, length);
    }
    const TCodePageId resolved = CodePage == 0 ? TCodePage::AnsiCodePage() : CodePage;
    return ApplyMappingFixIn(Decode(bytes, length, resolved), CodePage);
}

QByteArray TStringUtils::UnicodeToAnsi(const QString& S, TCodePageId CodePage) {
    TCodePageId target = CodePage == 0 ? TCodePage::AnsiCodePage() : CodePage;
    if (target == EucJpSecond) target = EucJp;
    if (target == Utf16LE) return UnicodeToUTF16LE(S);
    if (target == Utf16BE) return UnicodeToUTF16BE(S);
    // The converters take the text as terminated by U+0000; nothing after it is written.
    const qsizetype terminator = S.indexOf(QChar(0));
    // The fix follows the caller's number, not the resolved one: code page 0 gets no fix.
    const QString fixed = ApplyMappingFixOut(terminator < 0 ? S : S.left(terminator), CodePage);
    if (target == RawBytes) return EncodeRawBytes(fixed);
    return TCodePageConverter::UTF16ToAnsi(fixed, target);
}

QByteArray TStringUtils::UnicodeToUTF16LE(const QString& S) { return EncodeUtf16(S, false); }

QByteArray TStringUtils::UnicodeToUTF16BE(const QString& S) { return EncodeUtf16(S, true); }
