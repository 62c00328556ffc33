#pragma once

#include "utility/app_options.h"

// Gives a test its own marketplace roots and pauses and puts the previous options back.
class TAppOptionsScope {
  public:
    TAppOptionsScope(const QString& Root, const QString& ImageRoot) : FSaved(AppOptions()) {
        AppOptions().MarketplaceRootUrl = Root;
        AppOptions().MarketplaceImageRootUrl = ImageRoot;
    }
    ~TAppOptionsScope() { AppOptions() = FSaved; }
    TAppOptionsScope(const TAppOptionsScope&) = delete;
    TAppOptionsScope& operator=(const TAppOptionsScope&) = delete;

  private:
    TAppOptions FSaved;
};
