// The genre index page parser on arbitrary pages.
#include "crawler/genre_index_page_parser.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QString page = TFuzzInput(Data, Size).RestAsUtf8();
    for (const TGenreIndexPageParser::TGenre& genre : TGenreIndexPageParser::Parse(page)) {
        // Both come out of one link of the page: a name read from its text (one line, no
        // blank ends), an href value as written.
        FUZZ_CHECK(!genre.GenreName.isEmpty() && !genre.GenreName.contains(u'\n'));
        FUZZ_CHECK(genre.GenreName.front() != u' ' && genre.GenreName.back() != u' ');
        FUZZ_CHECK(!genre.Url.isEmpty() && !genre.Url.contains(u'"'));
        FUZZ_CHECK(page.contains(QStringLiteral("<a href=\"") + genre.Url + QStringLiteral("\">")));
    }
    return 0;
}
