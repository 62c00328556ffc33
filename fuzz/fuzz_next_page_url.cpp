// The next-page link finder on arbitrary pages.
#include "crawler/genre_page_parser.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QString page = TFuzzInput(Data, Size).RestAsUtf8();
    const QString next = GetNextPageUrl(page);
    // An empty result means no next link and passes unchecked; any other must stand in the page
    // exactly as returned, with no entity decoding or trimming.
    if (!next.isEmpty()) {
        FUZZ_CHECK(!next.contains(u'"'));
        FUZZ_CHECK(
            page.contains(QStringLiteral("<a href=\"") + next + QStringLiteral("\"><b>次の")));
    }
    return 0;
}
