#pragma once

#include <QString>

#include "crawler/genre_list.h"

class IJobHost;
class TShopDatabase;
class THttpClient;

// The shop collection job. It keeps its progress in the database as it goes (see
// model/collection_state.h), page by page and shop by shop in the same commits as the work,
// so that a collection stopped at any point can be resumed from where it stopped. Without
// pauses between requests the pages and shops of a short while share a commit (see
// crawler/commit_point.h).
//
// The job walks the listing pages of each selected genre (in the given order) storing every
// shop not yet stored, reads the information page of every stored shop whose page has not
// been read yet, and applies the check list of the settings file (SettingsFileName, or the
// usual place when empty). One page or one shop that fails is reported and the job goes on;
// a cancel is noticed before each genre, page and shop, and the check list and the final
// status still follow it. Each returns the number of the run it worked on.

// A new collection: empties SHOPS first.
qint32 CollectAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                       const TAllShopPageParser::TGenreDynArray& SelectedGenres,
                       const QString& SettingsFileName = QString());

// A new collection that keeps every stored shop with its details: only the shops not stored
// yet are added, and only the pages not read successfully yet are read.
qint32 UpdateAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                      const TAllShopPageParser::TGenreDynArray& SelectedGenres,
                      const QString& SettingsFileName = QString());

// An update that also reads the pages of the known shops again, least recently read first,
// at most Limit of them (-1: all) besides the shops never read; a known shop of a genre whose
// every listing page was read, that no page lists any more, is gone (model/refresh_state.h).
// The changes its reads find are recorded with the run.
qint32 RefreshAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                       const TAllShopPageParser::TGenreDynArray& SelectedGenres, int Limit,
                       const QString& SettingsFileName = QString());

// Goes on with the database's last run, of either kind, from where it stopped. Returns 0,
// doing nothing and posting nothing, when there is no run or the last one has finished.
qint32 ResumeCollection(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                        const QString& SettingsFileName = QString());
