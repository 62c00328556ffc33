#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

class TDbQuery;

// The genre entries as kept beside the front end's genre list, read back from GENRE_URLS.
class TAllShopPageParser {
  public:
    struct TGenre {
        qint32 Id = 0;
        QString GenreName;
        QString Url;  // the genre's first listing page

        bool operator==(const TGenre&) const = default;
    };
    using TGenreDynArray = std::vector<TGenre>;
};

// Replaces every row of GENRE_URLS with the genres of the genre index page, in page order,
// and returns how many were stored. Starts and commits nothing.
int StoreGenres(TDbQuery& Query, const QString& Page);

// Replaces every row of GENRE_URLS with Genres, in order (new numbers). Starts and commits
// nothing. Carries a genre list over into another database.
void SaveGenres(TDbQuery& Query, const TAllShopPageParser::TGenreDynArray& Genres);

// The stored genres in ascending ID, i.e. in the order of the genre index page.
TAllShopPageParser::TGenreDynArray LoadGenres(TDbQuery& Query);
