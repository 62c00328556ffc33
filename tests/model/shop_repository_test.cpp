/*
 * Runs the shop repository against the fixture's database and checks both what its calls return
 * and what SHOPS holds afterwards. Rows are mostly placed with plain SQL and read back through
 * FindById or a scalar select, so writing and reading can be judged apart. The tests share one
 * query object with the repository, which is why several of them require it to be inactive after a
 * call. Where a test manages the transaction itself, EnsureTransaction comes before the writes and
 * Commit after them.
 */
#include "model/shop_repository.h"

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "database/database_error.h"
#include "utility/app_options.h"

namespace {

class ShopRepository : public TDatabaseFixture {
  protected:
    // AddInfo finds a shop code only below the configured root, so addresses are built from the
    // setting and not from a literal.
    QString Root() const { return AppOptions().MarketplaceRootUrl; }

    // The URL gets a final "/" because the code is read from between the last two slashes.
    // Details, SPAM and CHECKED are left out, so they start as null.
    void InsertShop(qint32 ID, const QString& ShopCode) {
        Query().SetSQL(QStringLiteral(
            "insert into SHOPS (ID,GENRE,URL,SHOP_NAME,SHOP_URL) values (:ID,'g',:URL,'n',:CODE)"));
        Query().ParamByName(QStringLiteral("ID")).SetAsInteger(ID);
        Query().ParamByName(QStringLiteral("URL")).SetAsString(Root() + ShopCode + u'/');
        Query().ParamByName(QStringLiteral("CODE")).SetAsString(ShopCode);
        Query().ExecSQL();
    }

    // QString() equals both null and empty text in Qt, so the comparisons with it accept either
    // for an unmarked shop.
    QString Checked(qint32 ID) {
        return ScalarText(QStringLiteral("select CHECKED from SHOPS where ID=%1").arg(ID));
    }
};

TEST_F(ShopRepository, CountAndFindNextIdWalkInNumberOrder) {
    EXPECT_EQ(TShopRepository::Count(Query()), 0);
    EXPECT_EQ(FindNextId(Query(), 0), 0);
    // Inserted out of order, so that a walk in insertion order would fail.
    for (qint32 ID : {12, 5, 9}) InsertShop(ID, QStringLiteral("s%1").arg(ID));
    EXPECT_EQ(TShopRepository::Count(Query()), 3);
    // Each pair is a start and the next larger number. 0 both starts the walk and ends it ({12,
    // 0}), and the start need not exist: 6 is not stored and leads to 9.
    const std::pair<qint32, qint32> Steps[] = {{0, 5}, {5, 9}, {9, 12}, {12, 0}, {6, 9}};
    for (auto [From, Next] : Steps) EXPECT_EQ(FindNextId(Query(), From), Next) << "after " << From;
    EXPECT_FALSE(Query().Active());
}

// Each company detail holds a text of its column's declared length whole and refuses one
// character more, whatever the physical column is.
TEST_F(ShopRepository, DetailColumnsKeepTheirDeclaredLengths) {
    InsertShop(1, QStringLiteral("a"));
    struct TCase {
        const char* Column;
        int Length;
        // A member pointer lets one loop read and write whichever field the case names.
        QString TShop::*Field;
    };
    const TCase Cases[] = {
        {"COMPANY_NAME", 3000, &TShop::FCompanyName},
        {"POSTCODE", 1500, &TShop::FPostCode},
        {"ADDRESS", 2500, &TShop::FAddress},
        {"TEL", 2500, &TShop::FTel},
        {"FAX", 1500, &TShop::FFax},
        {"ADMINISTRATION_PERSON", 3500, &TShop::FAadministrationPerson},
        {"SECURITY_PERSON", 3000, &TShop::FSecurityPerson},
        {"EMAIL", 3000, &TShop::FEmail},
    };
    for (const TCase& Case : Cases) {
        // Loading the stored row in each pass keeps the columns filled by earlier passes, so the
        // last pass writes all eight at full length together.
        TShop Shop = TShopRepository::FindById(Query(), 1);
        // The declared number of characters of three bytes each: the most a column takes.
        const QString Full = QString(Case.Length - 1, QChar(u'漢')) + u'尾';
        // The last character differs from the others, so the comparison proves that the end came
        // back too: for POSTCODE, 1499 equal characters and then another one.
        Shop.*Case.Field = Full;
        TShopRepository::SetDetail(Query(), Shop);
        EXPECT_EQ(TShopRepository::FindById(Query(), 1).*Case.Field, Full) << Case.Column;

        // One character over the limit, 1501 for POSTCODE. The read after the exception shows that
        // the old text is still stored and that the query can be used again.
        Shop.*Case.Field = Full + u'x';
        EXPECT_THROW(TShopRepository::SetDetail(Query(), Shop), EDatabaseError) << Case.Column;
        EXPECT_EQ(TShopRepository::FindById(Query(), 1).*Case.Field, Full) << Case.Column;
    }
}

TEST_F(ShopRepository, AddInfoDrawsFromItsSequenceWhileListedShopsShareTheGenreCounter) {
    // Three genres, then a shop stored by the listing step: its number follows theirs.
    for (int I = 0; I < 3; ++I)
        Exec(
            QStringLiteral("insert into GENRE_URLS (ID,GENRE,URL) values "
                           "(next value for GENRE_URL_ID,'g','u')"));
    // The genres took 1 to 3 from GENRE_URL_ID, so this shop gets 4.
    Exec(QStringLiteral("insert into SHOPS (ID,URL) values (next value for GENRE_URL_ID,'x')"));
    EXPECT_EQ(ScalarText(QStringLiteral("select max(ID) from SHOPS")), QStringLiteral("4"));

    // The result is the new shop's number. It is 1 although GENRE_URL_ID already stands at 4,
    // which shows that AddInfo counts separately.
    EXPECT_EQ(TShopRepository::AddInfo(Query(), Root() + "abc/", "食品", "店"), 1);
    EXPECT_EQ(TShopRepository::AddInfo(Query(), "http://elsewhere/def/", "食品", "店"), 2);
    EXPECT_FALSE(Query().Active());
    EXPECT_EQ(ScalarText(QStringLiteral("select SHOP_URL from SHOPS where ID=1")),
              QStringLiteral("abc"));
    // The last part of this address is "def", but it lies outside the root, so no code is stored.
    EXPECT_EQ(ScalarText(QStringLiteral("select SHOP_URL from SHOPS where ID=2")), QString());
}

TEST_F(ShopRepository, FindByIdLoadsFlagsAndDerivesTheShopCode) {
    // CHECKED is null, POSTCODE is left out and SHOP_URL contradicts URL, which gives the checks
    // below one row for each of these cases.
    Exec(QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,COMPANY_NAME,EMAIL,SPAM,"
                        "CHECKED,SHOP_URL) values (3,'%1abc/','食品','店','会社','E@x','○',null,"
                        "'stale')")
             .arg(Root()));
    const TShop Shop = TShopRepository::FindById(Query(), 3);
    EXPECT_FALSE(Query().Active());
    EXPECT_EQ(Shop.FID, 3);
    EXPECT_EQ(Shop.FGenre, QStringLiteral("食品"));
    EXPECT_EQ(Shop.FCompanyName, QStringLiteral("会社"));
    EXPECT_EQ(Shop.FEmail, QStringLiteral("E@x"));
    EXPECT_EQ(Shop.FPostCode, QString());
    EXPECT_TRUE(Shop.FSpam);
    EXPECT_FALSE(Shop.FChecked);
    EXPECT_EQ(Shop.FShopUrl, QStringLiteral("abc"));  // from URL, not the stored column

    // A missing number is an error and not an empty record, and the query must be closed on this
    // path as well.
    try {
        TShopRepository::FindById(Query(), 4);
        ADD_FAILURE() << "no error for a missing shop";
    } catch (const std::runtime_error& Error) {
        EXPECT_EQ(QString::fromUtf8(Error.what()),
                  QStringLiteral("該当する店舗情報が見つかりません。"));
    }
    EXPECT_FALSE(Query().Active());
}

TEST_F(ShopRepository, SetDetailStoresTheRecordsDetailsAndFlag) {
    InsertShop(1, QStringLiteral("a"));
    InsertShop(2, QStringLiteral("b"));
    TShop Shop = TShopRepository::FindById(Query(), 1);
    // A character outside the basic plane: two UTF-16 units and four UTF-8 bytes, so it shows
    // whether such texts survive the round trip.
    const QString Rare = QString::fromUcs4(U"\U00029E3D");
    Shop.SetDetail("株式会社" + Rare, "100-0001", "東京都", "03-1", "03-2", "運営", "保安", "a@b",
                   true);
    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    TShopRepository::SetDetail(Query(), Shop);
    Module.WorkTransaction.Commit();
    const TShop Back = TShopRepository::FindById(Query(), 1);
    // Equality leaves out the number and the shop code; the number is covered by the lookup
    // itself.
    EXPECT_TRUE(Back == Shop);
    EXPECT_EQ(ScalarText(QStringLiteral("select SPAM from SHOPS where ID=1")), QStringLiteral("○"));

    // This overload takes the number and the texts directly. A false flag has to remove the stored
    // mark, not leave it.
    TShopRepository::SetDetail(Query(), 1, "", "", "", "", "", "", "", "", false);
    EXPECT_EQ(ScalarText(QStringLiteral("select SPAM from SHOPS where ID=1")), QString());
    // The other shop is untouched, and a missing number changes nothing.
    TShopRepository::SetDetail(Query(), 77, "x", "", "", "", "", "", "", "", true);
    // The condition would also count a row 77 if the call had inserted one.
    EXPECT_EQ(ScalarText(QStringLiteral("select count(*) from SHOPS where COMPANY_NAME is not null "
                                        "and ID<>1")),
              QStringLiteral("0"));
}

TEST_F(ShopRepository, CheckListIsStoredAsGivenAndMarksMatchingShopCodes) {
    InsertShop(1, QStringLiteral("abc"));
    InsertShop(2, QStringLiteral("ABC"));
    InsertShop(3, QStringLiteral("def"));
    // A shop without a code, to show that the empty entry in the list below marks nobody.
    Exec(QStringLiteral("insert into SHOPS (ID,URL) values (4,'no code')"));

    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    TShopRepository::SaveCheckList(Query(), {"abc", "", "abc", " def"});
    // Marks are worked out from the stored list, so the list must be saved first.
    TShopRepository::UpdateChecked(Query());
    Module.WorkTransaction.Commit();
    // The empty entry is dropped, the duplicate is kept and the result is sorted, with the space
    // ahead of the letters.
    EXPECT_EQ(TShopRepository::GetCheckList(Query()), QStringList({" def", "abc", "abc"}));
    // Exact match only: letter case and the leading space both count.
    EXPECT_EQ(Checked(1), QStringLiteral("○"));
    EXPECT_EQ(Checked(2), QString());
    EXPECT_EQ(Checked(3), QString());
    EXPECT_EQ(Checked(4), QString());

    // An empty list empties the table and unmarks everyone.
    TShopRepository::SaveCheckList(Query(), {});
    // The update must remove old marks as well as set new ones, or shop 1 would stay marked here.
    TShopRepository::UpdateChecked(Query());
    EXPECT_TRUE(TShopRepository::GetCheckList(Query()).isEmpty());
    EXPECT_EQ(Checked(1), QString());
    EXPECT_FALSE(TShopRepository::FindById(Query(), 1).FChecked);
}

}  // namespace
