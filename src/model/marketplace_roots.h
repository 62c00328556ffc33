#pragma once

#include <QString>

// The marketplace's web root and image root, as the addresses of a collection are built on.
struct TMarketplaceRoots {
    QString Root;
    QString ImageRoot;
    bool operator==(const TMarketplaceRoots&) const = default;
};

// The roots of the settings and the command line (app_options.h): those of every collection
// that does not name its own.
TMarketplaceRoots ProcessRoots();
