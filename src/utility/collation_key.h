#pragma once

#include <QByteArray>
#include <QString>

// Sort keys of ICU's root collation, whose order puts kana of either script and width
// together in kana order, Latin letters of either case and width together, and digits before
// letters. Two keys compare byte by byte in the order of their texts, so a key kept in a
// binary column lets the database sort by it without collating anything itself.
class TCollationKey {
  public:
    // The first MaxBytes bytes of Text's key. A key holds every character's first-level
    // weight before any finer level, so a cut key still orders by the text's letters; only
    // texts alike in their first MaxBytes bytes of weights tie.
    static QByteArray Of(const QString& Text, int MaxBytes);
};
