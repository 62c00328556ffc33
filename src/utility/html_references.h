#pragma once

#include <QString>

// The character references of HTML, as a browser shows them.
class THtmlReferences {
  public:
    // Text with every complete reference replaced by its character: the named ones
    // ("&amp;", "&nbsp;", "&copy;", ...), decimal "&#12354;" and hexadecimal "&#x1F600;" (a
    // character beyond U+FFFF comes out as its surrogate pair). A reference needs its ";";
    // an "&" that starts none stays as it is, and nothing is decoded twice ("&amp;lt;" gives
    // "&lt;"). Numbers that stand for no character give U+FFFD.
    static QString Decode(const QString& Text);
};
