#include "model/shop_detail_fit.h"

#include "model/shop_detail_columns.h"

namespace {

qsizetype Utf8Bytes(char32_t CodePoint) {
    return CodePoint < 0x80 ? 1 : CodePoint < 0x800 ? 2 : CodePoint < 0x10000 ? 3 : 4;
}

// The longest start of Text of at most MaxChars characters and MaxBytes bytes of UTF-8.
QString CutTo(const QString& Text, qsizetype MaxChars, qsizetype maxBytes) {
    qsizetype chars = 0;
    qsizetype bytes = 0;
    qsizetype end = 0;  // in UTF-16 units
    while (end < Text.size()) {
        const bool pair =
            Text[end].isHighSurrogate() && end + 1 < Text.size() && Text[end + 1].isLowSurrogate();
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(Text[end], Text[end + 1]) : Text[end].unicode();
        if (chars + 1 > MaxChars || bytes + Utf8Bytes(codePoint) > maxBytes) break;
        ++chars;
        bytes += Utf8Bytes(codePoint);
        end += pair ? 2 : 1;
    }
    return Text.left(end);
}

}  // namespace

QString CutToColumn(const QString& Text, int MaxChars) {
    // The common case costs one comparison: nothing fits worse than three bytes a unit.
    if (Text.size() <= MaxChars) return Text;
    return CutTo(Text, MaxChars, qsizetype(MaxChars) * 3);
}

QString CutToUtf8Bytes(const QString& Text, qsizetype MaxBytes) {
    // A UTF-16 unit never takes more than three bytes.
    if (Text.size() * 3 <= MaxBytes) return Text;
    return CutTo(Text, Text.size(), MaxBytes);
}

QStringList FitShopDetailToColumns(TShop& Shop) {
    QStringList cut;
    for (const TShopDetailColumn& column : ShopDetailColumns) {
        QString& value = Shop.*column.Field;
        const QString fitted = CutToColumn(value, column.MaxChars);
        if (fitted.size() == value.size()) continue;
        value = fitted;
        cut.append(QString::fromUtf16(column.Caption));
    }
    return cut;
}
