#include "utility/code_page_fit.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "utility/code_page_converter.h"
#include "utility/mapping_fix.h"

using namespace CodePageIds;

namespace {

// Whether the code page holds each character of the Basic Multilingual Plane, asked of the
// converter once per character and code page and thread: 0 not asked yet, 1 held, 2 not.
bool Holds(char32_t CodePoint, TCodePageId CodePage) {
    if (CodePoint > 0xFFFF) return TCodePageConverter::HoldsExactly(CodePoint, CodePage);
    thread_local std::unordered_map<TCodePageId, std::vector<std::uint8_t>> tables;
    std::vector<std::uint8_t>& table = tables[CodePage];
    if (table.empty()) table.resize(0x10000, 0);
    std::uint8_t& answer = table[CodePoint];
    if (answer == 0) answer = TCodePageConverter::HoldsExactly(CodePoint, CodePage) ? 1 : 2;
    return answer == 1;
}

}  // namespace

bool TCodePageFit::CanLose(TCodePageId CodePage) {
    const TCodePageId target = CodePage == 0 ? TCodePage::AnsiCodePage() : CodePage;
    return target != Utf8 && target != Utf7 && target != Utf16LE && target != Utf16BE &&
           target != RawBytes;
}

QString TCodePageFit::Fit(const QString& Text, TCodePageId CodePage, bool* Lost) {
    *Lost = false;
    if (!CanLose(CodePage)) return Text;
    const TCodePageId target = CodePage == 0 ? TCodePage::AnsiCodePage() : CodePage;
    const bool windowsJapanese = target == 932;
    // Most cells are held whole: they are returned as they are, without a copy.
    QString fitted;
    qsizetype copied = 0;
    const qsizetype size = Text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = Text[i].unicode();
        if (unit < 0x80) continue;  // ASCII: every code page here holds it
        const bool pair =
            QChar::isHighSurrogate(unit) && i + 1 < size && Text[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(unit, Text[i + 1].unicode()) : unit;
        // A character that the Windows Japanese code page holds under another code point
        // (the JIS twins, the dashes the output fix maps) is written as that one: not lost.
        const char16_t twin = windowsJapanese && !pair ? UnicodeToCP932Unit(unit) : unit;
        const qsizetype length = pair ? 2 : 1;
        if (twin == unit && Holds(c, target)) {
            i += length - 1;
            continue;
        }
        if (fitted.isNull()) fitted.reserve(size);
        fitted.append(QStringView(Text).mid(copied, i - copied));
        if (twin != unit && Holds(twin, target)) {
            fitted.append(QChar(twin));
        } else {
            fitted.append(Holds(LostMark, target) ? QChar(LostMark) : QChar(u'?'));
            *Lost = true;
        }
        i += length - 1;
        copied = i + 1;
    }
    if (copied == 0) return Text;
    fitted.append(QStringView(Text).mid(copied));
    return fitted;
}
