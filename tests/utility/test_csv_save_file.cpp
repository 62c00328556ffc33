#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <csignal>

#include "qstring_printer.h"
#include "utility/csv_save_file.h"

namespace {

QByteArray ReadAll(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

void WriteAll(const QString& FileName, const QByteArray& Bytes) {
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

const QString LF = QStringLiteral("\n");

// The expected line of one row under cqDefault, cqAll, cqBlank and cqNone.
struct TQuotingCase {
    const char* Name;
    TCsvCells Cells;
    QString Linefeed;
    std::array<QString, 4> Expected;
};

void PrintTo(const TQuotingCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CsvQuotingTest : public testing::TestWithParam<TQuotingCase> {};

TEST_P(CsvQuotingTest, EachRuleFormatsTheRow) {
    const TQuotingCase& c = GetParam();
    const std::array<TCellQuotation, 4> rules{cqDefault, cqAll, cqBlank, cqNone};
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(TCsvUtility::RowToText(c.Cells, c.Linefeed, rules[i]), c.Expected[i])
            << "rule " << i;
    }
}

QString Q(const char16_t* Text) { return QString::fromUtf16(Text); }

INSTANTIATE_TEST_SUITE_P(
    Rows, CsvQuotingTest,
    testing::Values(
        TQuotingCase{"SpaceCommaPlain",
                     {"a b", "1,5", "abc"},
                     LF,
                     {"\"a b\",\"1,5\",abc", "\"a b\",\"1,5\",\"abc\"", "\"a b\",\"1,5\",\"abc\"",
                      "a b,1,5,abc"}},
        TQuotingCase{"InnerQuoteIsDoubled",
                     {"a\"b"},
                     LF,
                     {"\"a\"\"b\"", "\"a\"\"b\"", "\"a\"\"b\"", "a\"b"}},
        TQuotingCase{
            "CrLfBecomesOneLf", {"x\r\ny"}, LF, {"\"x\ny\"", "\"x\ny\"", "\"x\ny\"", "x\ny"}},
        TQuotingCase{"LoneCrBecomesLfBeforeQuoting",
                     {"x\ry", "z"},
                     LF,
                     {"\"x\ny\",z", "\"x\ny\",\"z\"", "\"x\ny\",\"z\"", "x\ny,z"}},
        // With a visible line-feed code the cell needs no quotes any more.
        TQuotingCase{"OtherLinefeedCode",
                     {"x\r\ny\rz\nw"},
                     QStringLiteral("<br>"),
                     {"x<br>y<br>z<br>w", "\"x<br>y<br>z<br>w\"", "\"x<br>y<br>z<br>w\"",
                      "x<br>y<br>z<br>w"}},
        TQuotingCase{"LinefeedCodeWithSpaceIsQuoted",
                     {"x\ny"},
                     QStringLiteral(" / "),
                     {"\"x / y\"", "\"x / y\"", "\"x / y\"", "x / y"}},
        TQuotingCase{"OneEmptyCell", {""}, LF, {"\"\"", "\"\"", "", ""}},
        TQuotingCase{"EmptyAmongOthers",
                     {"a", "", "b"},
                     LF,
                     {"a,,b", "\"a\",\"\",\"b\"", "\"a\",,\"b\"", "a,,b"}},
        TQuotingCase{"NoCells", {}, LF, {"", "", "", ""}},
        TQuotingCase{
            "JapaneseAndIdeographicSpaceNeedNoQuotes",
            {Q(u"株式会社\u3000見本"), Q(u"\u00a0\u00ff")},
            LF,
            {Q(u"株式会社\u3000見本,\u00a0\u00ff"), Q(u"\"株式会社\u3000見本\",\"\u00a0\u00ff\""),
             Q(u"\"株式会社\u3000見本\",\"\u00a0\u00ff\""), Q(u"株式会社\u3000見本,\u00a0\u00ff")}},
        TQuotingCase{"NullIsRemoved",
                     {QString::fromUtf16(u"a\0b", 3), QString(QChar(0))},
                     LF,
                     {"ab,", "\"ab\",\"\"", "\"ab\",", "ab,"}},
        TQuotingCase{"ControlCharactersAndSpacesOnly",
                     {"\t", "   ", QString(QChar(0x1f)), QString(QChar(0x7f))},
                     LF,
                     {"\"\t\",\"   \",\"\x1f\",\x7f", "\"\t\",\"   \",\"\x1f\",\"\x7f\"",
                      "\"\t\",\"   \",\"\x1f\",\"\x7f\"", "\t,   ,\x1f,\x7f"}}),
    [](const testing::TestParamInfo<TQuotingCase>& info) { return info.param.Name; });

class CsvSaveFileTest : public testing::Test {
  protected:
    QString Path(const char* Name) const { return FDir.filePath(QString::fromLatin1(Name)); }
    // The files a new file is written in before it replaces its target.
    QStringList Parts() const {
        return QDir(FDir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    }
    QString OnlyPart() const {
        const QStringList parts = Parts();
        return parts.size() == 1 ? FDir.filePath(parts.first()) : QString();
    }
    QTemporaryDir FDir;
};

TEST_F(CsvSaveFileTest, WritesRecordsEncodedWithCrLfTerminators) {
    const QString path = Path("shops.csv");
    {
        TCsvSaveFile csv(path, LF, 932, cqDefault);
        ASSERT_TRUE(csv.Open(true));
        EXPECT_TRUE(csv.IsNewFile());
        EXPECT_TRUE(csv.Write(TCsvCells{"a b", "1,5", "abc"}));
        EXPECT_TRUE(csv.Write(QStringList{Q(u"見本"), "x\r\ny"}));
        EXPECT_TRUE(csv.Close());
    }
    const QByteArray sjis = "\x8c\xa9\x96\x7b";  // 見本 in Shift_JIS
    EXPECT_EQ(ReadAll(path), "\"a b\",\"1,5\",abc\r\n" + sjis + ",\"x\ny\"\r\n");
}

TEST_F(CsvSaveFileTest, NewFileGetsThePreambleOfItsCodePageOnly) {
    const struct {
        TCodePageId CodePage;
        QByteArray Expected;
    } cases[] = {
        {65001,
         "\xEF\xBB\xBF"
         "a\r\n"},
        {1200, QByteArray("\xFF\xFE"
                          "a\0\r\0\n\0",
                          8)},
        {932, "a\r\n"},
        {0, "a\r\n"},
    };
    for (const auto& c : cases) {
        const QString path = Path("preamble.csv");
        WriteAll(path, "old content\r\n");
        TCsvSaveFile csv(path, LF, c.CodePage, cqDefault);
        ASSERT_TRUE(csv.Open(true)) << c.CodePage;
        ASSERT_TRUE(csv.Write(TCsvCells{"a"}));
        csv.Close();
        EXPECT_EQ(ReadAll(path), c.Expected) << "code page " << c.CodePage;
    }
}

TEST_F(CsvSaveFileTest, OpenWithoutIsNewAppendsOrCreates) {
    // Missing file: created, with its preamble.
    const QString missing = Path("missing.csv");
    {
        TCsvSaveFile csv(missing, LF, 65001, cqDefault);
        ASSERT_TRUE(csv.Open(false));
        EXPECT_TRUE(csv.IsNewFile());
        EXPECT_TRUE(csv.Write(TCsvCells{"x"}));
        EXPECT_TRUE(csv.Close());
    }
    EXPECT_EQ(ReadAll(missing),
              "\xEF\xBB\xBF"
              "x\r\n");

    // Existing non-empty file: appended to, no second preamble.
    {
        TCsvSaveFile csv(missing, LF, 65001, cqDefault);
        ASSERT_TRUE(csv.Open(false));
        EXPECT_FALSE(csv.IsNewFile());
        EXPECT_TRUE(csv.Write(TCsvCells{"y"}));
    }
    EXPECT_EQ(ReadAll(missing),
              "\xEF\xBB\xBF"
              "x\r\ny\r\n");

    // Existing empty file: counts as new, but gets no preamble on this path.
    const QString empty = Path("empty.csv");
    WriteAll(empty, "");
    {
        TCsvSaveFile csv(empty, LF, 65001, cqDefault);
        ASSERT_TRUE(csv.Open(false));
        EXPECT_TRUE(csv.IsNewFile());
        EXPECT_TRUE(csv.Write(TCsvCells{"z"}));
    }
    EXPECT_EQ(ReadAll(empty), "z\r\n");
}

TEST_F(CsvSaveFileTest, FailuresAreReportedByResults) {
    TCsvSaveFile unopened(Path("never.csv"), LF, 0, cqDefault);
    EXPECT_FALSE(unopened.Write(TCsvCells{"a"}));
    unopened.Close();
    unopened.Close();
    EXPECT_FALSE(QFile::exists(Path("never.csv")));

    TCsvSaveFile badPath(Path("no/such/folder/x.csv"), LF, 0, cqDefault);
    EXPECT_FALSE(badPath.Open(true));
    EXPECT_FALSE(badPath.Open(false));
    EXPECT_FALSE(badPath.Write(TCsvCells{"a"}));

    TCsvSaveFile closed(Path("closed.csv"), LF, 0, cqDefault);
    ASSERT_TRUE(closed.Open(true));
    closed.Close();
    EXPECT_FALSE(closed.Write(TCsvCells{"a"}));

    if (QFile::exists("/dev/full")) {
        // A record may wait in the buffer; the failure shows at the latest on Flush, and
        // again on Close, which cannot pass it on either.
        TCsvSaveFile full("/dev/full", LF, 0, cqDefault);
        ASSERT_TRUE(full.Open(true));
        EXPECT_TRUE(full.Write(TCsvCells{"a"}));
        EXPECT_FALSE(full.Flush());
        EXPECT_FALSE(full.Write(TCsvCells{QString(100000, u'x')}));
        EXPECT_FALSE(full.Close());
        // A record larger than the buffer is passed on by its own Write.
        ASSERT_TRUE(full.Open(true));
        EXPECT_FALSE(full.Write(TCsvCells{QString(100000, u'x')}));
        // A preamble is written at once, so a full disk fails Open.
        TCsvSaveFile fullUtf8("/dev/full", LF, 65001, cqDefault);
        EXPECT_FALSE(fullUtf8.Open(true));
    }
}

// A disk that fills up and later has room again: the process's file size limit, which the
// kernel enforces with a short write and then EFBIG, exactly where a full disk stops.
class TFileSizeLimit {
  public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the error instead of the signal
        Set(Bytes);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }
    void Set(rlim_t Bytes) {
        rlimit limit = FSaved;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    void Lift() { setrlimit(RLIMIT_FSIZE, &FSaved); }

  private:
    rlimit FSaved{};
    void (*FOldHandler)(int) = nullptr;
};

TEST_F(CsvSaveFileTest, RecordsAcceptedBeforeAFailedFlushStillReachTheFile) {
    const QString path = Path("refilled.csv");
    TCsvSaveFile csv(path, LF, 932, cqDefault);
    ASSERT_TRUE(csv.Open(true));
    QByteArray expected;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(csv.Write(TCsvCells{QString::number(i), "0123456789"}));
        expected += QByteArray::number(i) + ",0123456789\r\n";
    }
    {
        TFileSizeLimit limit(20);
        EXPECT_FALSE(csv.Flush());
        EXPECT_EQ(ReadAll(OnlyPart()), expected.left(20)) << "the part the disk took stays";
        EXPECT_FALSE(QFile::exists(path)) << "the target waits for the whole file";
        limit.Lift();
        EXPECT_TRUE(csv.Flush()) << "the rest was still held";
    }
    EXPECT_TRUE(csv.Close());
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(CsvSaveFileTest, FailuresReachTheCallThatCanKnowThem) {
    // A record that would overflow the buffer needs the held bytes passed on first: when
    // the disk refuses them, that Write is refused, and nothing of its record is kept.
    const QString path = Path("refused.csv");
    TCsvSaveFile csv(path, LF, 932, cqDefault);
    ASSERT_TRUE(csv.Open(true));
    const QString big(40000, u'x');
    ASSERT_TRUE(csv.Write(TCsvCells{"first", big}));
    {
        TFileSizeLimit limit(10);
        EXPECT_FALSE(csv.Write(TCsvCells{"second", big}));
        limit.Lift();
    }
    ASSERT_TRUE(csv.Write(TCsvCells{"second", big})) << "a retry once there is room";
    EXPECT_TRUE(csv.Close());
    const QByteArray bigBytes(40000, 'x');
    EXPECT_EQ(ReadAll(path), "first," + bigBytes + "\r\nsecond," + bigBytes + "\r\n");

    // Close reports the final pass of what it holds; the file that was there stays.
    const QString closed = Path("closed-full.csv");
    WriteAll(closed, "earlier\r\n");
    TCsvSaveFile last(closed, LF, 932, cqDefault);
    ASSERT_TRUE(last.Open(true));
    ASSERT_TRUE(last.Write(TCsvCells{"abc"}));
    ASSERT_TRUE(last.Write(TCsvCells{"def"}));
    {
        TFileSizeLimit limit(6);
        EXPECT_FALSE(last.Close());
    }
    EXPECT_EQ(ReadAll(closed), "earlier\r\n");
    EXPECT_EQ(Parts(), QStringList());
    EXPECT_TRUE(last.Close()) << "nothing open any more";
}

TEST_F(CsvSaveFileTest, UnknownCodePageFailsOpenAndLeavesNothing) {
    const QString path = Path("unknown.csv");
    {
        TCsvSaveFile csv(path, LF, 12345, cqDefault);
        EXPECT_THROW(csv.Open(true), std::invalid_argument);
    }
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(CsvSaveFileTest, ANewFileTakesTheTargetsPlaceOnlyWhenClosed) {
    const QString path = Path("shops.csv");
    WriteAll(path, "earlier\r\n");
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    {
        TCsvSaveFile abandoned(path, LF, 932, cqDefault);
        ASSERT_TRUE(abandoned.Open(true));
        ASSERT_TRUE(abandoned.Write(TCsvCells{"abandoned"}));
        ASSERT_TRUE(abandoned.Flush());
        EXPECT_EQ(ReadAll(OnlyPart()), "abandoned\r\n") << "written beside the target";
        EXPECT_EQ(ReadAll(path), "earlier\r\n");
    }  // never closed: an export that ended by an error
    EXPECT_EQ(ReadAll(path), "earlier\r\n");
    EXPECT_EQ(Parts(), QStringList());

    TCsvSaveFile csv(path, LF, 932, cqDefault);
    ASSERT_TRUE(csv.Open(true));
    ASSERT_TRUE(csv.Write(TCsvCells{"new"}));
    EXPECT_TRUE(csv.Close());
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_EQ(Parts(), QStringList());
    EXPECT_EQ(QFile::permissions(path) & 0x7077,  // owner, group, others
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
        << "the replaced file keeps its mode";
}

TEST_F(CsvSaveFileTest, ShiftJisCellsLoseNoCharacterSilently) {
    const QString path = Path("lost.csv");
    TCsvSaveFile csv(path, LF, 0, cqDefault);
    ASSERT_TRUE(csv.Open(true));
    // 鷗 has a look-alike (鴎) that the converter would write; ©® and a character beyond
    // U+FFFF have none; WAVE DASH is the code page's own 〜 under its other number.
    ASSERT_TRUE(
        csv.Write(TCsvCells{Q(u"見本"), Q(u"鷗外"), Q(u"a©®"), Q(u"\U00020B9F"), Q(u"〜")}));
    EXPECT_EQ(csv.LostColumns(), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(csv.Write(TCsvCells{Q(u"見本")}));
    EXPECT_EQ(csv.LostColumns(), std::vector<int>{}) << "told per record";
    // The overline, the minus forms and the em dash that the code page holds under other
    // code points are written as those, and are not lost; the dashes the converter would
    // write as a hyphen-minus are another sign, and lost.
    ASSERT_TRUE(csv.Write(TCsvCells{Q(u"\u2011\u2012\u2013"), Q(u"\u203E"), Q(u"\uFE58\uFE63\u2014")}));
    EXPECT_EQ(csv.LostColumns(), (std::vector<int>{0, 2}));
    // Invisible characters the code page has no place for are left out, and not lost.
    ASSERT_TRUE(csv.Write(TCsvCells{Q(u"a\u200Bb\u2060c\u00ADd")}));
    EXPECT_EQ(csv.LostColumns(), std::vector<int>{});
    ASSERT_TRUE(csv.Close());
    const QByteArray mark = "\x81\xAC";  // 〓
    EXPECT_EQ(ReadAll(path), "\x8c\xa9\x96\x7b," + mark + "\x8a\x4f,a" + mark + mark + "," + mark +
                                 ",\x81\x60\r\n\x8c\xa9\x96\x7b\r\n" + mark + mark + mark +
                                 ",\x81\x50," + mark + "\x81\x7c\x81\x5c\r\nabcd\r\n");

    TCsvSaveFile utf8(path, LF, 65001, cqDefault);
    ASSERT_TRUE(utf8.Open(true));
    ASSERT_TRUE(utf8.Write(TCsvCells{Q(u"鷗©\U00020B9F")}));
    EXPECT_EQ(utf8.LostColumns(), std::vector<int>{}) << "UTF-8 keeps everything";
}

TEST_F(CsvSaveFileTest, TheFormulaGuardInBothEncodings) {
    const TCsvCells cells{"=A1", "+81-3", "-2+3", "@SUM(1)", "\t=1", "\r=1", "a=b", "", "'=x"};
    const QByteArray guarded = "'=A1,'+81-3,'-2+3,'@SUM(1),\"'\t=1\",\"'\n=1\",a=b,,'=x\r\n";
    for (const TCodePageId codePage : {TCodePageId{0}, TCodePageId{65001}}) {
        const QString path = Path("guard.csv");
        TCsvSaveFile csv(path, LF, codePage, cqDefault);
        ASSERT_TRUE(csv.Open(true));
        csv.SetFormulaGuard(true);
        ASSERT_TRUE(csv.Write(cells));
        csv.SetFormulaGuard(false);
        ASSERT_TRUE(csv.Write(TCsvCells{"=A1"}));
        ASSERT_TRUE(csv.Close());
        const QByteArray mark = codePage == 65001 ? "\xEF\xBB\xBF" : "";
        EXPECT_EQ(ReadAll(path), mark + guarded + "=A1\r\n") << codePage;
    }
}

// A sign that only comes first once the text is written: the code page drops the invisible
// character before it, or writes the dash before it as another sign. The guard judges the
// written text, in both encodings.
TEST_F(CsvSaveFileTest, TheFormulaGuardJudgesTheTextAsWritten) {
    struct TCase {
        QString Cell;
        QByteArray ShiftJis;
        QByteArray Utf8;
    };
    const TCase cases[] = {
        {Q(u"\u200B=HYPERLINK(1)"), "'=HYPERLINK(1)", "'\xE2\x80\x8B=HYPERLINK(1)"},
        {Q(u"\u2060\u00AD+1"), "'+1", "'\xE2\x81\xA0\xC2\xAD+1"},
        {Q(u"\u2013" "2+3"), "\x81\xAC" "2+3", "\xE2\x80\x93" "2+3"},
        {Q(u"a\u200B=1"), "a=1", "a\xE2\x80\x8B=1"},
    };
    for (const TCodePageId codePage : {TCodePageId{0}, TCodePageId{65001}}) {
        const QString path = Path("written.csv");
        TCsvSaveFile csv(path, LF, codePage, cqNone);
        ASSERT_TRUE(csv.Open(true));
        csv.SetFormulaGuard(true);
        QByteArray expected = codePage == 65001 ? "\xEF\xBB\xBF" : "";
        for (const TCase& row : cases) {
            ASSERT_TRUE(csv.Write(TCsvCells{row.Cell}));
            expected += (codePage == 65001 ? row.Utf8 : row.ShiftJis) + "\r\n";
        }
        ASSERT_TRUE(csv.Close());
        EXPECT_EQ(ReadAll(path), expected) << codePage;
    }
}

TEST_F(CsvSaveFileTest, SettingsCanChangeBetweenRecords) {
    const QString path = Path("settings.csv");
    TCsvSaveFile csv(path, LF, 932, cqDefault);
    ASSERT_TRUE(csv.Open(true));
    ASSERT_TRUE(csv.Write(TCsvCells{"a", "b\nc"}));
    csv.SetCellQuotation(cqAll);
    csv.SetLinefeedCode(QStringLiteral("|"));
    EXPECT_EQ(csv.CellQuotation(), cqAll);
    EXPECT_EQ(csv.GetLinefeedCode(), QStringLiteral("|"));
    ASSERT_TRUE(csv.Write(TCsvCells{"a", "b\nc"}));
    csv.Close();
    EXPECT_EQ(ReadAll(path), "a,\"b\nc\"\r\n\"a\",\"b|c\"\r\n");
}

}  // namespace
