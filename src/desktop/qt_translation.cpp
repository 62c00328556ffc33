/*
 * Tries three folders in order for Qt's Japanese texts and installs the first catalogue that
 * loads, so a copy shipped with the program wins over Qt's own.
 */
#include "desktop/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtTranslation(QCoreApplication& Application) {
    // The program's texts are Japanese whatever the system's language: Qt's must match.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QStringList folders = {
        programFolder.filePath(QStringLiteral("translations")),
        programFolder.filePath(QStringLiteral("../share/vantrel/translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    // Installing a translator does not pass on its ownership: the application as parent keeps it
    // alive, and a failed search deletes it by hand.
    auto* translator = new QTranslator(&Application);
    for (const QString& folder : folders) {
        if (translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}
