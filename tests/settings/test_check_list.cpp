/*
 * Checks ApplyCheckList against a real temporary database: entries of the settings file become
 * rows of CHECK_LIST, and shops whose code equals an entry get the mark in SHOPS.CHECKED. The
 * fixture fills four shops; a test then writes a settings file through TConfig, applies it and
 * reads both tables back through the shared WorkQuery. Further tests cover a missing file, a file
 * that cannot be read and a grid that is open or closed at the time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "../utility/qstring_printer.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "settings/check_list.h"
#include "settings/config.h"
#include "settings/ini_file.h"
#include "utility/temp_file.h"

namespace {

class ApplyCheckListTest : public testing::Test {
  protected:
    ApplyCheckListTest() : FDbFile(CreateTempFile(QStringLiteral(".fdb"))) {
        FData.CreateNew(FDbFile->GetFileName());
        FSettings = FDir.filePath("Vantrel.ini");
        TDbQuery& query = FData.WorkQuery;
        TDBUtils::EnsureTransaction(FData.WorkTransaction);
        query.SetSQL(
            "insert into SHOPS (ID, URL, GENRE, SHOP_NAME, SHOP_URL) "
            "values (:ID, :URL, :GENRE, :NAME, :CODE)");
        // "Gamma" has a capital so that the entry "gamma" must miss it, and the fourth shop has a
        // NULL code, which no entry may mark.
        const char* const codes[] = {"alpha", "beta", "Gamma", nullptr};
        int id = 0;
        for (const char* code : codes) {
            query.ParamByName("ID").SetAsInteger(++id);
            query.ParamByName("URL").SetAsString(QStringLiteral("http://127.0.0.1/x/"));
            // Shops 1 and 3 fall in "odd", so a grid opened on that genre holds alpha and Gamma.
            query.ParamByName("GENRE").SetAsString(id % 2 ? "odd" : "even");
            query.ParamByName("NAME").SetAsString(QStringLiteral("shop %1").arg(id));
            code ? query.ParamByName("CODE").SetAsString(code) : query.ParamByName("CODE").Clear();
            query.ExecSQL();
        }
        FData.WorkTransaction.Commit();
    }

    void WriteCheckList(const QStringList& Entries) {
        TConfig config(FSettings);
        config.CheckList = Entries;
        config.Save();
    }

    // The marks of shops 1 to 4 and the rows of CHECK_LIST, as committed.
    QStringList Marks() { return Column("select CHECKED from SHOPS order by ID"); }
    QStringList CheckListRows() {
        return Column("select SHOP_URL from CHECK_LIST order by SHOP_URL");
    }

    // Gives the first column of every row as text; a shop without a mark comes out as an empty
    // string. The query is closed at the end because all helpers share it.
    QStringList Column(const QString& Select) {
        TDbQuery& query = FData.WorkQuery;
        query.SetSQL(Select);
        QStringList values;
        for (query.Open(); !query.Eof(); query.Next()) values << query.Fields(0).AsString();
        query.Close();
        return values;
    }

    void OpenGrid(const QString& Genre) {
        FData.GenreShopsQuery.ParamByName("GENRE").SetAsString(Genre);
        FData.GenreShopsQuery.Open();
    }

    QTemporaryDir FDir;
    QString FSettings;
    // Members are destroyed in reverse order of declaration, so FData is gone before the file is
    // released.
    std::shared_ptr<ITempFile> FDbFile;  // outlives the connection
    TShopDatabase FData;
};

const QString Mark = QString::fromUtf16(u"○");

TEST_F(ApplyCheckListTest, MarksFollowTheSettingsFile) {
    const struct {
        const char* Name;
        QStringList Entries;
        QStringList Rows;
        QStringList Marks;
    } cases[] = {
        {"Codes", {"beta", "alpha"}, {"alpha", "beta"}, {Mark, Mark, "", ""}},
        // Empty entries give no row; duplicates stay; codes match exactly, letter case and
        // a leading space included.
        {"ExactMatchesOnly",
         {"", "beta", "beta", "gamma", " alpha", ""},
         {" alpha", "beta", "beta", "gamma"},
         {"", Mark, "", ""}},
        // The engine's equality pads the shorter text with blanks; a code is more exact.
        {"TrailingSpaceMatchesNothing",
         {"alpha ", "Gamma", "beta  "},
         {"Gamma", "alpha ", "beta  "},
         {"", "", Mark, ""}},
        {"EmptyListClearsEverything", {}, {}, {"", "", "", ""}},
    };
    // The cases share one database and run in order, so each one must also undo the one before:
    // beta's mark from the second case has to vanish when the third marks only Gamma.
    for (const auto& c : cases) {
        WriteCheckList(c.Entries);
        ApplyCheckList(FData, FSettings);
        // Asked before the selects below, so that nothing they do to the transaction can change
        // the answer.
        EXPECT_FALSE(FData.WorkTransaction.Active()) << c.Name;
        EXPECT_EQ(CheckListRows(), c.Rows) << c.Name;
        EXPECT_EQ(Marks(), c.Marks) << c.Name;
    }
}

TEST_F(ApplyCheckListTest, MissingSettingsFileMeansAnEmptyList) {
    WriteCheckList({"alpha"});
    ApplyCheckList(FData, FSettings);
    ASSERT_TRUE(QFile::remove(FSettings));
    ApplyCheckList(FData, FSettings);
    EXPECT_EQ(CheckListRows(), QStringList());
    EXPECT_EQ(Marks(), (QStringList{"", "", "", ""}));
}

TEST_F(ApplyCheckListTest, GridIsRefreshedOnlyWhenItWasOpen) {
    WriteCheckList({"alpha"});
    int refreshes = 0;
    const auto refresh = [&] {
        ++refreshes;
        OpenGrid("odd");
    };

    ApplyCheckList(FData, FSettings, refresh);
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(FData.GenreShopsQuery.Active());

    // The mere presence of a callback was not enough above; now the query is active, so the
    // callback must run exactly once and reopen it.
    OpenGrid("odd");
    ApplyCheckList(FData, FSettings, refresh);
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(FData.GenreShopsQuery.Active());
    EXPECT_EQ(FData.GenreShopsQuery.FieldByName("SHOP_URL").AsString(), "alpha");
    EXPECT_EQ(FData.GenreShopsQuery.FieldByName("CHECKED").AsString(), Mark);

    // Without a refresh callback an open grid is simply left to its owner.
    EXPECT_NO_THROW(ApplyCheckList(FData, FSettings));
}

TEST_F(ApplyCheckListTest, UnreadableSettingsFileLeavesTheMarksAlone) {
    WriteCheckList({"alpha"});
    ApplyCheckList(FData, FSettings);
    ASSERT_TRUE(QFile::remove(FSettings));
    // A folder in the file's place exists but cannot be read, so this must throw, unlike the
    // missing file, which counts as an empty list.
    ASSERT_TRUE(QDir().mkpath(FSettings));
    EXPECT_THROW(ApplyCheckList(FData, FSettings), EIniFileError);
    // If the failed call had left a deletion pending, this commit would make it lasting and the
    // checks below would show it.
    FData.WorkTransaction.Commit();  // what the next unit of work would do
    EXPECT_EQ(CheckListRows(), QStringList{"alpha"});
    EXPECT_EQ(Marks(), (QStringList{Mark, "", "", ""}));
}

}  // namespace
