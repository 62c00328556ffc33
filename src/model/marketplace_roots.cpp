/*
 * Hands out the process-wide options' two root addresses as one value.
 */
#include "model/marketplace_roots.h"

#include "utility/app_options.h"

TMarketplaceRoots ProcessRoots() {
    const TAppOptions& options = AppOptions();
    return {options.MarketplaceRootUrl, options.MarketplaceImageRootUrl};
}
