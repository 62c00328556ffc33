#pragma once

#include <QString>
#include <vector>

#include "model/marketplace_roots.h"

// Reads the shops of one genre listing page: the page is cut into table rows, and each row
// that holds a shop link gives the shop's name and top-page address.
class TGenrePageParser {
  public:
    // A shop as listed; not the stored shop record.
    struct TShop {
        QString Name;
        QString Url;

        static TShop Create(const QString& Name, const QString& Url);
        static TShop Blank();
        bool operator==(const TShop&) const = default;
    };
    using TShopDynArray = std::vector<TShop>;

    static const QString RowStart;
    static const QString RowEnd;

    // The listed shops in page order; rows without a shop link of the marketplace at Roots
    // are left out.
    static TShopDynArray Parse(const QString& HTML, const TMarketplaceRoots& Roots);
    // One table row; blank when it holds no shop link.
    static TShop ParseShopHtml(const QString& HTML, const TMarketplaceRoots& Roots);
    // The row pattern, built from the marketplace's roots.
    static QString ShopRowPattern(const TMarketplaceRoots& Roots);
};

// The href of the "next N" link, unchanged (not resolved, not entity-decoded); empty on
// the last page.
QString GetNextPageUrl(const QString& Page);
