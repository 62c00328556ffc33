// The workbook writer, read back by an independent reader (Python's zipfile and xml.etree).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "independent_workbook.h"
#include "qstring_printer.h"
#include "utility/xlsx_save_file.h"

namespace {

QString Q(const char16_t* Text) { return QString::fromUtf16(Text); }

TEST(XlsxSaveFile, EveryCellIsTheTextItWasGiven) {
    QTemporaryDir dir;
    const QString file = dir.filePath("table.xlsx");
    const QString longText(40000, u'長');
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
    };

    TXlsxSaveFile workbook(file, "Vantrel");
    ASSERT_TRUE(workbook.Open());
    ASSERT_TRUE(workbook.WriteHeader(header));
    for (const auto& row : rows) ASSERT_TRUE(workbook.Write(row.first));
    ASSERT_TRUE(workbook.Close()) << workbook.ErrorString().toStdString();

    const TIndependentWorkbook read = ReadWorkbookIndependently(file);
    EXPECT_EQ(read.Sheets, QStringList{"Vantrel"});
    ASSERT_EQ(read.Rows.size(), 4);
    EXPECT_EQ(read.Rows[0], QStringList(header.begin(), header.end()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.Rows[i + 1], QStringList(rows[i].second.begin(), rows[i].second.end()))
            << "row " << i + 1;
    }
    EXPECT_TRUE(AllCellsAreText(read)) << read.CellTypes.join(' ').toStdString();
    EXPECT_EQ(read.BoldRows, (QList<bool>{true, false, false, false}));
    EXPECT_EQ(read.Frozen, (QStringList{"1", "A2"}));
    EXPECT_EQ(read.Filter, "A1:E4");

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

// Writes Rows rows of varied text in a child process whose files may not grow beyond
// FileSizeLimit bytes (0: no limit) and returns whether Close reported success. The
// kernel refuses every write past the limit, as a disk that fills up does; the rows'
// temporary file is the largest file, so it meets the limit first.
bool CloseSucceedsWithin(const QString& File, rlim_t FileSizeLimit, int Rows) {
    const pid_t child = fork();
    if (child == 0) {
        if (FileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{FileSizeLimit, FileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        TXlsxSaveFile workbook(File, "Vantrel");
        bool written = workbook.Open() && workbook.WriteHeader({"ID", "text"});
        for (int i = 0; written && i < Rows; ++i) {
            written = workbook.Write({QString::number(i), QString::number(i * 2654435761u, 36)});
        }
        _exit(written && workbook.Close() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(XlsxSaveFile, ADiskThatFillsUpFailsTheClose) {
    QTemporaryDir dir;
    constexpr int Rows = 20000;  // about 1.5 MB of rows, 0.3 MB packed
    EXPECT_TRUE(CloseSucceedsWithin(dir.filePath("room.xlsx"), 0, Rows));
    EXPECT_EQ(ReadWorkbookIndependently(dir.filePath("room.xlsx")).Rows.size(), Rows + 1);
    // Room for the packed file but not for the rows on their way into it: the library
    // alone would call this workbook written, cut short after some thousand rows.
    EXPECT_FALSE(CloseSucceedsWithin(dir.filePath("full.xlsx"), 1024 * 1024, Rows));
    // No room even for the packed file.
    EXPECT_FALSE(CloseSucceedsWithin(dir.filePath("tiny.xlsx"), 64 * 1024, Rows));
}

}  // namespace
