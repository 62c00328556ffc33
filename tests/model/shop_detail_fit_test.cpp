#include "model/shop_detail_fit.h"

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "model/shop_repository.h"

namespace {

class ShopDetailFit : public TDatabaseFixture {};

struct TDetail {
    const char* Caption;
    QString TShop::*Field;
};

const TDetail Details[] = {
    {"社名", &TShop::FCompanyName},
    {"郵便番号", &TShop::FPostCode},
    {"住所", &TShop::FAddress},
    {"TEL", &TShop::FTel},
    {"FAX", &TShop::FFax},
    {"店舗運営責任者", &TShop::FAadministrationPerson},
    {"店舗セキュリティ責任者", &TShop::FSecurityPerson},
    {"店舗連絡先", &TShop::FEmail},
};

// Whatever the texts, the fitted shop is one the repository stores whole: the limits are
// the lengths the repository declares. Filled with text of each kind far beyond any column.
TEST_F(ShopDetailFit, AFittedShopIsStoredWholeAndOnlyTheCutFieldsAreNamed) {
    Exec(QStringLiteral("insert into SHOPS (ID,URL) values (1,'u')"));
    const QString Rare = QString::fromUcs4(U"\U00029E3D");  // four bytes, a surrogate pair
    const struct {
        const char* Name;
        QString Text;
    } Kinds[] = {
        {"ASCII", QString(4000, u'a')},
        {"three-byte", QString(4000, u'漢')},
        {"four-byte", Rare.repeated(4000)},
        {"mixed", (QStringLiteral("a漢") + Rare).repeated(1500)},
    };
    for (const auto& Kind : Kinds) {
        SCOPED_TRACE(Kind.Name);
        TShop Shop = TShopRepository::FindById(Query(), 1);
        for (const TDetail& Detail : Details) Shop.*Detail.Field = Kind.Text;
        QStringList Captions;
        for (const TDetail& Detail : Details) Captions << QString::fromUtf8(Detail.Caption);
        EXPECT_EQ(FitShopDetailToColumns(Shop), Captions);
        EXPECT_NO_THROW(TShopRepository::SetDetail(Query(), Shop));
        const TShop Stored = TShopRepository::FindById(Query(), 1);
        for (const TDetail& Detail : Details) {
            EXPECT_EQ(Stored.*Detail.Field, Shop.*Detail.Field) << Detail.Caption;
            EXPECT_TRUE(Kind.Text.startsWith(Stored.*Detail.Field)) << Detail.Caption;
            EXPECT_FALSE((Stored.*Detail.Field).back().isHighSurrogate()) << Detail.Caption;
        }
        // Three-byte text fills each column exactly: one more character would not go in.
        if (QLatin1String(Kind.Name) == QLatin1String("three-byte")) {
            EXPECT_EQ(Stored.FAddress.size(), 2500);
            EXPECT_EQ(Stored.FAadministrationPerson.size(), 3500);
        }
    }
    // Texts that fit are left alone, and nothing is named.
    TShop Plain = TShopRepository::FindById(Query(), 1);
    Plain.FAddress = QStringLiteral("東京都 見本町 1-2-3");
    Plain.FPostCode = QString(1500, u'漢');
    const TShop Before = Plain;
    EXPECT_TRUE(FitShopDetailToColumns(Plain).isEmpty());
    EXPECT_EQ(Plain, Before);
}

TEST(CutToColumn, KeepsWhatAColumnOfThatLengthHolds) {
    const QString Rare = QString::fromUcs4(U"\U00029E3D");
    const struct {
        QString Text;
        int MaxChars;
        QString Expected;
    } Cases[] = {
        {QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {QStringLiteral("漢字かな"), 3, QStringLiteral("漢字か")},
        // 4 characters of 4 bytes exceed 3 x 4 bytes: three of them fit.
        {Rare.repeated(4), 4, Rare.repeated(3)},
        // A pair is never split, even where the units would fit.
        {QStringLiteral("a") + Rare, 1, QStringLiteral("a")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QString(), 0, QString()},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(CutToColumn(Case.Text, Case.MaxChars), Case.Expected)
            << Case.Text.toStdString() << " / " << Case.MaxChars;
}

}  // namespace
