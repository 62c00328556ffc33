#pragma once

#include <QString>
#include <QStringList>

// The comma-separated form in which the settings file keeps a list of texts.
class TCommaText {
public:
    // Entries joined with ","; an entry holding a character from U+0001 to U+0020, a double
    // quote or a comma is put in double quotes. A list of one empty entry gives "".
    static QString ToText(const QStringList& Entries);
    // The inverse, tolerant of hand-edited text: unquoted white space also separates entries,
    // and a missing closing quote takes the rest of the text. Reading stops at U+0000.
    static QStringList FromText(const QString& Text);
};
