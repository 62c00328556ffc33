/*
 * Exercises CheckCsvTarget on real paths in temporary directories: it must throw ECsvTargetError
 * where a file cannot be opened, and otherwise return leaving the disk as it was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cli/csv_target.h"

namespace {

QByteArray ReadAll(const QString& FileName) {
    QFile file(FileName);
    // The marker keeps a failed open from looking like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(CsvTarget, APathTheExportCannotOpenIsRefusedBeforeTheCollection) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    // An existing directory, then a file whose parent directory does not exist.
    for (const QString& path : {dir.filePath("folder"), dir.filePath("missing/out.csv")}) {
        try {
            CheckCsvTarget(path);
            ADD_FAILURE() << "accepted " << path.toStdString();
        } catch (const ECsvTargetError& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.startsWith(QStringLiteral("ファイルのオープンに失敗しました。\n")));
            EXPECT_TRUE(message.contains(path)) << error.what();
        }
    }
    // Refusing the second path must not create its parent directory.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

TEST(CsvTarget, AWritablePathIsLeftAsItWas) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("old.csv");
    {
        // Leaving this block closes the file, so its six bytes are written out before the check
        // runs.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept\r\n");
    }
    EXPECT_NO_THROW(CheckCsvTarget(existing));
    EXPECT_EQ(ReadAll(existing), "kept\r\n");

    const QString fresh = dir.filePath("new.csv");
    EXPECT_NO_THROW(CheckCsvTarget(fresh));
    EXPECT_FALSE(QFile::exists(fresh)) << "the check must not leave a file behind";
}

}  // namespace
