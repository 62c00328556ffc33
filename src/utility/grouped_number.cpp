/*
 * Formats with English rules whatever the user's locale, so 1234567 gives "1,234,567".
 */
#include "utility/grouped_number.h"

#include <QLocale>

QString GroupedNumber(int Number) { return QLocale(QLocale::English).toString(Number); }
