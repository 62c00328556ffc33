// The shop information page parser, and copying its fields into a shop record.
#include "crawler/shop_info_page.h"
#include "fuzz_input.h"
#include "model/shop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QString page = TFuzzInput(Data, Size).RestAsUtf8();
    const TShopInfoFields fields = ParseShopInfoPage(page);
    FUZZ_CHECK(fields[sifSpam].isEmpty() || fields[sifSpam] == QStringLiteral("○"));
    // Without a company name line the page is not an information page: nothing is read.
    if (!page.contains(QStringLiteral("<dt>"))) {
        for (const QString& field : fields) FUZZ_CHECK(field.isEmpty());
    }
    for (int f = sifCompanyName; f < sifSpam; ++f) FUZZ_CHECK(!fields[f].contains(u'\n'));
    TShop shop;
    ApplyShopInfo(shop, fields);
    return 0;
}
