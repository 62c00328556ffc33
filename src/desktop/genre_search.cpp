/*
 * Substring search over a list that wraps around once and keeps no state between calls.
 */
#include "desktop/genre_search.h"

#include <QLocale>

int FindGenre(const QStringList& Items, int Selected, const QString& FindText) {
    const QLocale locale;
    const QString needle = locale.toUpper(FindText);
    // QString::contains finds the empty text everywhere; the list's search matches nothing.
    if (needle.isEmpty()) return -1;
    const int count = static_cast<int>(Items.size());
    // An index outside the list counts as no selection: with -1 the first loop covers every item
    // and the second runs zero times.
    if (Selected < -1 || Selected >= count) Selected = -1;
    const auto matches = [&](int Index) { return locale.toUpper(Items[Index]).contains(needle); };
    for (int index = Selected + 1; index < count; ++index) {
        if (matches(index)) return index;
    }
    for (int index = 0; index < Selected; ++index) {
        if (matches(index)) return index;
    }
    return -1;
}
