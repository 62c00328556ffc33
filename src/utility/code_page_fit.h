#pragma once

#include <QString>

#include "utility/string_utils.h"

// Fits text to a code page before it is written in it, so that nothing is changed silently:
// a character the code page lacks becomes one mark that says so, never the converter's
// look-alike ("鷗" is not written as "鴎", another character and so another name).
class TCodePageFit {
  public:
    // The mark of a lost character: the geta mark, customary in Japanese text for a
    // character that cannot be set, and unlike "?" never part of a shop's own text.
    static constexpr char16_t LostMark = u'〓';

    // Whether the code page's bytes can lose characters (false for the Unicode forms).
    static bool CanLose(TCodePageId CodePage);
    // Text in which every character the code page (0: the ANSI code page) does not hold
    // is LostMark ("?" where the code page has no geta mark either); a character beyond
    // U+FFFF counts as one. The Japanese pages' usual variants of one JIS character (WAVE
    // DASH and FULLWIDTH TILDE, MINUS SIGN and FULLWIDTH HYPHEN-MINUS, ...) are written as
    // the code page's form, as TStringUtils::UnicodeToAnsi does; a dash the converter would
    // write as a hyphen-minus is another sign, and so lost. An invisible character that the
    // converter writes nothing for (U+200B, U+2060, U+00AD, ...) is left out without being
    // lost. The result is the text the file will hold, character for character. Lost is set
    // to whether anything was lost.
    static QString Fit(const QString& Text, TCodePageId CodePage, bool* Lost);
};
