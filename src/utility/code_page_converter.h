#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "utility/string_utils.h"

// The code pages that the utility folder converts by hand or tells apart by their number.
namespace CodePageIds {
inline constexpr TCodePageId Utf16LE = 1200;
inline constexpr TCodePageId Utf16BE = 1201;
inline constexpr TCodePageId EucJp = 20932;
inline constexpr TCodePageId EucJpSecond = 51932;
inline constexpr TCodePageId Utf7 = 65000;
inline constexpr TCodePageId Utf8 = 65001;
inline constexpr TCodePageId RawBytes = 65535;
}  // namespace CodePageIds

// The byte/text conversion primitives behind TStringUtils, on ICU converters. Code pages
// 1200, 1201 and 65535 never reach here: they are converted by hand. Internal to the
// utility folder.
class TCodePageConverter {
  public:
    // Whether a converter exists for the (already resolved, non-zero) code page.
    static bool IsKnown(TCodePageId CodePage);
    // Bytes to text; malformed input becomes U+FFFD. Empty text for an unknown code page.
    static QString AnsiToUTF16(const char* Bytes, qsizetype Length, TCodePageId CodePage);
    // Text to bytes; unmappable characters become '?'. No bytes for an unknown code page.
    static QByteArray UTF16ToAnsi(const QString& Text, TCodePageId CodePage);
    // What writing one character in the code page makes of it, without the converter's
    // fallbacks (which write a look-alike: 鷗 as 鴎) or its substitute: Held by a mapping
    // both ways; Dropped when the converter writes nothing for it (ICU skips the
    // default-ignorable characters it cannot map, U+200B, U+2060, U+00AD, ...); Missing
    // otherwise, and for an unknown code page.
    enum class TFate : std::uint8_t { Held, Dropped, Missing };
    static TFate FateOf(char32_t CodePoint, TCodePageId CodePage);
};
