// The genre listing page parser, whole pages and single rows.
#include "crawler/genre_page_parser.h"
#include "fuzz_input.h"
#include "utility/app_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QString page = TFuzzInput(Data, Size).RestAsUtf8();
    const QString root = AppOptions().MarketplaceRootUrl;
    for (const TGenrePageParser::TShop& shop : TGenrePageParser::Parse(page, ProcessRoots())) {
        // A name read from the link's text: one line, no blank ends.
        FUZZ_CHECK(!shop.Name.isEmpty() && !shop.Name.contains(u'\n'));
        FUZZ_CHECK(shop.Name.front() != u' ' && shop.Name.back() != u' ');
        // A shop address is a page under the configured root, never anything else.
        FUZZ_CHECK(shop.Url.startsWith(root) && shop.Url.endsWith(u'/'));
        FUZZ_CHECK(shop.Url.size() > root.size() + 1 && !shop.Url.contains(u'"'));
    }
    const TGenrePageParser::TShop row = TGenrePageParser::ParseShopHtml(page, ProcessRoots());
    FUZZ_CHECK(row.Url.isEmpty() == row.Name.isEmpty());
    return 0;
}
