/*
 * Fills shop records and converts between a shop's address, its code and its information page.
 * Create sets every field, while SetDetail later replaces just what an information page supplies.
 * The address helpers are plain text work on a given root.
 */
#include "model/shop.h"

#include "model/marketplace_roots.h"
#include "utility/regex_utility.h"

TShop TShop::Create(const QString& Url, const QString& Genre, const QString& ShopName,
                    const QString& CompanyName, const QString& PostCode, const QString& Address,
                    const QString& Tel, const QString& Fax, const QString& AadministrationPerson,
                    const QString& SecurityPerson, const QString& Email, bool Spam, bool Checked,
                    qint32 ID) {
    TShop Shop;
    Shop.FID = ID;
    Shop.FUrl = Url;
    Shop.FGenre = Genre;
    Shop.FShopName = ShopName;
    Shop.FCompanyName = CompanyName;
    Shop.FPostCode = PostCode;
    Shop.FAddress = Address;
    Shop.FTel = Tel;
    Shop.FFax = Fax;
    Shop.FAadministrationPerson = AadministrationPerson;
    Shop.FSecurityPerson = SecurityPerson;
    Shop.FEmail = Email;
    Shop.FSpam = Spam;
    Shop.FChecked = Checked;
    // Derived from the address with the process's root, so it is not a parameter.
    Shop.FShopUrl = ParseShopUrl(ProcessRoots().Root, Url);
    return Shop;
}

void TShop::SetDetail(const QString& CompanyName, const QString& PostCode, const QString& Address,
                      const QString& Tel, const QString& Fax, const QString& AadministrationPerson,
                      const QString& SecurityPerson, const QString& Email, bool Spam) {
    FCompanyName = CompanyName;
    FPostCode = PostCode;
    FAddress = Address;
    FTel = Tel;
    FFax = Fax;
    FAadministrationPerson = AadministrationPerson;
    FSecurityPerson = SecurityPerson;
    FEmail = Email;
    FSpam = Spam;
}

// The number and the derived FShopUrl are left out: two records with equal contents are equal even
// under different numbers.
bool TShop::operator==(const TShop& Other) const {
    return FUrl == Other.FUrl && FGenre == Other.FGenre && FShopName == Other.FShopName &&
           FCompanyName == Other.FCompanyName && FPostCode == Other.FPostCode &&
           FAddress == Other.FAddress && FTel == Other.FTel && FFax == Other.FFax &&
           FAadministrationPerson == Other.FAadministrationPerson &&
           FSecurityPerson == Other.FSecurityPerson && FEmail == Other.FEmail &&
           FSpam == Other.FSpam && FChecked == Other.FChecked;
}

QString TShop::GetInfoUrl(const QString& Root) const {
    return GetShopUrl(Root, GetShopCode(FUrl));
}

// The code is the last path segment, and the closing slash is required: an address ending in
// "/abc/" yields "abc", one ending in "/abc" does not match.
QString TShop::GetShopCode(const QString& Url) {
    return TRegexUtility::GetRegexText(Url, QStringLiteral("/([^/]+)/$"));
}

// Nothing is put between root and code, so Root must end with a slash.
QString TShop::GetShopUrl(const QString& Root, const QString& ShopCode) {
    return Root + ShopCode + QStringLiteral("/info.html");
}

// Takes the first segment after the root, with or without a slash behind it.
QString TShop::ParseShopUrl(const QString& Root, const QString& Url) {
    if (Url.isEmpty()) return QString();
    // The root is configurable, so every character of it is matched literally.
    const QString Pattern =
        TRegex::Escape(Root) + QStringLiteral("([^/]+)");
    return TRegexUtility::GetRegexText(Url, Pattern);
}
