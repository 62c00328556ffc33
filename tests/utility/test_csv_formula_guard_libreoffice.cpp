// The CSV formula guard as a spreadsheet sees it: the file is opened by LibreOffice Calc
// (headless, its CSV import with formulas evaluated, as a double-click opens it) and the
// cells it shows are read back. Skipped where LibreOffice is not installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "independent_csv.h"
#include "utility/csv_save_file.h"

namespace {

// Texts a shop owner may write that a spreadsheet evaluates.
const TCsvCells Formulas{"=1+1",
                         "=A1",
                         "+81-3-1234",
                         "-2+3",
                         "@SUM(1)",
                         "=HYPERLINK(\"http://x.invalid/\",\"link\")",
                         "plain",
                         // Signs that come first only once the code page has dropped the
                         // invisible characters before them or written the dash otherwise.
                         QString::fromUtf16(u"\u200B=HYPERLINK(\"http://x.invalid/\",\"zw\")"),
                         QString::fromUtf16(u"\u2060\u00AD=2+2"),
                         QString::fromUtf16(u"\u2013" "1+1")};

// Writes the guarded row, then the same row unguarded, in the code page, and returns the
// rows as LibreOffice shows them (empty when the conversion failed).
QList<QStringList> AsLibreOfficeShowsIt(const QString& Office, TCodePageId CodePage,
                                        const QString& ImportCharset) {
    QTemporaryDir dir;
    const QString file = dir.filePath("guard.csv");
    {
        TCsvSaveFile csv(file, QStringLiteral("\n"), CodePage, cqDefault);
        EXPECT_TRUE(csv.Open(true));
        csv.SetFormulaGuard(true);
        EXPECT_TRUE(csv.Write(Formulas));
        csv.SetFormulaGuard(false);
        EXPECT_TRUE(csv.Write(Formulas));
        EXPECT_TRUE(csv.Close());
    }
    QProcess office;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path());
    office.setProcessEnvironment(environment);
    const QString out = dir.filePath("out");
    office.start(
        Office,
        {"--headless", "--norestore",
         "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
         // Comma, double quote, the file's character set; the rest as Calc's defaults.
         "--infilter=CSV:44,34," + ImportCharset,
         // What Calc shows, written back as UTF-8 CSV.
         "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out, file});
    EXPECT_TRUE(office.waitForFinished(240000));
    EXPECT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    return ReadCsvIndependently(out + "/guard.csv", "utf-8");
}

void ExpectGuardedAsText(TCodePageId CodePage, const QString& ImportCharset) {
    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty()) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed, so the formula guard is not read "
                        "back; scripts/install-deps installs libreoffice-calc-nogui";
    }
    const QList<QStringList> shown = AsLibreOfficeShowsIt(office, CodePage, ImportCharset);
    ASSERT_EQ(shown.size(), 2);
    // Guarded: no cell is evaluated; every text shows whole (less what the code page has no
    // place for), after the apostrophe that keeps it text.
    ASSERT_EQ(shown[0].size(), Formulas.size());
    for (qsizetype i = 0; i < 7; ++i) EXPECT_EQ(shown[0][i], TCsvUtility::GuardFormula(Formulas[i]));
    const bool shiftJis = ImportCharset == "64";
    EXPECT_EQ(shown[0][7], (shiftJis ? "'" : "'\u200B") +
                               QStringLiteral("=HYPERLINK(\"http://x.invalid/\",\"zw\")"));
    EXPECT_EQ(shown[0][8], (shiftJis ? "'" : "'\u2060\u00AD") + QStringLiteral("=2+2"));
    EXPECT_EQ(shown[0][9], QString::fromUtf16(shiftJis ? u"〓1+1" : u"\u20131+1"));
    // Unguarded, Calc evaluates them: what the guard is for.
    ASSERT_EQ(shown[1].size(), Formulas.size());
    EXPECT_EQ(shown[1][0], "2");
    EXPECT_EQ(shown[1][5], "link");
    if (ImportCharset == "64") {
        EXPECT_EQ(shown[1][7], "zw") << "the dropped character's trap";
    }
}

TEST(CsvFormulaGuardInLibreOffice, ShiftJis) { ExpectGuardedAsText(0, "64"); }

TEST(CsvFormulaGuardInLibreOffice, Utf8) { ExpectGuardedAsText(65001, "76"); }

}  // namespace
