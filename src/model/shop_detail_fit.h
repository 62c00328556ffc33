#pragma once

#include <QStringList>

#include "model/shop.h"

// The company details of an information page can be longer than the SHOPS columns that hold
// them (a page that repeats a block, a runaway field). Rather than lose all nine fields to
// the one that does not fit, each too long field is cut to its column's declared length.
// Returns the column captions of the export ("社名", "住所", ...) of the fields that were
// cut, in column order; empty when everything fitted.
QStringList FitShopDetailToColumns(TShop& Shop);

// Text cut to at most MaxChars characters and 3 * MaxChars bytes of UTF-8, which every
// Unicode column declared with MaxChars takes. A character outside the BMP is never split.
QString CutToColumn(const QString& Text, int MaxChars);

// Text cut to at most MaxBytes bytes of UTF-8, a character never split: what a column of the
// engine's UNICODE_FSS set takes, which limits its bytes only (three per declared character).
QString CutToUtf8Bytes(const QString& Text, qsizetype MaxBytes);
