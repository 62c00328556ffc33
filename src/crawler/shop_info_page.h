#pragma once

#include <QString>
#include <array>

struct TShop;

// The nine texts read from a shop's company-information page, by position.
enum TShopInfoField {
    sifCompanyName,
    sifPostCode,
    sifAddress,
    sifTel,
    sifFax,
    sifAdministrationPerson,
    sifSecurityPerson,
    sifEmail,
    sifSpam,  // "○" when the page mentions advertising mail, else empty
    sifCount
};
using TShopInfoFields = std::array<QString, sifCount>;

// Reads the company information line by line. Each field is one source line found by a
// pattern; the lines below the company name are looked for in a block cut out of the page,
// which is shortened from the front as fields are found so that a later field cannot be
// taken from a line above an earlier one. Unexpected pages give empty fields, never errors.
TShopInfoFields ParseShopInfoPage(const QString& Page);

// Copies the fields into the record's company details.
void ApplyShopInfo(TShop& Shop, const TShopInfoFields& Fields);
