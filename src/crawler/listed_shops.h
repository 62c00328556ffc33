#pragma once

#include <QString>

class TDbQuery;

// Inserts the shops of one genre listing page whose address is not yet in SHOPS, under
// GenreName. The check covers every genre, so a shop listed under several genres stays
// under the first one met. Starts and commits nothing; runs no statement at all when the
// page lists no shop.
void AddListedShops(TDbQuery& Query, const QString& Page, const QString& GenreName);
