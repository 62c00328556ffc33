/*
 * Exports SHOPS to Shift_JIS CSV, UTF-8 CSV and a workbook, and reads the files back with readers
 * other than the exporter. Each test fills a new database through AddShops, calls SaveToFile with
 * the shared query and compares the file with literal texts or with ExpectedTable, which builds
 * the table from its own select. Paging, quoting, characters that Shift_JIS lacks, formula
 * guarding and file errors are covered. The CSV comparisons need python3 on the path.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "../utility/qstring_printer.h"
#include "independent_workbook.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"
#include "utility/app_options.h"
#include "utility/string_utils.h"
#include "utility/temp_file.h"

namespace {

// The columns of SHOPS a test fills, in this order; a null QString is stored as null.
struct TShopRow {
    qint32 ID = 0;
    // A text left out of the initialiser is a null QString. "" is not null and is stored as an
    // empty string, so the two cases can be told apart.
    QString Url{}, Genre{}, ShopName{}, CompanyName{}, PostCode{}, Address{}, Tel{}, Fax{},
        AdministrationPerson{}, SecurityPerson{}, Email{}, Spam{}, ShopUrl{}, Checked{};
};

QByteArray ReadAll(const QString& FileName) {
    QFile file(FileName);
    // The placeholder makes a missing file fail the comparison visibly instead of looking like an
    // empty one.
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

// Every record of a CSV file as read by an independent reader: Python's csv module over
// the file decoded with a Python codec.
QList<QStringList> ReadWithPython(const QString& FileName, const QString& Encoding = "cp932") {
    QProcess python;
    // newline='' hands line breaks inside cells to the csv module unchanged. json.dumps escapes
    // non-ASCII characters by default, so the encoding of the output pipe does not matter.
    python.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n",
                             FileName, Encoding});
    // Waits for 30 seconds at most. A failure is recorded here and an empty list returned, so
    // callers that index the result must first assert its size.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        rows.append(row.toVariant().toStringList());
    }
    return rows;
}

// Gives each test a new database file and a folder for its exports.
class ShopTableExportTest : public testing::Test {
  protected:
    ShopTableExportTest() : FDbFile(CreateTempFile(QStringLiteral(".fdb"))) {
        FData.CreateNew(FDbFile->GetFileName());
        FCsv = FDir.filePath("shops.csv");
    }

    void AddShops(const std::vector<TShopRow>& Rows) {
        TDbQuery& query = FData.WorkQuery;
        // One transaction covers all the rows and is committed at the end, so the exports that
        // follow read committed data.
        TDBUtils::EnsureTransaction(FData.WorkTransaction);
        query.SetSQL(
            "insert into SHOPS (ID, URL, GENRE, SHOP_NAME, COMPANY_NAME, POSTCODE, ADDRESS, TEL, "
            "FAX, ADMINISTRATION_PERSON, SECURITY_PERSON, EMAIL, SPAM, SHOP_URL, CHECKED) values "
            "(:ID, :URL, :GENRE, :SHOP_NAME, :COMPANY_NAME, :POSTCODE, :ADDRESS, :TEL, :FAX, "
            ":ADMINISTRATION_PERSON, :SECURITY_PERSON, :EMAIL, :SPAM, :SHOP_URL, :CHECKED)");
        for (const TShopRow& row : Rows) {
            query.ParamByName("ID").SetAsInteger(row.ID);
            // Values are matched to parameters by name, so the order of this table has no effect.
            const std::pair<const char*, const QString*> texts[] = {
                {"URL", &row.Url},
                {"GENRE", &row.Genre},
                {"SHOP_NAME", &row.ShopName},
                {"COMPANY_NAME", &row.CompanyName},
                {"POSTCODE", &row.PostCode},
                {"ADDRESS", &row.Address},
                {"TEL", &row.Tel},
                {"FAX", &row.Fax},
                {"ADMINISTRATION_PERSON", &row.AdministrationPerson},
                {"SECURITY_PERSON", &row.SecurityPerson},
                {"EMAIL", &row.Email},
                {"SPAM", &row.Spam},
                {"SHOP_URL", &row.ShopUrl},
                {"CHECKED", &row.Checked},
            };
            for (const auto& [name, value] : texts) {
                TDbParam& param = query.ParamByName(name);
                // Either branch sets the parameter, so no value can carry over from the row
                // before.
                value->isNull() ? param.Clear() : param.SetAsString(*value);
            }
            query.ExecSQL();
        }
        FData.WorkTransaction.Commit();
    }

    // Plain shops named "S<ID>" with nothing but the listing columns.
    void AddPlainShops(const std::vector<qint32>& IDs) {
        // The rows are inserted in the order given, which lets a test pass unsorted numbers.
        std::vector<TShopRow> rows;
        for (qint32 id : IDs) {
            // Number 7 becomes code "c7", an address ending in "/c7/" and the name "S7".
            const QString code = QStringLiteral("c%1").arg(id);
            rows.push_back({.ID = id,
                            .Url = Root() + code + "/",
                            .Genre = "g",
                            .ShopName = QStringLiteral("S%1").arg(id),
                            .ShopUrl = code});
        }
        AddShops(rows);
    }

    // Column 2 of every shop line.
    QStringList ExportedNames(int RecordCount) {
        // Passes a page size in place of a format, so the file is read back as code page 932.
        TShopRepository::SaveToFile(FData.WorkQuery, FCsv, RecordCount);
        const QStringList lines = TStringUtils::ToUnicode(ReadAll(FCsv), 932).split("\r\n");
        QStringList names;
        // Skips the header and the empty piece after the last line end: three shops give five
        // pieces, and i runs from 1 to 3. Splitting at bare commas works because the plain shops
        // need no quoting.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) names.append(lines[i].section(',', 1, 1));
        EXPECT_EQ(lines.last(), QString());
        return names;
    }

    static QString Root() { return AppOptions().MarketplaceRootUrl; }

    // What the database holds, as every export should show it: the header, then each shop
    // in number order, line breaks as one LF.
    QList<QStringList> ExpectedTable() {
        // The header comes from the repository itself; the test with the empty table checks the
        // exported header against a literal.
        QList<QStringList> expected{TShopRepository::GetCsvHeader()};
        TDbQuery& query = FData.WorkQuery;
        query.SetSQL("select * from SHOPS order by ID");
        for (query.Open(); !query.Eof(); query.Next()) {
            auto text = [&query](const char* Name) {
                QString value = query.FieldByName(Name).AsString();
                // The pair has to be replaced first. In the other order "\r\n" would become two
                // line feeds.
                return value.replace("\r\n", "\n").replace('\r', '\n');
            };
            const QString url = text("URL");
            // Section -2 is the text between the last two slashes, as in "…/full-shop/". Without a
            // final slash the code is empty, and the address becomes the root followed by
            // "/info.html".
            const QString code = url.endsWith('/') ? url.section('/', -2, -2) : QString();
            expected.append({text("GENRE"), text("SHOP_NAME"), Root() + code + "/info.html",
                             text("COMPANY_NAME"), text("POSTCODE"), text("ADDRESS"), text("TEL"),
                             text("FAX"), text("ADMINISTRATION_PERSON"), text("SECURITY_PERSON"),
                             text("EMAIL"), text("SPAM"), text("CHECKED")});
        }
        query.Close();
        return expected;
    }

    // A shop with every detail, one with none, and one whose URL has no shop code.
    void AddVariedShops() {
        const QString marked = QString::fromUtf16(u"○");
        // The first shop collects the difficult texts: quotes, a comma, a CR LF pair, a lone CR, a
        // wide space, and an empty FAX beside the null ones of the second shop. The numbers 1, 2
        // and 5 leave a gap.
        AddShops({
            {.ID = 1,
             .Url = Root() + "full-shop/",
             .Genre = QString::fromUtf16(u"食品・飲料"),
             .ShopName = QString::fromUtf16(u"見本\u3000商店"),
             .CompanyName = "Sample \"Trading\" Co.",
             .PostCode = "123-4567",
             .Address = QString::fromUtf16(u"東京都 千代田区1-2,3"),
             .Tel = "03-0000-0000",
             .Fax = "",
             .AdministrationPerson = "line one\r\nline two",
             .SecurityPerson = "a\rb",
             .Email = "shop@example.invalid",
             .Spam = marked,
             .ShopUrl = "full-shop",
             .Checked = marked},
            // Details never fetched: the columns are null.
            {.ID = 2, .Url = Root() + "bare/", .Genre = "g", .ShopName = "bare", .ShopUrl = "bare"},
            // No final "/": the information address has no shop code.
            {.ID = 5,
             .Url = Root() + "noslash",
             .Genre = "g",
             .ShopName = ",",
             .ShopUrl = "noslash"},
        });
    }

    // Members are destroyed in reverse order: the database object goes first, then its file, and
    // this folder with the exports last.
    QTemporaryDir FDir;
    QString FCsv;
    std::shared_ptr<ITempFile> FDbFile;  // outlives the connection
    TShopDatabase FData;
};

// The exact header text with its line end. Its length also serves as the offset of the first shop
// line.
const QString HeaderLine = QString::fromUtf16(
    u"ジャンル,店舗名,URL,社名,郵便番号,住所,TEL,FAX,店舗運営責任者,店舗セキュリティ責任者,"
    u"店舗連絡先,特定電子メール,チェックリスト\r\n");

TEST_F(ShopTableExportTest, EmptyTableReplacesTheFileWithTheHeaderOnly) {
    // The target already exists, so text kept from it or a header appended to it would show.
    QFile old(FCsv);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older, longer export\r\nwith two lines\r\n");
    old.close();

    TShopRepository::SaveToFile(FData.WorkQuery, FCsv);
    EXPECT_EQ(TStringUtils::ToUnicode(ReadAll(FCsv), 932), HeaderLine);
    EXPECT_FALSE(FData.WorkQuery.Active());
}

TEST_F(ShopTableExportTest, PagesCoverEveryShopOnceInNumberOrder) {
    const struct {
        const char* Name;
        int Shops;
        int RecordCount;
    } cases[] = {
        {"PageOfOne", 3, 1},
        {"ExactlyOnePage", 1000, 1000},
        {"OneMoreThanAPage", 1001, 1000},
    };
    // The table grows from case to case: shops 1 to 3, then 4 to 1000, then 1001. The number
    // present is therefore also the highest number.
    qint32 added = 0;
    for (const auto& c : cases) {
        std::vector<qint32> ids;
        for (qint32 id = added + 1; id <= c.Shops; ++id) ids.push_back(id);
        AddPlainShops(ids);
        added = std::max(added, c.Shops);
        const QStringList names = ExportedNames(c.RecordCount);
        // An assertion and not an expectation, because the loop below indexes names up to this
        // size.
        ASSERT_EQ(names.size(), added) << c.Name;
        for (qint32 i = 0; i < added; ++i) {
            // Comparing each position finds a shop that is skipped, repeated or out of order at a
            // page boundary.
            ASSERT_EQ(names[i], QStringLiteral("S%1").arg(i + 1)) << c.Name;
        }
    }
}

TEST_F(ShopTableExportTest, GapsInTheNumbersDoNotShortenAPage) {
    // With two shops to a page the pages are 3 and 7, 20 and 41, then 1000. Pages cut by ranges of
    // numbers would come out short or empty.
    AddPlainShops({20, 3, 7, 1000, 41});
    EXPECT_EQ(ExportedNames(2), (QStringList{"S3", "S7", "S20", "S41", "S1000"}));
}

TEST_F(ShopTableExportTest, PythonReadsBackWhatTheDatabaseHolds) {
    AddVariedShops();
    TShopRepository::SaveToFile(FData.WorkQuery, FCsv);

    const QList<QStringList> expected = ExpectedTable();
    // The header and three shops; the fixed indexes below rely on it.
    ASSERT_EQ(expected.size(), 4);
    // Two literal addresses check ExpectedTable itself, so that a mistake there cannot pass
    // unnoticed together with one in the export.
    EXPECT_EQ(expected[1][2], Root() + "full-shop/info.html");
    EXPECT_EQ(expected[3][2], Root() + "/info.html");
    // Null and empty texts compare equal in Qt, so null columns match the empty cells that Python
    // reports.
    EXPECT_EQ(ReadWithPython(FCsv), expected);

    // The shape Python does not show: quoting, line breaks inside cells, record ends.
    const QString marked = QString::fromUtf16(u"○");
    const QString text = TStringUtils::ToUnicode(ReadAll(FCsv), 932);
    // A cell is quoted when it holds a comma, a quote or a line break, and inner quotes are
    // doubled. Breaks inside a cell are a single LF while records end in CR LF. The bare shop has
    // ten commas after its address, one for each remaining column of the thirteen.
    EXPECT_EQ(text.mid(HeaderLine.size()),
              QString::fromUtf16(u"食品・飲料,見本\u3000商店,") + Root() +
                  "full-shop/info.html,\"Sample \"\"Trading\"\" Co.\",123-4567," +
                  QString::fromUtf16(u"\"東京都 千代田区1-2,3\"") +
                  ",03-0000-0000,,\"line one\nline two\",\"a\nb\",shop@example.invalid," + marked +
                  "," + marked + "\r\n" + "g,bare," + Root() + "bare/info.html,,,,,,,,,,\r\n" +
                  "g,\",\"," + Root() + "/info.html,,,,,,,,,,\r\n");
}

TEST_F(ShopTableExportTest, UtfEightCsvAndWorkbookHoldTheSameTable) {
    AddVariedShops();
    // Texts that a spreadsheet left to guess takes for numbers.
    AddShops({{.ID = 9,
               .Url = Root() + "digits/",
               .Genre = "g",
               .ShopName = "00123",
               .PostCode = "0600001",
               .Tel = "0312345678",
               .Fax = "1e5",
               .ShopUrl = "digits"}});
    const QList<QStringList> expected = ExpectedTable();
    // The header, the three varied shops and the one with digits.
    ASSERT_EQ(expected.size(), 5);

    const QString utf8 = FDir.filePath("utf8.csv");
    TShopRepository::SaveToFile(FData.WorkQuery, utf8, TExportFormat::CsvUtf8);
    const QByteArray bytes = ReadAll(utf8);
    // The file starts with the three bytes of the UTF-8 byte-order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(3).toHex().toStdString();
    // The "utf-8-sig" codec removes the mark; with plain "utf-8" it would end up in the first
    // header cell.
    EXPECT_EQ(ReadWithPython(utf8, "utf-8-sig"), expected);
    // Record for record the Shift_JIS file's text: the same quoting and line ends.
    TShopRepository::SaveToFile(FData.WorkQuery, FCsv);
    // Only the mark is skipped, so quoting and line ends are compared as well, which the parsed
    // tables cannot show.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), TStringUtils::ToUnicode(ReadAll(FCsv), 932));

    const QString xlsx = FDir.filePath("shops.xlsx");
    // Two shops to a page, so the four shops fill two pages exactly and the workbook is paged too.
    TShopRepository::SaveToFile(FData.WorkQuery, xlsx, TExportFormat::Workbook, 2);
    const TIndependentWorkbook workbook = ReadWorkbookIndependently(xlsx);
    EXPECT_EQ(workbook.Sheets, QStringList{"Vantrel"});
    EXPECT_EQ(workbook.Rows, expected);
    EXPECT_TRUE(AllCellsAreText(workbook)) << workbook.CellTypes.join(' ').toStdString();
    ASSERT_EQ(workbook.Rows.size(), 5);
    // Row 4 is shop 9, after the header and shops 1, 2 and 5. A numeric cell would have lost the
    // leading zero.
    EXPECT_EQ(workbook.Rows[4][4], "0600001");
    EXPECT_EQ(workbook.Rows[4][6], "0312345678");
    EXPECT_EQ(workbook.BoldRows, (QList<bool>{true, false, false, false, false}));
    EXPECT_EQ(workbook.Frozen, (QStringList{"1", "A2"}));
    // The filter spans the whole table: thirteen columns, A to M, and five rows with the header.
    EXPECT_EQ(workbook.Filter, "A1:M5");
    EXPECT_FALSE(FData.WorkQuery.Active());
}

TEST_F(ShopTableExportTest, FileErrorsFailTheExportInEveryFormat) {
    AddPlainShops({1});
    for (const TExportFormat format :
         {TExportFormat::CsvAnsi, TExportFormat::CsvUtf8, TExportFormat::Workbook}) {
        const int formatNumber = static_cast<int>(format);
        // A known statement serves as a marker. An export that set up its own select before
        // creating the file would have replaced it by the check below.
        FData.WorkQuery.SetSQL("select 1 from RDB$DATABASE");
        try {
            TShopRepository::SaveToFile(FData.WorkQuery, FDir.filePath("missing/folder/x"), format);
            ADD_FAILURE() << "no error for an unwritable path, format " << formatNumber;
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "ファイルのオープンに失敗しました。") << formatNumber;
        }
        // Nothing was read for a file that could not be created.
        EXPECT_EQ(FData.WorkQuery.SQLText(), "select 1 from RDB$DATABASE") << formatNumber;

        // A device that takes no byte: that must not pass for a finished export. The UTF-8
        // file's byte-order mark is written as the file is created, so there it is the
        // creation that fails.
        try {
            // On Linux this device can be opened, but writing to it fails for lack of space.
            TShopRepository::SaveToFile(FData.WorkQuery, "/dev/full", format);
            ADD_FAILURE() << "no error for a full disk, format " << formatNumber;
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), format == TExportFormat::CsvUtf8
                                       ? "ファイルのオープンに失敗しました。"
                                       : "ファイルの書き込みに失敗しました。")
                << formatNumber;
        }
        // An export that fails must leave the shared query closed too, or the next user would find
        // it open.
        EXPECT_FALSE(FData.WorkQuery.Active()) << formatNumber;
    }
}

TEST_F(ShopTableExportTest, ShiftJisLossesAreReportedAndFormulasGuarded) {
    // The first shop has two names that Shift_JIS cannot hold in full and two cells that begin
    // like formulas. The second has one cell of each kind.
    AddShops({{.ID = 1,
               .Url = Root() + "a/",
               .Genre = "g",
               .ShopName = QString::fromUtf16(u"鷗の店"),
               .CompanyName = QString::fromUtf16(u"森鷗外商店©"),
               .Address = "=HYPERLINK(\"http://x.invalid/\",\"x\")",
               .Tel = "+81-3-0000-0000",
               .ShopUrl = "a"},
              {.ID = 2,
               .Url = Root() + "b/",
               .Genre = "g",
               .ShopName = "b",
               .Fax = "-2+3",
               .Email = QString::fromUtf16(u"\U00020B9F@x.invalid"),
               .ShopUrl = "b"}});
    const TExportReport report =
        TShopRepository::SaveToFile(FData.WorkQuery, FCsv, TExportFormat::CsvAnsi);
    // Cells are counted, not characters: the company name loses two characters but counts once.
    // With the shop name and the second shop's e-mail address that makes three.
    EXPECT_EQ(report.LostCells, 3);
    // The loop below uses this size to index named, so a higher limit would need more losses in
    // the rows and more entries there.
    ASSERT_EQ(report.FirstLosses.size(), TExportReport::MaxNamedLosses);
    // The report gives the shop name as stored, not with the replacement character that goes into
    // the file.
    const std::pair<QString, QString> named[] = {{QString::fromUtf16(u"鷗の店"), "店舗名"},
                                                 {QString::fromUtf16(u"鷗の店"), "社名"},
                                                 {"b", "店舗連絡先"}};
    for (std::size_t i = 0; i < report.FirstLosses.size(); ++i) {
        EXPECT_EQ(report.FirstLosses[i].ShopName, named[i].first) << i;
        EXPECT_EQ(report.FirstLosses[i].Column, named[i].second) << i;
    }
    const QList<QStringList> ansi = ReadWithPython(FCsv);
    ASSERT_EQ(ansi.size(), 3);
    // Each character that cannot be encoded becomes one "〓", and the rest of the text stays.
    EXPECT_EQ(ansi[1][1], QString::fromUtf16(u"〓の店"));
    EXPECT_EQ(ansi[1][3], QString::fromUtf16(u"森〓外商店〓"));
    // A cell that starts with "=", "+" or "-" gets an apostrophe in front. Python has already
    // undone the CSV quoting here.
    EXPECT_EQ(ansi[1][5], "'=HYPERLINK(\"http://x.invalid/\",\"x\")");
    EXPECT_EQ(ansi[1][6], "'+81-3-0000-0000");
    EXPECT_EQ(ansi[2][7], "'-2+3");

    // UTF-8 keeps every character; the guard is the same, and can be switched off.
    const QString utf8 = FDir.filePath("utf8.csv");
    EXPECT_EQ(TShopRepository::SaveToFile(FData.WorkQuery, utf8, TExportFormat::CsvUtf8).LostCells,
              0);
    QList<QStringList> rows = ReadWithPython(utf8, "utf-8-sig");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1][3], QString::fromUtf16(u"森鷗外商店©"));
    EXPECT_EQ(rows[1][5], "'=HYPERLINK(\"http://x.invalid/\",\"x\")");
    // The settings are the last argument, so the page size and the argument after it have to be
    // written out. The file of the previous export is replaced.
    TShopRepository::SaveToFile(FData.WorkQuery, utf8, TExportFormat::CsvUtf8, 1000, 0,
                                TExportSettings{.FormulaGuard = false, .Marks = TCheckMarks::Stored, .Root = {}});
    rows = ReadWithPython(utf8, "utf-8-sig");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1][5], "=HYPERLINK(\"http://x.invalid/\",\"x\")");
    // Row 2 is the second shop. Its e-mail address, counted as lost in the Shift_JIS file, comes
    // back whole.
    EXPECT_EQ(rows[2][10], QString::fromUtf16(u"\U00020B9F@x.invalid"));

    // The workbook holds every cell as a string: nothing to guard, nothing lost.
    const QString xlsx = FDir.filePath("shops.xlsx");
    EXPECT_EQ(TShopRepository::SaveToFile(FData.WorkQuery, xlsx, TExportFormat::Workbook).LostCells,
              0);
    const TIndependentWorkbook workbook = ReadWorkbookIndependently(xlsx);
    ASSERT_EQ(workbook.Rows.size(), 3);
    // The text stands without the apostrophe although this call leaves the settings at their
    // defaults.
    EXPECT_EQ(workbook.Rows[1][5], "=HYPERLINK(\"http://x.invalid/\",\"x\")");
    EXPECT_EQ(workbook.Rows[1][3], QString::fromUtf16(u"森鷗外商店©"));
}

}  // namespace
