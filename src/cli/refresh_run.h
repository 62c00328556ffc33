#pragma once

#include <QString>

#include "crawler/genre_list.h"
#include "model/refresh_state.h"

struct TCliOptions;
class TShopDatabase;

// The command line's part of a refresh and of the change exports (model/refresh_state.h).

// Checks the refresh and change-export options (throws EUsageError) and settles them: a
// refresh is an update for every rule of a kept file, and without a genre option it walks the
// genres the collection was collected from.
void PrepareRefreshOptions(TCliOptions& Options);

// Of the marketplace's Genres, those the collection's runs selected.
TAllShopPageParser::TGenreDynArray CollectionGenres(TShopDatabase& Database,
                                                    const TAllShopPageParser::TGenreDynArray& Genres);

// The last line of a refresh: the shops read again, changed, unchanged, gone, back and new.
QString RefreshSummary(const TRefreshCounts& Counts);
