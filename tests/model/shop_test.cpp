/*
 * Checks the shop record without a database: how a shop code is cut out of an address, how the
 * information address is built, and which fields creation, detail updates and equality touch. Two
 * parsers are compared side by side, because one looks only at the slashes while the other needs
 * the marketplace root. That root is a global setting, so the test that depends on it replaces it
 * for its own duration.
 */
#include "model/shop.h"

#include <gtest/gtest.h>

#include "utility/app_options.h"

namespace {

// Sets the settings' marketplace root for one test and puts the previous one back.
class TRootScope {
  public:
    // The old root is saved in the initialiser list, before the body overwrites it. The destructor
    // restores it even when a failed ASSERT leaves the test early.
    explicit TRootScope(const QString& Root) : FSaved(AppOptions().MarketplaceRootUrl) {
        AppOptions().MarketplaceRootUrl = Root;
    }
    ~TRootScope() { AppOptions().MarketplaceRootUrl = FSaved; }

  private:
    QString FSaved;
};

// The expected results for one address.
struct TUrlCase {
    QString Url;
    QString ShopCode;  // GetShopCode
    QString Parsed;    // ParseShopUrl
    QString InfoUrl;   // GetInfoUrl of a record with this address
};

TEST(Shop, AddressRules) {
    const QString R = QStringLiteral("http://mall.example:8080/");
    // For R + "abc/def/", GetShopCode takes the text between the last two slashes, "def", and
    // gives nothing without a final slash. ParseShopUrl takes what follows the root up to the next
    // slash, "abc". For R alone the first returns the host and port, as it knows no root, and the
    // second returns nothing.
    const TUrlCase Cases[] = {
        {R + "abc/", "abc", "abc", R + "abc/info.html"},
        {R + "abc/def/", "def", "abc", R + "def/info.html"},
        {R + "abc", "", "abc", R + "/info.html"},
        {R + "abc//", "", "abc", R + "/info.html"},
        {R + "abc?x=1&y", "", "abc?x=1&y", R + "/info.html"},
        {R, "mall.example:8080", "", R + "mall.example:8080/info.html"},
        {R + "/abc", "", "", R + "/info.html"},
        {"http://other.example/abc/", "abc", "", R + "abc/info.html"},
        {"HTTP://mall.example:8080/abc/", "abc", "", R + "abc/info.html"},
        {"http://MALL.example:8080/abc", "", "", R + "/info.html"},
        // The root only inside the query string still counts, at its first occurrence.
        {"http://other.example/go?to=" + R + "abc", "", "abc", R + "/info.html"},
        // Each "." of the root is a dot, not any character.
        {"http://mallxexample:8080/abc/", "abc", "", R + "abc/info.html"},
        {"", "", "", R + "/info.html"},
    };
    for (const TUrlCase& Case : Cases) {
        SCOPED_TRACE(Case.Url.toStdString());
        EXPECT_EQ(TShop::GetShopCode(Case.Url), Case.ShopCode);
        EXPECT_EQ(TShop::ParseShopUrl(R, Case.Url), Case.Parsed);
        // Only the address is set, so GetInfoUrl has to work from it and not from FShopUrl. Its
        // code follows GetShopCode: R + "abc/def/" leads to "def/info.html".
        TShop Shop;
        Shop.FUrl = Case.Url;
        EXPECT_EQ(Shop.GetInfoUrl(R), Case.InfoUrl);
    }
    // The shop code goes in as it is, empty or not.
    EXPECT_EQ(TShop::GetShopUrl(R, QStringLiteral("a b%")), R + "a b%/info.html");
}

TEST(Shop, EveryPatternCharacterOfTheRootIsLiteral) {
    // The root is full of characters that have a meaning in regular expressions; it must be found
    // as plain text.
    const QString R = QStringLiteral("http://h.example/(a|b)+[x]$^?*{2}\\/");
    EXPECT_EQ(TShop::ParseShopUrl(R, R + "shop1/"), QStringLiteral("shop1"));
    EXPECT_EQ(TShop::ParseShopUrl(R, QStringLiteral("http://h.example/aab/shop1/")), QString());
}

// Eleven neighbouring arguments are texts, so the compiler would not notice two in the wrong
// order. The last three are the spam flag, the check mark and the number. The capital in the
// e-mail address is needed by the equality test.
TShop Sample() {
    return TShop::Create("http://mall.example:8080/abc/", "食品", "店", "会社", "100-0001",
                         "東京都", "03-0000-0000", "03-0000-0001", "運営", "保安",
                         "Shop@example.jp", true, false, 5);
}

TEST(Shop, CreateDerivesTheShopCodeFromTheAddress) {
    // Sets the root to the start of the sample's address, so the expected code does not depend on
    // the current setting.
    TRootScope Root(QStringLiteral("http://mall.example:8080/"));
    const TShop Shop = Sample();
    EXPECT_EQ(Shop.FID, 5);
    EXPECT_EQ(Shop.FShopUrl, QStringLiteral("abc"));
    EXPECT_EQ(Shop.FAadministrationPerson, QStringLiteral("運営"));
    EXPECT_EQ(Shop.FSecurityPerson, QStringLiteral("保安"));
    EXPECT_TRUE(Shop.FSpam);
    EXPECT_FALSE(Shop.FChecked);
    EXPECT_EQ(TShop::Create("", "", "", "", "", "", "", "", "", "", "", false, false, 0).FShopUrl,
              QString());
}

TEST(Shop, SetDetailKeepsIdentityAndMark) {
    TShop Shop = Sample();
    // The sample is unmarked; marking it first would reveal a SetDetail that resets the mark. The
    // spam flag goes from true to false for the same reason.
    Shop.FChecked = true;
    const TShop Before = Shop;
    Shop.SetDetail("新会社", "200-0002", "大阪府", "06-1", "06-2", "運営2", "保安2", "x@y", false);
    EXPECT_EQ(Shop.FID, Before.FID);
    EXPECT_EQ(Shop.FUrl, Before.FUrl);
    EXPECT_EQ(Shop.FGenre, Before.FGenre);
    EXPECT_EQ(Shop.FShopName, Before.FShopName);
    EXPECT_EQ(Shop.FShopUrl, Before.FShopUrl);
    EXPECT_TRUE(Shop.FChecked);
    EXPECT_EQ(Shop.FCompanyName, QStringLiteral("新会社"));
    EXPECT_EQ(Shop.FEmail, QStringLiteral("x@y"));
    EXPECT_FALSE(Shop.FSpam);
}

TEST(Shop, EqualityIgnoresOnlyNumberAndShopCode) {
    const TShop Base = Sample();
    TShop Other = Base;
    // Both ignored fields are changed at once, and the records must still be equal.
    Other.FID = 99;
    Other.FShopUrl = QStringLiteral("zzz");
    EXPECT_TRUE(Base == Other);

    QString TShop::*const Texts[] = {&TShop::FUrl,
                                     &TShop::FGenre,
                                     &TShop::FShopName,
                                     &TShop::FCompanyName,
                                     &TShop::FPostCode,
                                     &TShop::FAddress,
                                     &TShop::FTel,
                                     &TShop::FFax,
                                     &TShop::FAadministrationPerson,
                                     &TShop::FSecurityPerson,
                                     &TShop::FEmail};
    // One field is changed in each pass, so a field missing from the comparison is named by the
    // failure.
    for (QString TShop::*Field : Texts) {
        TShop Changed = Base;
        // The added space guarantees a difference where lower case changes nothing, as in the
        // Japanese texts.
        Changed.*Field = (Base.*Field).toLower() + u' ';
        EXPECT_FALSE(Base == Changed) << (Base.*Field).toStdString();
    }
    TShop Changed = Base;
    Changed.FEmail = Base.FEmail.toLower();  // letter case alone makes a difference
    EXPECT_FALSE(Base == Changed);
    for (bool TShop::*Flag : {&TShop::FSpam, &TShop::FChecked}) {
        Changed = Base;
        Changed.*Flag = !(Base.*Flag);
        EXPECT_FALSE(Base == Changed);
    }
}

}  // namespace
