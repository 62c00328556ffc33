#pragma once

#include <QString>
#include <QStringList>

#include "model/marketplace_roots.h"

class TDbQuery;

// What storing a listing page had to change so that no shop costs the others their place:
// the addresses of the shops whose names were cut to the name column, and of those left out
// because their address is longer than the address column (an address cannot be cut).
struct TListedShopsReport {
    QStringList NamesCut;
    QStringList UrlsLeftOut;
    // The addresses of every shop the page lists and SHOPS holds (stored now or before).
    QStringList Listed;
};

// Inserts the shops of one genre listing page whose address is not yet in SHOPS, under
// GenreName. The check covers every genre, so a shop listed under several genres stays
// under the first one met. Starts and commits nothing; runs no statement at all when the
// page lists no shop. The shop links are those of the marketplace at Roots.
TListedShopsReport AddListedShops(TDbQuery& Query, const QString& Page, const QString& GenreName,
                                  const TMarketplaceRoots& Roots);
