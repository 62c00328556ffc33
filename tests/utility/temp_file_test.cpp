/*
 * Checks temporary files that live as long as the last reference to them. Most tests point TMPDIR
 * at a folder of their own, create a file there and inspect its name, size and lifetime; others
 * cover a file removed early and a folder that does not exist.
 */
#include "utility/temp_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "qstring_printer.h"

using namespace Qt::StringLiterals;

namespace {

// Points $TMPDIR at a private folder for one test and restores it afterwards.
class TTmpDirOverride {
  public:
    explicit TTmpDirOverride(const QByteArray& Value) {
        if (qEnvironmentVariableIsSet("TMPDIR")) FOld = qgetenv("TMPDIR");
        qputenv("TMPDIR", Value);
    }
    ~TTmpDirOverride() {
        if (FOld)
            qputenv("TMPDIR", *FOld);
        else
            qunsetenv("TMPDIR");
    }

  private:
    std::optional<QByteArray> FOld;
};

TEST(TempFile, CreatesEmptyUniqueFileRemovedWithLastReference) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Declared after the folder, so TMPDIR is restored before the folder is deleted. The trailing
    // slash must not change the resulting path.
    TTmpDirOverride tmp(QFile::encodeName(folder.path() + u"/"_s));

    auto file = CreateTempFile();
    const QFileInfo info(file->GetFileName());
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    EXPECT_TRUE(info.fileName().startsWith(u"tmp"_s)) << info.fileName().toStdString();
    EXPECT_EQ(info.absolutePath(), QDir(folder.path()).absolutePath());
    // The unnamed second file loses its only reference at the end of this statement.
    EXPECT_NE(CreateTempFile()->GetFileName(), file->GetFileName());

    auto second = file;
    file.reset();
    EXPECT_TRUE(info.exists());
    second.reset();
    // Asks the disk by path, since a QFileInfo object may answer from its cache.
    EXPECT_FALSE(QFileInfo::exists(info.filePath()));
}

TEST(TempFile, ExtensionDotIsNotDoubled) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TTmpDirOverride tmp(QFile::encodeName(folder.path()));
    for (const QString& extension : {u"fdb"_s, u".fdb"_s}) {
        auto file = CreateTempFile(extension);
        const QFileInfo info(file->GetFileName());
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
        EXPECT_TRUE(info.fileName().startsWith(u"tmp"_s));
        EXPECT_TRUE(info.fileName().endsWith(u".fdb"_s)) << info.fileName().toStdString();
        EXPECT_FALSE(info.fileName().endsWith(u"..fdb"_s));
    }
    // An extension with a path separator could lead out of the temporary folder, so it is refused.
    EXPECT_THROW(CreateTempFile(u"/../x"_s), std::invalid_argument);
}

TEST(TempFile, FileAlreadyGoneIsIgnoredOnRelease) {
    auto file = CreateTempFile();
    // Deletes the file behind its owner's back, so the release finds nothing to remove.
    ASSERT_TRUE(QFile::remove(file->GetFileName()));
    EXPECT_NO_THROW(file.reset());
}

TEST(TempFile, MissingFolderThrowsSystemMessage) {
    TTmpDirOverride tmp("/nonexistent-vantrel-folder");
    try {
        CreateTempFile();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message has to carry the system's text for ENOENT, the error that creating a file in
        // a missing folder gives.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
}

}  // namespace
