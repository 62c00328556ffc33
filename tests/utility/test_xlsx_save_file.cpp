// The workbook writer, read back by an independent reader (Python's zipfile and xml.etree).
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "independent_workbook.h"
#include "qstring_printer.h"
#include "utility/xlsx_save_file.h"

namespace {

QString Q(const char16_t* Text) { return QString::fromUtf16(Text); }

TEST(XlsxSaveFile, EveryCellIsTheTextItWasGiven) {
    QTemporaryDir dir;
    const QString file = dir.filePath("table.xlsx");
    const QString longText(40000, u'長');
    QString underscored;
    while (underscored.size() < TXlsxSaveFile::MaxCellLength + 10) underscored += "_x0041_ ";
    const TCsvCells header{Q(u"郵便番号"), "TEL", "A", Q(u"住所"), "E"};
    // Texts a spreadsheet likes to take for something else, and texts an XML file cannot
    // hold as they are.
    const std::vector<std::pair<TCsvCells, TCsvCells>> rows{
        {{"0600001", "0312345678", "1e5", Q(u"東京都千代田区 1-2-3"), "2024-01-02"},
         {"0600001", "0312345678", "1e5", Q(u"東京都千代田区 1-2-3"), "2024-01-02"}},
        {{"=1+2", " lead and trail ", "TRUE", "a\r\nb\rc", QString("x") + QChar(0) + "y"},
         {"=1+2", " lead and trail ", "TRUE", "a\nb\nc", "xy"}},
        {{"", "\x01\x1f tab\t", "_x0041_ stays", Q(u"○"), longText},
         {"", "\x01\x1f tab\t", "_x0041_ stays", Q(u"○"),
          longText.left(TXlsxSaveFile::MaxCellLength)}},
        // A character beyond U+FFFF (two UTF-16 units) is never cut in two. A text full of
        // "_xHHHH_" keeps what the library takes with the escapes (7 characters each)
        // counted: 2,340 whole "_x0041_ " (32,760 with their escapes) and one "_".
        {{"", "", QString(TXlsxSaveFile::MaxCellLength - 1, u'a') + Q(u"\U00020B9F"), "",
          underscored},
         {"", "", QString(TXlsxSaveFile::MaxCellLength - 1, u'a'), "",
          underscored.left(2340 * 8 + 1)}},
    };

    TXlsxSaveFile workbook(file, "Vantrel");
    ASSERT_TRUE(workbook.Open());
    ASSERT_TRUE(workbook.WriteHeader(header));
    for (const auto& row : rows) ASSERT_TRUE(workbook.Write(row.first));
    ASSERT_TRUE(workbook.Close()) << workbook.ErrorString().toStdString();

    const TIndependentWorkbook read = ReadWorkbookIndependently(file);
    EXPECT_EQ(read.Sheets, QStringList{"Vantrel"});
    ASSERT_EQ(read.Rows.size(), 5);
    EXPECT_EQ(read.Rows[0], QStringList(header.begin(), header.end()));
    for (int i = 0; i < 4; ++i) {
        const QStringList expected(rows[i].second.begin(), rows[i].second.end());
        ASSERT_EQ(read.Rows[i + 1].size(), expected.size());
        for (int column = 0; column < expected.size(); ++column) {
            // Compared by size first: a cut cell's text is too long to be shown whole.
            EXPECT_EQ(read.Rows[i + 1][column].size(), expected[column].size())
                << "row " << i + 1 << " column " << column;
            EXPECT_TRUE(read.Rows[i + 1][column] == expected[column])
                << "row " << i + 1 << " column " << column << ": "
                << read.Rows[i + 1][column].left(80).toStdString();
        }
    }
    EXPECT_TRUE(AllCellsAreText(read)) << read.CellTypes.join(' ').toStdString();
    EXPECT_EQ(read.BoldRows, (QList<bool>{true, false, false, false, false}));
    EXPECT_EQ(read.Frozen, (QStringList{"1", "A2"}));
    EXPECT_EQ(read.Filter, "A1:E5");
    // Text format on every cell and column, so that a retyped "0600001" stays text; only
    // the cell with line breaks wraps.
    EXPECT_EQ(read.NotText, QStringList());
    EXPECT_TRUE(read.TextColumns);
    EXPECT_EQ(read.Wrapped, QStringList{"D3"});

    // Widths fit the content: the Japanese address is wider than the postcode, the cut long
    // cell does not make its column as wide as its text, and every column is given one.
    ASSERT_EQ(read.Widths.size(), 5u);
    for (const auto& width : read.Widths) {
        ASSERT_TRUE(width.has_value());
        EXPECT_GE(*width, TXlsxSaveFile::MinColumnWidth);
        EXPECT_LE(*width, TXlsxSaveFile::MaxColumnWidth + 1);
    }
    EXPECT_GT(*read.Widths[3], *read.Widths[0] + 5);
    EXPECT_GE(*read.Widths[4], TXlsxSaveFile::MaxColumnWidth);
}

TEST(XlsxSaveFile, AnEmptyTableIsTheHeaderAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("empty.xlsx");
    TXlsxSaveFile workbook(file, "Vantrel");
    ASSERT_TRUE(workbook.Open());
    ASSERT_TRUE(workbook.WriteHeader({"a", "b"}));
    ASSERT_TRUE(workbook.Close());
    const TIndependentWorkbook read = ReadWorkbookIndependently(file);
    EXPECT_EQ(read.Rows, (QList<QStringList>{{"a", "b"}}));
    EXPECT_EQ(read.Filter, "A1:B1");
}

TEST(XlsxSaveFile, WhatCannotBeWrittenIsReportedNotPassedOver) {
    QTemporaryDir dir;
    // A folder that does not exist: known at Open, before any row.
    TXlsxSaveFile missing(dir.filePath("no/such/folder.xlsx"), "Vantrel");
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(missing.Write({"a"}));
    EXPECT_FALSE(missing.Close());

    // A device that takes no byte: the package cannot be written at the end.
    TXlsxSaveFile full("/dev/full", "Vantrel");
    ASSERT_TRUE(full.Open());
    ASSERT_TRUE(full.WriteHeader({"a"}));
    ASSERT_TRUE(full.Write({"b"}));
    EXPECT_FALSE(full.Close());

    // The header is the first row or none.
    TXlsxSaveFile late(dir.filePath("late.xlsx"), "Vantrel");
    ASSERT_TRUE(late.Open());
    ASSERT_TRUE(late.Write({"a"}));
    EXPECT_FALSE(late.WriteHeader({"h"}));
}

// Writes Rows rows of varied text and returns whether every step, Close included, reported
// success.
bool WriteRows(const QString& File, int Rows) {
    TXlsxSaveFile workbook(File, "Vantrel");
    bool written = workbook.Open() && workbook.WriteHeader({"ID", "text"});
    for (int i = 0; written && i < Rows; ++i) {
        written = workbook.Write({QString::number(i), QString::number(i * 2654435761u, 36)});
    }
    return written && workbook.Close();
}

constexpr int Skipped = 77;

// Runs Body in a child process and returns its exit status (Skipped, 0 or 1).
int InChild(const std::function<int()>& Body) {
    const pid_t child = fork();
    if (child == 0) _exit(Body());
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// WriteRows in a child process whose files may not grow beyond FileSizeLimit bytes (0: no
// limit). The kernel refuses every write past the limit, as a disk that fills up does; the
// rows' temporary file is the largest file, so it meets the limit first.
bool CloseSucceedsWithin(const QString& File, rlim_t FileSizeLimit, int Rows) {
    return InChild([&] {
               if (FileSizeLimit > 0) {
                   signal(SIGXFSZ, SIG_IGN);
                   const rlimit limit{FileSizeLimit, FileSizeLimit};
                   setrlimit(RLIMIT_FSIZE, &limit);
               }
               return WriteRows(File, Rows) ? 0 : 1;
           }) == 0;
}

// WriteRows in a child process with a file system of SizeKiB KiB mounted at Folder in a
// mount namespace of its own (gone with the child), and the temporary folder on it when
// TempOnIt. Skipped where mounting is not permitted.
int CloseOnSmallDisk(const QString& Folder, int SizeKiB, bool TempOnIt, const QString& File,
                     int Rows) {
    return InChild([&] {
        const QByteArray folder = Folder.toLocal8Bit();
        const QByteArray size = "size=" + QByteArray::number(SizeKiB) + "k";
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.constData(), "tmpfs", 0, size.constData()) != 0) {
            return Skipped;
        }
        if (TempOnIt) setenv("TMPDIR", folder.constData(), 1);
        return WriteRows(File, Rows) ? 0 : 1;
    });
}

TEST(XlsxSaveFile, ADiskThatFillsUpFailsTheClose) {
    QTemporaryDir dir;
    constexpr int Rows = 20000;  // about 1.5 MB of rows, 0.3 MB packed
    EXPECT_TRUE(CloseSucceedsWithin(dir.filePath("room.xlsx"), 0, Rows));
    EXPECT_EQ(ReadWorkbookIndependently(dir.filePath("room.xlsx")).Rows.size(), Rows + 1);
    // Room for the packed file but not for the rows on their way into it: the library
    // alone would call this workbook written, cut short after some thousand rows. The
    // workbook that was there stays, and nothing is left beside it.
    for (const rlim_t limit : {rlim_t{1024 * 1024}, rlim_t{64 * 1024}}) {
        const QString earlier = dir.filePath("earlier.xlsx");
        ASSERT_TRUE(QFile::copy(dir.filePath("room.xlsx"), earlier) || QFile::exists(earlier));
        EXPECT_FALSE(CloseSucceedsWithin(earlier, limit, Rows * 2)) << limit;
        EXPECT_EQ(ReadWorkbookIndependently(earlier).Rows.size(), Rows + 1) << limit;
        EXPECT_EQ(QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

TEST(XlsxSaveFile, ASmallDiskFailsTheCloseWhereverItIsFull) {
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    // Rows file about 1.9 MB for 15,000 rows, packed 0.2 MB.
    const struct {
        const char* Name;
        int SizeKiB;
        bool TempOnIt;
        QString File;
        int Expected;
        int Rows = 15000;
    } cases[] = {
        // Room for everything: the control.
        {"Roomy", 16 * 1024, true, disk + "/roomy.xlsx", 0},
        // Room for the rows but not for the library's copy of them: without the check the
        // library packs a sheet cut short and calls it written.
        {"TempFullWhilePacking", 2600, true, dir.filePath("packing.xlsx"), 1},
        // The workbook's own folder cannot take the package.
        {"TargetFull", 64, false, disk + "/target.xlsx", 1},
        // A small workbook needs little room to pack: a small temporary folder will do.
        {"SmallWorkbookSmallTemp", 256, true, dir.filePath("small.xlsx"), 0, 50},
    };
    for (const auto& c : cases) {
        const int status = CloseOnSmallDisk(disk, c.SizeKiB, c.TempOnIt, c.File, c.Rows);
        if (status == Skipped) GTEST_SKIP() << "mounting a small file system is not permitted here";
        EXPECT_EQ(status, c.Expected) << c.Name;
    }
}

}  // namespace
