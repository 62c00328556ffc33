/*
 * Exercises a writer that gathers new content under the name FileName() gives and puts it in the
 * target's place on Commit(). The tests follow that order: Open(), writing through a separate
 * QFile on FileName(), then Commit(). They then look at the target, at links leading to it and at
 * leftover part files, covering refused targets and an early cleanup as well.
 */
#include "utility/replacing_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "qstring_printer.h"

namespace {

// A file that cannot be opened gives a marker text, so a missing file is not mistaken for an empty
// one.
QByteArray ReadAll(const QString& FileName) {
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns void because gtest's ASSERT macros need it; a failure here leaves only this helper, and
// the calling test goes on.
void WriteAll(const QString& FileName, const QByteArray& Bytes) {
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

TEST(ReplacingFile, ALinkKeepsLeadingToTheReplacedFile) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.csv");
    const QString link = dir.filePath("link.csv");
    WriteAll(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    TReplacingFile file(link);
    ASSERT_TRUE(file.Open());
    WriteAll(file.FileName(), "new");
    ASSERT_TRUE(file.Commit());
    // A rename onto the link's own name would have turned the link into a plain file, so the link
    // and the content behind it are both checked.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(real), "new");
}

TEST(ReplacingFile, ALinkToNothingLeadsWhereItPoints) {
    QTemporaryDir dir;
    const QString link = dir.filePath("link.csv");
    ASSERT_TRUE(QFile::link(dir.filePath("new.csv"), link));
    TReplacingFile file(link);
    ASSERT_TRUE(file.Open());
    WriteAll(file.FileName(), "new");
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(dir.filePath("new.csv")), "new");
    // A link into a missing folder cannot be written, and stays a link.
    const QString dangling = dir.filePath("gone.csv");
    ASSERT_TRUE(QFile::link(dir.filePath("no/such/folder/x.csv"), dangling));
    TReplacingFile gone(dangling);
    EXPECT_FALSE(gone.Open());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

TEST(ReplacingFile, TargetsThatCannotBeReplacedAreRefusedUntouched) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    TReplacingFile folder(dir.filePath("folder"));
    EXPECT_FALSE(folder.Open());
    TReplacingFile missingFolder(dir.filePath("missing/x.csv"));
    EXPECT_FALSE(missingFolder.Open());
    EXPECT_FALSE(missingFolder.ErrorString().isEmpty());
    if (geteuid() != 0) {  // root may write anything
        const QString locked = dir.filePath("locked.csv");
        WriteAll(locked, "old");
        // Renaming over a file needs write permission on the folder, not on the file, so the
        // refusal has to come from the target's own mode.
        QFile::setPermissions(locked, QFile::ReadOwner);
        TReplacingFile file(locked);
        EXPECT_FALSE(file.Open());
        EXPECT_EQ(ReadAll(locked), "old");
    }
    // Hidden is needed to list names that begin with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST(ReplacingFile, ADeviceIsWrittenDirectly) {
    TReplacingFile file("/dev/null");
    ASSERT_TRUE(file.Open());
    // FileName() is the device itself, so no part file is renamed over it.
    EXPECT_EQ(file.FileName(), "/dev/null");
    EXPECT_TRUE(file.Commit());
}

TEST(ReplacingFile, AProgramEndingAtOnceLeavesNoPartBehind) {
    QTemporaryDir dir;
    const QString target = dir.filePath("shops.xlsx");
    WriteAll(target, "old");
    TReplacingFile file(target);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(QFile::exists(file.FileName()));
    RemoveLiveReplacingFiles();  // what the second Ctrl+C does before _exit
    EXPECT_FALSE(QFile::exists(file.FileName()));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_FALSE(file.Commit()) << "the removed file cannot take the target's place";
    EXPECT_EQ(ReadAll(target), "old");
}

}  // namespace
