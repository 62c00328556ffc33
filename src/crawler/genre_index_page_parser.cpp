#include "crawler/genre_index_page_parser.h"

#include "crawler/page_text.h"
#include "utility/regex_utility.h"

const QString TGenreIndexPageParser::StartMarker =
    QStringLiteral("<!-- ジャンル一覧 ") + QString(79, QLatin1Char('=')) + QStringLiteral("-->");
const QString TGenreIndexPageParser::EndMarker =
    QStringLiteral("<!-- /ジャンル一覧 ") + QString(78, QLatin1Char('=')) + QStringLiteral("-->");

namespace {
const QString CategoryPattern =
    QStringLiteral("<dt><span class=\"shpTpGnrCategory\">(<a href=\"[^\"]+\">[^<]+</a>)</span>");
const QString LinkPattern = QStringLiteral("<a href=\"([^\"]+)\">([^<]+)</a>");
}  // namespace

TGenreIndexPageParser::TGenre TGenreIndexPageParser::TGenre::Create(const QString& GenreName,
                                                                    const QString& Url) {
    return TGenre{GenreName, Url};
}

TGenreIndexPageParser::TGenreDynArray TGenreIndexPageParser::Parse(const QString& HTML) {
    TGenreDynArray result;
    const QString section = TPageText::CutBetween(HTML, StartMarker, EndMarker);
    if (section.isEmpty()) return result;
    const QString noscript =
        TPageText::CutBetween(section, QStringLiteral("<noscript>"), QStringLiteral("</noscript>"));
    if (noscript.isEmpty()) return result;

    const std::vector<TRegexMatch> categories = TRegex::MatchAll(noscript, CategoryPattern);
    result.reserve(categories.size());
    for (const TRegexMatch& category : categories) {
        const TRegexMatch link = TRegex::Match(category.Group(0), LinkPattern);
        // The name is what the user reads and picks; the address stays exactly as written,
        // since it is requested as it stands.
        // A link whose text reads as nothing names no genre anyone could pick.
        const QString name = TPageText::Value(link.Group(2));
        if (!name.isEmpty()) result.push_back(TGenre::Create(name, link.Group(1)));
    }
    return result;
}
