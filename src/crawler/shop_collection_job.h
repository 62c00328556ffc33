#pragma once

#include <QString>

#include "crawler/genre_list.h"

class IJobHost;
class TShopDatabase;
class THttpClient;

// The shop collection job: empties SHOPS, walks the listing pages of each selected genre
// (in the given order) storing every shop not yet stored, reads every stored shop's
// information page, and applies the check list of the settings file (SettingsFileName, or
// the usual place when empty). One page or one shop that fails is reported and the job
// goes on; a cancel is noticed before each genre, page and shop, and the check list and
// the final status still follow it.
void CollectAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                                   const TAllShopPageParser::TGenreDynArray& SelectedGenres,
                                   const QString& SettingsFileName = QString());

// The shop detail step of the job, check list included: every stored shop in ID order,
// one commit per shop.
void CollectShopDetails(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                        const QString& SettingsFileName = QString());
