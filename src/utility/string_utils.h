#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class QIODevice;

// Code pages use the Windows numbering: 0 the ANSI code page (AppOptions().AnsiCodePage),
// 932 Shift_JIS, 1200/1201 UTF-16 LE/BE, 20932 EUC-JP, 65001 UTF-8, 65535 raw bytes.
using TCodePageId = std::uint16_t;

// The locale-mapping flag that asks Convert for half-width forms.
inline constexpr std::uint32_t LCMAP_HALFWIDTH = 0x00400000;

// Stateless text helpers. Bytes (QByteArray) exist only at the edges; everything else is QString.
class TStringUtils {
public:
    // Whole content of a seekable device, from position 0; always the device's size.
    static QByteArray ReadByteFromStream(QIODevice& Stream);

    // Bytes to text through the code page's converter, then MappingFixIn. Never throws:
    // bad bytes become the replacement character, an unknown code page gives empty text.
    static QString ToUnicode(const QByteArray& S, TCodePageId CodePage);
    // MappingFixOut, then text to bytes. Stops at the first U+0000; unmappable characters
    // become the code page's default character ('?'); an unknown code page gives no bytes.
    static QByteArray UnicodeToAnsi(const QString& S, TCodePageId CodePage);
    static QByteArray UnicodeToUTF16LE(const QString& S);
    static QByteArray UnicodeToUTF16BE(const QString& S);

    static bool HasUtf8Bom(const QByteArray& Text);
    static bool HasUtf16LEBom(const QByteArray& Text);
    static bool HasUtf16BEBom(const QByteArray& Text);

    static QString MappingFixIn(const QString& S, TCodePageId CodePage);
    static QString MappingFixOut(const QString& S, TCodePageId CodePage);

    // Locale mapping; only LCMAP_HALFWIDTH is supported (full-width forms to half-width).
    // Returns Text unchanged when nothing can be mapped.
    static QString Convert(const QString& Text, std::uint32_t dwMapFlags);
    // Builds the half-width mapping's rules, which the first Convert would otherwise wait for
    // (tens of milliseconds), so that another thread can do it ahead. Any thread, any time.
    static void PrepareHalfWidth();

    static QString Join(const QStringList& Strings, const QString& Sep);
    // Strips U+0020 and U+3000 from both ends; other white space stays.
    static QString Trim(const QString& S);
    static QString TrimNullText(const QString& S);
};

// The preamble (byte-order mark) a file in a code page begins with.
class TCodePage {
public:
    // EF BB BF for 65001, FF FE for 1200, FE FF for 1201, empty for other known code pages.
    // Throws std::invalid_argument for a code page no converter knows.
    static QByteArray GetPreamble(TCodePageId CodePage);
    // The code page that 0 stands for (AppOptions().AnsiCodePage).
    static TCodePageId AnsiCodePage();
};
