#include "utility/code_page_fit.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "utility/code_page_converter.h"
#include "utility/mapping_fix.h"

using namespace CodePageIds;

namespace {

using TFate = TCodePageConverter::TFate;

// What the code page makes of each character of the Basic Multilingual Plane, asked of the
// converter once per character and code page and thread: 0 not asked yet, else the fate + 1.
TFate FateOf(char32_t CodePoint, TCodePageId CodePage) {
    if (CodePoint > 0xFFFF) return TCodePageConverter::FateOf(CodePoint, CodePage);
    thread_local std::unordered_map<TCodePageId, std::vector<std::uint8_t>> tables;
    std::vector<std::uint8_t>& table = tables[CodePage];
    if (table.empty()) table.resize(0x10000, 0);
    std::uint8_t& answer = table[CodePoint];
    if (answer == 0) {
        answer = static_cast<std::uint8_t>(TCodePageConverter::FateOf(CodePoint, CodePage)) + 1;
    }
    return static_cast<TFate>(answer - 1);
}

// Whether the Windows Japanese code page's form of a character is another visible sign
// rather than the same JIS character under another code point: the dashes it writes as a
// hyphen-minus ("–" as "-", which also turns "–1+2" into a formula).
bool IsLookAlike(char16_t Unit, char16_t Twin) { return Twin < 0x80 || Unit == 0xFE58; }

// What stands in the file for a character the code page does not hold as it is: its twin
// when the code page holds that, else the lost mark ("?" where the code page lacks even
// that), which sets Lost.
QChar WrittenFormOf(char16_t Unit, char16_t Twin, TCodePageId CodePage, bool* Lost) {
    if (Twin != Unit && Twin != TCodePageFit::LostMark && FateOf(Twin, CodePage) == TFate::Held) {
        return QChar(Twin);
    }
    *Lost = true;
    return FateOf(TCodePageFit::LostMark, CodePage) == TFate::Held ? QChar(TCodePageFit::LostMark)
                                                                  : QChar(u'?');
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
        // (the JIS twins) is written as that one: not lost.
        char16_t twin = windowsJapanese && !pair ? UnicodeToCP932Unit(unit) : unit;
        if (twin != unit && IsLookAlike(unit, twin)) twin = LostMark;
        const qsizetype length = pair ? 2 : 1;
        const TFate fate = twin == unit ? FateOf(c, target) : TFate::Missing;
        if (fate == TFate::Held) {
            i += length - 1;
            continue;
        }
        if (fitted.isNull()) fitted.reserve(size);
        fitted.append(QStringView(Text).mid(copied, i - copied));
        // A dropped character is left out here, so that the text judged afterwards (by the
        // formula guard) is the text the file holds; it showed nothing, so nothing is lost.
        if (fate != TFate::Dropped) fitted.append(WrittenFormOf(unit, twin, target, Lost));
        i += length - 1;
        copied = i + 1;
    }
    if (copied == 0) return Text;
    fitted.append(QStringView(Text).mid(copied));
    return fitted;
}
