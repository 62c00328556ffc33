#pragma once

#include <QString>
#include <ostream>

// Lets GoogleTest show texts readably in failure messages, line ends made visible.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    QString shown = Text;
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    *Out << '"' << shown.toStdString() << '"';
}
