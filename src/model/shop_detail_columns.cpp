#include "model/shop_detail_columns.h"

#include "database/text_blob_lengths.h"
#include "model/shop_grid_columns.h"

const std::array<TShopDetailColumn, 8> ShopDetailColumns{{
    {"COMPANY_NAME", 3000, &TShop::FCompanyName, u"社名"},
    {"POSTCODE", 1500, &TShop::FPostCode, u"郵便番号"},
    {"ADDRESS", 2500, &TShop::FAddress, u"住所"},
    {"TEL", 2500, &TShop::FTel, u"TEL"},
    {"FAX", 1500, &TShop::FFax, u"FAX"},
    {"ADMINISTRATION_PERSON", 3500, &TShop::FAadministrationPerson, u"店舗運営責任者"},
    {"SECURITY_PERSON", 3000, &TShop::FSecurityPerson, u"店舗セキュリティ責任者"},
    {"EMAIL", 3000, &TShop::FEmail, u"店舗連絡先"},
}};

int DeclaredTextBlobChars(std::string_view Relation, std::string_view Field) {
    // A change's values are the details' texts (refresh_state.h).
    if (Relation == "SHOP_CHANGES") return Field == "OLD_VALUE" || Field == "NEW_VALUE" ? 3500 : 0;
    if (Relation != "SHOPS") return 0;
    if (Field == "SEARCH_LISTED") return TShopGridColumns::ListedSearchChars;
    if (Field == "SEARCH_DETAILS") return TShopGridColumns::DetailSearchChars;
    for (const TShopDetailColumn& column : ShopDetailColumns)
        if (Field == column.Name) return column.MaxChars;
    return 0;
}

namespace {

// Every program that stores or reads shops links this table, so the database layer learns the
// detail columns' lengths before any query runs.
const bool DetailLengthsKnown = (SetTextBlobLengthLookup(&DeclaredTextBlobChars), true);

}  // namespace
