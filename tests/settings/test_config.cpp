/*
 * Tests the settings file on two levels. TIniFile works on bytes in memory and must give back
 * whatever it was not asked to change, even from damaged input. TConfig works on a file in a
 * temporary folder: the tests write raw bytes, build a new TConfig to read them, and compare
 * either the settings or the bytes left after a save. Values that cannot be understood must raise
 * EConfigError with enough detail to find the entry, while absent ones fall back to defaults.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <random>

#include "../utility/qstring_printer.h"
#include "settings/config.h"
#include "settings/ini_file.h"
#include "utility/app_options.h"

namespace {

// The text for a failed open differs from an empty result, so a missing file cannot pass for an
// empty one in a comparison.
QByteArray ReadAll(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

// Creates the parent folders first, since the fixture's path lies several levels deep. A failed
// ASSERT leaves only this helper; the calling test goes on.
void WriteAll(const QString& FileName, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

// A byte string literal with its zero bytes.
template <std::size_t N>
QByteArray Raw(const char (&Literal)[N]) {
    // N counts the terminating zero, so N - 1 drops just that one. Giving the length keeps zeros
    // inside the literal, where a plain char pointer would end the string.
    return QByteArray(Literal, N - 1);
}

// One load, write and save in memory, with code page 932 (Shift_JIS) fixed so that the result does
// not depend on the machine.
QByteArray Rewritten(const QByteArray& Original, const QString& Section, const QString& Key,
                     const QString& Value) {
    TIniFile ini(932);
    ini.LoadFromBytes(Original);
    ini.WriteString(Section, Key, Value);
    return ini.ToBytes();
}

TEST(IniFile, WritingAValueKeepsEveryOtherByte) {
    const QByteArray original =
        "; settings of Vantrel\n"
        "[Window]\n"
        "Left = 10\n"
        "\n"
        "[vantrel]\r\n"
        "# hand-written comment\n"
        "  CHECKLIST = old,list  \n"
        "Other=1\n"
        "[Tail]\n"
        "x=y";
    // Section and key are found whatever their letter case, and the key keeps the file's spelling,
    // CHECKLIST. Only that line loses its indent and the blanks around the value; the mixed line
    // ends stay as they are.
    EXPECT_EQ(Rewritten(original, "Vantrel", "CheckList", "a,b"),
              "; settings of Vantrel\n"
              "[Window]\n"
              "Left = 10\n"
              "\n"
              "[vantrel]\r\n"
              "# hand-written comment\n"
              "CHECKLIST=a,b\n"
              "Other=1\n"
              "[Tail]\n"
              "x=y");
}

// Added lines follow the line ends already in the file: "[A]\nk=1" first gets its missing "\n" and
// then a section with "\n", while an empty file gets "\r\n". A new key goes after the last entry
// of its section, ahead of the blank line that separates the next one.
TEST(IniFile, MissingKeysAndSectionsAreAdded) {
    const struct {
        const char* Name;
        QByteArray Original;
        QByteArray Expected;
    } cases[] = {
        {"EmptyFile", "", "[Vantrel]\r\nCheckList=v\r\n"},
        {"NoFinalLineBreak", "[A]\nk=1", "[A]\nk=1\n[Vantrel]\nCheckList=v\n"},
        {"KeyGoesBeforeTheBlankLine", "[Vantrel]\r\nOther=1\r\n\r\n[B]\r\n",
         "[Vantrel]\r\nOther=1\r\nCheckList=v\r\n\r\n[B]\r\n"},
        {"KeyOutsideAnySectionDoesNotCount", "CheckList=stray\n[Vantrel]\n",
         "CheckList=stray\n[Vantrel]\nCheckList=v\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rewritten(c.Original, "Vantrel", "CheckList", "v"), c.Expected) << c.Name;
    }
}

TEST(IniFile, ReadsWhatItCanFromBadFiles) {
    // A line of one mebibyte, to show that length does not cut a value short.
    const QByteArray longValue(1 << 20, 'z');
    const QByteArray invalid = "\x82\xff\x80[\x81";  // not valid Shift_JIS
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Expected;  // value of [Vantrel] CheckList, "-" when missing
    } cases[] = {
        {"Empty", "", "-"},
        {"NoSection", "CheckList=a\n", "-"},
        {"KeyTwice", "[Vantrel]\nCheckList=first\nchecklist=second\n", "first"},
        {"SectionTwice", "[Vantrel]\nA=1\n[Other]\nCheckList=x\n[VANTREL]\nCheckList=2nd\n", "2nd"},
        {"Garbage", Raw("\x00\xff\xfe\r\r\n\x01[\x00]\n=\n[Vantrel\n"), "-"},
        {"GarbageAround", Raw("\xff\xfe\x00\n[Vantrel]\n\x82\xff=\x80\nCheckList=ok\n\xfe"), "ok"},
        {"VeryLongLine", "[Vantrel]\nCheckList=" + longValue + "\n",
         QString::fromLatin1(longValue)},
        {"InvalidBytesInOtherLines", "[Vantrel]\n" + invalid + "\nCheckList=a b\n", "a b"},
        {"Utf8MarkBeforeHeader", "\xEF\xBB\xBF[Vantrel]\nCheckList=m\n", "m"},
    };
    // Of two equal keys the first wins, but a section that appears twice is searched in both
    // places, so "2nd" is found under [VANTREL]. A header without its closing bracket opens no
    // section.
    for (const auto& c : cases) {
        TIniFile ini(932);
        ini.LoadFromBytes(c.Bytes);
        EXPECT_EQ(ini.ReadString("Vantrel", "CheckList", "-"), c.Expected) << c.Name;
        // Saving a value elsewhere must give back every byte that was there.
        ini.WriteString("Added", "Key", "v");
        // No case has a section [Added], so it lands at the end and the original bytes must form
        // an unbroken prefix.
        EXPECT_TRUE(ini.ToBytes().startsWith(c.Bytes)) << c.Name;
    }
}

// Draws from the characters that matter to the format plus bytes that are awkward in Shift_JIS.
// The fixed seed repeats the same 2000 inputs on each run, so a failure can be reproduced.
TEST(IniFile, RandomBytesLoadAndSaveUnchanged) {
    const char alphabet[] = "[]=;#\r\n \"ab\x00\x81\x82\xa0\xff";
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int length = static_cast<int>(random() % 40);
        // Subtracting 1 leaves out the literal's terminator; the zero byte in the middle of the
        // alphabet can still be drawn.
        for (int i = 0; i < length; ++i) bytes += alphabet[random() % (sizeof(alphabet) - 1)];
        TIniFile ini(932);
        ini.LoadFromBytes(bytes);
        ASSERT_EQ(ini.ToBytes(), bytes);
        // The result is ignored: the random bytes may or may not hold such a key, and the read
        // only has to return without disturbing the write that follows.
        ini.ReadString("a", "b", QString());
        ini.WriteString("a", "b", "v");
        ASSERT_EQ(ini.ReadString("A", "B", QString()), "v") << bytes.toHex().toStdString();
    }
}

TEST(IniFile, ValuesStayOnOneLine) {
    TIniFile ini(932);
    ini.LoadFromBytes("[Vantrel]\nCheckList=\n[Other]\nk=1\n");
    // The length 16 is needed because the text contains U+0000. Carriage return and line feed each
    // become a blank, hence two after "a", and U+0000 is dropped, so the value cannot start a
    // section or key of its own.
    ini.WriteString("Vantrel", "CheckList", QString::fromUtf16(u"a\r\n[Other]\nk=2\0z", 16));
    EXPECT_EQ(ini.ToBytes(), "[Vantrel]\nCheckList=a  [Other] k=2z\n[Other]\nk=1\n");
    EXPECT_EQ(ini.ReadString("other", "K", QString()), "1");
}

class ConfigTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FFile = FDir.filePath("appdata/Kirune.co.ltd/Vantrel/Vantrel.ini");
        TConfig::SetWarningHandler([this](const QString& Message) { FWarnings << Message; });
    }
    // The handler is set through the class, not one object, and captures this fixture, so it must
    // be removed before the fixture is destroyed.
    void TearDown() override { TConfig::SetWarningHandler(nullptr); }

    QTemporaryDir FDir;
    QString FFile;
    QStringList FWarnings;
};

TEST_F(ConfigTest, FirstRunReadsNothingAndCreatesNothingUntilSaved) {
    TConfig config(FFile);
    EXPECT_TRUE(config.CheckList.isEmpty());
    EXPECT_EQ(config.GetSettingsFileName(), FFile);
    // Building a TConfig must not even create the outermost folder; Save makes the whole path.
    EXPECT_FALSE(QDir(FDir.filePath("appdata")).exists());

    config.Save();
    EXPECT_EQ(ReadAll(FFile), "[Vantrel]\r\nCheckList=\r\n");
    EXPECT_TRUE(FWarnings.isEmpty());
}

// Entries with a blank, comma or quote are quoted and inner quotes doubled, while the empty entry
// is simply nothing between two commas.
TEST_F(ConfigTest, CheckListSurvivesSaveAndReload) {
    const QStringList list{"shop-a", "a b", "1,5", "", "q\"t", QString::fromUtf16(u"見本")};
    {
        TConfig config(FFile);
        config.CheckList = list;
        config.Save();
    }
    // Written in the ANSI code page (Shift_JIS here).
    EXPECT_EQ(ReadAll(FFile),
              "[Vantrel]\r\nCheckList=shop-a,\"a b\",\"1,5\",,\"q\"\"t\",\x8c\xa9\x96\x7b\r\n");
    EXPECT_EQ(TConfig(FFile).CheckList, list);
}

TEST_F(ConfigTest, SaveKeepsTheRestOfAHandEditedFile) {
    WriteAll(FFile,
             "[Settings]\nMarketplaceRootUrl=http://127.0.0.1:9/\n"
             "[Vantrel]\nCheckList=one two,\"three four\"\n; note\n");
    TConfig config(FFile);
    // The unquoted blank separates entries, so the hand-written text reads as three, and removing
    // the first leaves the two that Save writes back in place.
    EXPECT_EQ(config.CheckList, (QStringList{"one", "two", "three four"}));
    config.CheckList.removeFirst();
    config.Save();
    EXPECT_EQ(ReadAll(FFile),
              "[Settings]\nMarketplaceRootUrl=http://127.0.0.1:9/\n"
              "[Vantrel]\nCheckList=two,\"three four\"\n; note\n");
}

TEST_F(ConfigTest, FolderThatCannotBeCreatedWarnsAndWritesNothing) {
    // A regular file where a folder is needed makes creating the path fail whatever rights the
    // user has.
    const QString blocker = FDir.filePath("blocker");
    WriteAll(blocker, "a file where a folder should be");
    TConfig config(blocker + "/Vantrel/Vantrel.ini");
    config.CheckList = QStringList{"x"};
    // This failure reaches the user through the warning handler, not as an exception.
    EXPECT_NO_THROW(config.Save());
    EXPECT_EQ(
        FWarnings,
        QStringList{QStringLiteral("設定ファイルを保存するためのフォルダの作成に失敗しました。")});
    EXPECT_EQ(ReadAll(blocker), "a file where a folder should be");
}

TEST_F(ConfigTest, UnreadableFileThrows) {
    // A folder in the file's place cannot be read as a file by anyone, root included.
    QDir().mkpath(FFile);
    EXPECT_THROW(TConfig config(FFile), EIniFileError);
}

TEST_F(ConfigTest, DefaultLocationIsUnderTheApplicationDataFolder) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Points the per-user configuration folder into the test's own folder. The file name is only
    // asked for, so nothing is written there.
    qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
    const TConfig config;
    EXPECT_EQ(config.GetSettingsFileName(), FDir.path() + "/Kirune.co.ltd/Vantrel/Vantrel.ini");
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(ConfigTest, MarketplaceRootsAreOptional) {
    WriteAll(FFile, "[settings]\nmarketplacerooturl = http://127.0.0.1:8123\n");
    TAppOptions options;
    const QString imageRoot = options.MarketplaceImageRootUrl;
    TConfig(FFile).ApplyMarketplaceRoots(options);
    // The root in the file has no final "/" and one is added. The image root has no key, so its
    // default stays.
    EXPECT_EQ(options.MarketplaceRootUrl, "http://127.0.0.1:8123/");
    EXPECT_EQ(options.MarketplaceImageRootUrl, imageRoot);

    WriteAll(FFile, "[Settings]\nMarketplaceImageRootUrl=http://127.0.0.1:8124/img/\n");
    TConfig(FFile).ApplyMarketplaceRoots(options);
    // The new file no longer names this root, yet the value applied earlier remains: an absent key
    // leaves the option alone and does not reset it.
    EXPECT_EQ(options.MarketplaceRootUrl, "http://127.0.0.1:8123/");
    EXPECT_EQ(options.MarketplaceImageRootUrl, "http://127.0.0.1:8124/img/");
}

TEST_F(ConfigTest, CsvEncodingNamesTheCsvFormat) {
    const struct {
        const char* Name;
        QByteArray File;
        std::optional<TExportFormat> Expected;  // nothing: the value is an error
    } cases[] = {
        {"NoFile", "", TExportFormat::CsvAnsi},
        {"NoKey", "[Settings]\nOther=1\n", TExportFormat::CsvAnsi},
        {"EmptyValue", "[Settings]\nCsvEncoding=\n", TExportFormat::CsvAnsi},
        {"Cp932", "[Settings]\nCsvEncoding=cp932\n", TExportFormat::CsvAnsi},
        {"Utf8", "[Settings]\nCsvEncoding=utf-8\n", TExportFormat::CsvUtf8},
        {"LetterCaseAndSpaces", "[settings]\ncsvencoding = UTF-8 \n", TExportFormat::CsvUtf8},
        {"Misspelt", "[Settings]\nCsvEncoding=utf8\n", std::nullopt},
        {"OtherCodePage", "[Settings]\nCsvEncoding=euc-jp\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // Without this the file of the previous case would still be there for "NoFile", whose
        // empty bytes mean that none is written.
        QFile::remove(FFile);
        if (!c.File.isEmpty()) WriteAll(FFile, c.File);
        // Built outside the try block on purpose: a bad encoding must not stop the settings from
        // loading, only the call that needs the format.
        const TConfig config(FFile);
        if (c.Expected) {
            EXPECT_EQ(config.CsvFormat(), *c.Expected) << c.Name;
            EXPECT_EQ(config.SaveDialogFormat(), *c.Expected) << c.Name;
            continue;
        }
        try {
            config.CsvFormat();
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EConfigError& e) {
            // The message says which key, which value, what it may be and where.
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains("CsvEncoding") && message.contains(config.CsvEncoding) &&
                        message.contains("cp932") && message.contains("utf-8") &&
                        message.contains(FFile))
                << c.Name << ": " << e.what();
        }
    }
}

// Empty or absent means on, and "0" or "False" in any spacing switches it off. An unclear word
// such as "maybe" is an error, so a typing mistake cannot quietly decide either way.
TEST_F(ConfigTest, CsvFormulaGuardIsOnUnlessSwitchedOff) {
    const struct {
        const char* Name;
        QByteArray File;
        std::optional<bool> Expected;  // nothing: the value is an error
    } cases[] = {
        {"NoFile", "", true},
        {"EmptyValue", "[Settings]\nCsvFormulaGuard=\n", true},
        {"On", "[Settings]\nCsvFormulaGuard=1\n", true},
        {"Off", "[Settings]\nCsvFormulaGuard=0\n", false},
        {"OffInWords", "[settings]\ncsvformulaguard = False \n", false},
        {"Unclear", "[Settings]\nCsvFormulaGuard=maybe\n", std::nullopt},
    };
    for (const auto& c : cases) {
        QFile::remove(FFile);
        if (!c.File.isEmpty()) WriteAll(FFile, c.File);
        const TConfig config(FFile);
        if (c.Expected) {
            EXPECT_EQ(config.ExportSettings().FormulaGuard, *c.Expected) << c.Name;
            continue;
        }
        try {
            config.ExportSettings();
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EConfigError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains("CsvFormulaGuard") && message.contains("maybe") &&
                        message.contains(FFile))
                << c.Name << ": " << e.what();
        }
    }
}

TEST_F(ConfigTest, TheSaveDialogsChoiceIsRememberedBesideTheRest) {
    WriteAll(
        FFile,
        "[Vantrel]\r\nCheckList=a,b\r\n[Settings]\r\nMarketplaceRootUrl=http://127.0.0.1:9/\r\n");
    // The two keys join the existing [Settings] section instead of opening a second one. Each step
    // uses a new TConfig, so the choice has to travel through the file.
    TConfig(FFile).SaveExportChoice(TExportFormat::CsvUtf8);
    EXPECT_EQ(
        ReadAll(FFile),
        "[Vantrel]\r\nCheckList=a,b\r\n[Settings]\r\nMarketplaceRootUrl=http://127.0.0.1:9/\r\n"
        "SaveFileType=csv\r\nCsvEncoding=utf-8\r\n");
    EXPECT_EQ(TConfig(FFile).SaveDialogFormat(), TExportFormat::CsvUtf8);

    // A workbook leaves the CSV encoding as it was, for the next CSV and the command line.
    TConfig(FFile).SaveExportChoice(TExportFormat::Workbook);
    const TConfig config(FFile);
    EXPECT_EQ(config.SaveDialogFormat(), TExportFormat::Workbook);
    // The dialog's format and the CSV format now differ: SaveFileType changed, CsvEncoding did
    // not.
    EXPECT_EQ(config.CsvFormat(), TExportFormat::CsvUtf8);
    EXPECT_EQ(config.CheckList, (QStringList{"a", "b"}));

    TConfig(FFile).SaveExportChoice(TExportFormat::CsvAnsi);
    // Both keys are rewritten where they stood, so they are still the last two lines.
    EXPECT_TRUE(ReadAll(FFile).endsWith("SaveFileType=csv\r\nCsvEncoding=cp932\r\n"));
}

TEST_F(ConfigTest, ProductPageUrlIsASettingAndEmptyMeansTheHelpPage) {
    TAppOptions options;
    EXPECT_TRUE(options.ProductPageUrl.isEmpty());
    WriteAll(FFile, "[Settings]\nMarketplaceRootUrl=http://127.0.0.1:9/\n");
    TConfig(FFile).ApplyProductPageUrl(options);
    EXPECT_TRUE(options.ProductPageUrl.isEmpty());

    WriteAll(FFile, "[settings]\nproductpageurl = https://vantrel.example/about us\n");
    // The blank inside the address is part of the value; only the blanks around "=" go.
    TConfig(FFile).ApplyProductPageUrl(options);
    EXPECT_EQ(options.ProductPageUrl, "https://vantrel.example/about us");
    // Not a root: no "/" is added, and the roots stay as they were.
    EXPECT_EQ(options.MarketplaceRootUrl, TAppOptions().MarketplaceRootUrl);
}

TEST_F(ConfigTest, MaxWaitSecondsCapsTheWaitsAndABadValueNamesItsFile) {
    TAppOptions options;
    EXPECT_EQ(options.MaxWaitMs, 300 * 1000);  // five minutes unless the file says otherwise
    WriteAll(FFile, "[Settings]\nCsvEncoding=utf-8\n");
    TConfig(FFile).ApplyMaxWait(options);
    EXPECT_EQ(options.MaxWaitMs, 300 * 1000);

    WriteAll(FFile, "[settings]\nmaxwaitseconds = 45\n");
    TConfig(FFile).ApplyMaxWait(options);
    // The file gives seconds and the option holds milliseconds, so 45 becomes 45000.
    EXPECT_EQ(options.MaxWaitMs, 45 * 1000);

    // Zero, a negative number, a number with a unit, and one second more than a day (24 * 3600 =
    // 86400) are all refused, not rounded or clipped.
    for (const char* bad : {"0", "-5", "5m", "86401"}) {
        SCOPED_TRACE(bad);
        WriteAll(FFile, QByteArray("[Settings]\nMaxWaitSeconds=") + bad + "\n");
        try {
            TConfig(FFile).ApplyMaxWait(options);
            ADD_FAILURE() << "taken";
        } catch (const EConfigError& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(QStringLiteral("MaxWaitSeconds の値「%1」").arg(bad)) &&
                        message.contains(FFile))
                << message.toStdString();
        }
        // The error must come before the option is touched, so the 45 seconds applied earlier
        // still hold after each bad value.
        EXPECT_EQ(options.MaxWaitMs, 45 * 1000);
    }
}

}  // namespace
