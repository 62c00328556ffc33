#pragma once

#include <QString>
#include <vector>

// Reads the genre names and first-listing-page links out of the marketplace's shop-search
// top page. Only the links of the <noscript> block inside the marked genre section count:
// the scripted menu repeats them in forms the parser must not pick up twice.
class TGenreIndexPageParser {
  public:
    struct TGenre {
        QString GenreName;  // the link text as read (references decoded, ends trimmed)
        QString Url;        // the href, unchanged

        static TGenre Create(const QString& GenreName, const QString& Url);
        bool operator==(const TGenre&) const = default;
    };
    using TGenreDynArray = std::vector<TGenre>;

    static const QString StartMarker;
    static const QString EndMarker;

    // The genres in page order; empty when the page does not have the expected shape.
    static TGenreDynArray Parse(const QString& HTML);
};
