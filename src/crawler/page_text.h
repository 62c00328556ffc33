#pragma once

#include <QString>
#include <QStringList>

// The small text operations the page parsers cut pages with. They work on exact,
// case-sensitive substrings; regular expressions are left to the parsers themselves.
class TPageText {
  public:
    // The text between the first StartText and the first EndText after it, both
    // excluded; empty when either is missing.
    static QString CutBetween(const QString& Text, const QString& StartText,
                              const QString& EndText);

    // Every piece that stands between a StartText and the next EndText, in order.
    // An unfinished piece at the end is dropped.
    static QStringList SplitBetween(const QString& Text, const QString& StartText,
                                    const QString& EndText);

    // Drops the front of Block up to and including the first Found. When Found does not
    // occur, the block still loses length(Found) - 1 characters from its front: the
    // information-page reader has always advanced this way and its results depend on it.
    static QString AdvancePast(const QString& Block, const QString& Found);

    // Removes leading and trailing characters at or below U+0020 (controls included).
    static QString StandardTrim(const QString& S);

    // A value as a person reads it, from the raw text a pattern captured: the HTML character
    // references decoded, every control character (a line break, a tab) made a space, then
    // the ends trimmed of spaces (U+0020, U+00A0 from "&nbsp;", U+3000), so that no value
    // keeps the CR of a CR LF line or holds a line break.
    static QString Value(const QString& Raw);
    // The same for a text whose references are decoded already (a line a parser had to
    // decode before cutting it): decoding twice would read "&amp;amp;" as "&".
    static QString DecodedValue(const QString& Decoded);
};
