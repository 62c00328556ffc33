#pragma once

#include <QString>
#include <QStringList>

// The search of the genre list: the items after the selected one, then from the top up to
// it, the selected item itself never tested; letter case ignored by the locale's upper-casing;
// an empty find text matches nothing. Returns the index of the first match, or -1.
int FindGenre(const QStringList& Items, int Selected, const QString& FindText);
