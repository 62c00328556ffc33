/*
 * Moves the genre list between the index page, memory and the table GENRE_URLS. Both writers empty
 * the table first and then insert one row per genre through the caller's query, so the delete and
 * the inserts belong together in a transaction that the caller opens and ends. Each insert draws
 * its ID from the sequence GENRE_URL_ID, and the reader sorts by that ID to get the order back.
 */
#include "crawler/genre_list.h"

#include "crawler/genre_index_page_parser.h"
#include "database/db_query.h"

int StoreGenres(TDbQuery& Query, const QString& Page) {
    Query.SetSQL(QStringLiteral("delete from GENRE_URLS"));
    Query.ExecSQL();
    Query.SetSQL(QStringLiteral(
        "insert into GENRE_URLS (ID,GENRE,URL) values (next value for GENRE_URL_ID,:GENRE,:URL)"));
    // A page of unexpected shape parses to an empty list: nothing is inserted, the table stays
    // empty and the result is 0.
    const TGenreIndexPageParser::TGenreDynArray genres = TGenreIndexPageParser::Parse(Page);
    for (const TGenreIndexPageParser::TGenre& genre : genres) {
        Query.ParamByName(QStringLiteral("URL")).SetAsString(genre.Url);
        Query.ParamByName(QStringLiteral("GENRE")).SetAsString(genre.GenreName);
        Query.ExecSQL();
    }
    return static_cast<int>(genres.size());
}

void SaveGenres(TDbQuery& Query, const TAllShopPageParser::TGenreDynArray& Genres) {
    Query.SetSQL(QStringLiteral("delete from GENRE_URLS"));
    Query.ExecSQL();
    Query.SetSQL(QStringLiteral(
        "insert into GENRE_URLS (ID,GENRE,URL) values (next value for GENRE_URL_ID,:GENRE,:URL)"));
    // The Id of an entry is not bound: entries that came with 7 and 9 get fresh sequence values,
    // and only their order carries over.
    for (const TAllShopPageParser::TGenre& genre : Genres) {
        Query.ParamByName(QStringLiteral("URL")).SetAsString(genre.Url);
        Query.ParamByName(QStringLiteral("GENRE")).SetAsString(genre.GenreName);
        Query.ExecSQL();
    }
    Query.Close();
}

TAllShopPageParser::TGenreDynArray LoadGenres(TDbQuery& Query) {
    TAllShopPageParser::TGenreDynArray genres;
    Query.ClearSQL();
    Query.SetSQL(QStringLiteral("select ID,GENRE,URL from GENRE_URLS order by ID"));
    Query.Open();
    for (; !Query.Eof(); Query.Next()) {
        genres.push_back({Query.FieldByName(QStringLiteral("ID")).AsInteger(),
                          Query.FieldByName(QStringLiteral("GENRE")).AsString(),
                          Query.FieldByName(QStringLiteral("URL")).AsString()});
    }
    Query.Close();
    return genres;
}
