/*
 * Declares the renderer that turns catalogue entries and options into page text and addresses, all
 * of them built on one root that can be changed between calls.
 */
#pragma once

#include <QString>

#include "sample_catalogue.h"

// Renders the marketplace's pages as text, in exactly the markup the crawler reads.
class TSamplePages {
  public:
    // Both arguments are kept by reference, so they must outlive this object, and a change to
    // either shows in the next page rendered.
    TSamplePages(const TSampleCatalogue& Catalogue, const TSampleMarketplaceOptions& Options)
        : FCatalogue(Catalogue), FOptions(Options) {}

    // The root must end in "/", since paths are appended to it directly.
    void SetRoot(const QString& RootUrl) { FRoot = RootUrl; }
    QString Root() const { return FRoot; }
    QString ImageRoot() const { return FRoot + QStringLiteral("image/"); }

    QString ListingUrl(int GenreIndex, int Page) const;
    QString ShopUrl(const TSampleShop& Shop) const { return FRoot + Shop.Code + u'/'; }
    int ListingPageCount(int GenreIndex) const;

    QString Top() const;
    QString GenreIndex() const;
    QString Listing(int GenreIndex, int Page) const;  // Page in 1..ListingPageCount
    QString Placeholder() const;
    QString NotFound() const;
    QString ShopTop(const TSampleShop& Shop) const;
    QString Info(const TSampleShop& Shop) const;

    static QString PlaceholderText();
    static QString GenreStartMarker();
    static QString GenreEndMarker();

  private:
    QString ListingRow(const TSampleShop& Shop) const;
    QString ListingNavigation(int GenreIndex, int Page) const;
    QString InfoList(const TSampleShop& Shop) const;

    const TSampleCatalogue& FCatalogue;
    const TSampleMarketplaceOptions& FOptions;
    QString FRoot;
};
