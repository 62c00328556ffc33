#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of a program that a test starts: the test's own, except that the leak check
// at the program's exit (sanitizer build) is off. That check sometimes crashes while it walks
// the dynamic thread-local storage of the libraries the database engine loads ("Tracer caught
// signal 11", a fault of the checker, not of the program), and its crash turns the program's
// exit status into 1. The same code runs inside the test programs, whose exit still checks.
inline QProcessEnvironment ProgramEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString options = env.value(QStringLiteral("LSAN_OPTIONS"));
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               options + (options.isEmpty() ? QString() : QStringLiteral(":")) +
                   QStringLiteral("detect_leaks=0"));
    return env;
}
