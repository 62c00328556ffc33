/*
 * Measures and cuts text by the columns it takes on a terminal, not by its UTF-16 length.
 * DisplayWidth and CutToColumns both walk the text through ForEachCharacter, which joins surrogate
 * pairs and prices each code point with CharacterWidth, so the two agree. TerminalColumns asks the
 * system for the limit such a cut needs.
 */
#include "cli/terminal_width.h"

#include <sys/ioctl.h>
#include <unicode/uchar.h>

namespace {

int CharacterWidth(char32_t CodePoint) {
    switch (u_charType(CodePoint)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR:
            return 0;
        default:
            break;
    }
    const int eastAsian = u_getIntPropertyValue(CodePoint, UCHAR_EAST_ASIAN_WIDTH);
    return eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
}

// Calls Visit(width, end) for each character, end being the UTF-16 index after it; stops
// when Visit returns false.
template <typename TVisit>
void ForEachCharacter(const QString& Text, TVisit Visit) {
    for (qsizetype i = 0; i < Text.size();) {
        const bool pair =
            Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate();
        // A surrogate without its partner passes as a character of its own, so the walk still
        // advances.
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(Text[i], Text[i + 1]) : Text[i].unicode();
        i += pair ? 2 : 1;
        if (!Visit(CharacterWidth(codePoint), i)) return;
    }
}

}  // namespace

int DisplayWidth(const QString& Text) {
    int width = 0;
    ForEachCharacter(Text, [&](int Width, qsizetype) {
        width += Width;
        return true;
    });
    return width;
}

QString CutToColumns(const QString& Text, int Columns) {
    int width = 0;
    qsizetype end = 0;
    ForEachCharacter(Text, [&](int Width, qsizetype After) {
        // With 5 columns, wide characters stop after two, since 4 + 2 > 5. Zero-width marks still
        // pass at the limit.
        if (width + Width > Columns) return false;
        width += Width;
        end = After;
        return true;
    });
    return Text.left(end);
}

int TerminalColumns(int Fd) {
    winsize size{};
    if (ioctl(Fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}
