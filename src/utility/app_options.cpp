/*
 * Keeps the one set of options for the process and turns texts for waits into milliseconds, with
 * an empty result for texts outside the allowed range.
 */
#include "utility/app_options.h"

TAppOptions& AppOptions() {
    static TAppOptions options;
    return options;
}

std::optional<int> ParseMilliseconds(const QString& Value) {
    bool ok = false;
    const int result = Value.toInt(&ok);
    // toInt returns 0 on failure, so ok is what tells "abc" from a real 0.
    if (!ok || result < 0) return std::nullopt;
    return result;
}

QString MillisecondsUsageError(const QString& Option, const QString& Value) {
    return QStringLiteral("%1 needs a whole number of milliseconds (0 or more), not \"%2\"")
        .arg(Option, Value);
}

std::optional<int> ParseMaxWaitSeconds(const QString& Value) {
    constexpr int Day = 24 * 60 * 60;
    bool ok = false;
    const int seconds = Value.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > Day) return std::nullopt;
    // The day limit keeps this within an int: 86400 gives 86,400,000.
    return seconds * 1000;
}

QString MaxWaitUsageError(const QString& Option, const QString& Value) {
    return QStringLiteral("%1 needs a whole number of seconds from 1 to 86400, not \"%2\"")
        .arg(Option, Value);
}
