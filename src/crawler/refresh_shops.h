#pragma once

#include <QtGlobal>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>

#include "model/page_validators.h"
#include "model/shop.h"

class TShopDatabase;
struct TCollectionRun;

// A shop the detail walk is to visit, with the validators its page last came with (empty for
// a page never read), which its request sends back.
struct TShopToVisit {
    TShop Shop;
    TPageValidators Validators;
};

// The shops a refresh run's detail walk visits (model/refresh_state.h): every shop never read,
// then the least recently read, up to the number the run began its details with, and none the
// run visited already, so that a resumed run goes on with the shops its first process did not
// get to. Read a batch at a time, as the walk's commit point allows (BeforeRead).
class TRefreshShops {
  public:
    TRefreshShops(TShopDatabase& Database, const TCollectionRun& Run,
                  std::function<void()> BeforeRead);
    std::optional<TShopToVisit> Next();

  private:
    void ReadBatch();

    TShopDatabase& FData;
    qint32 FRunId;
    int FLeft;
    std::function<void()> FBeforeRead;
    std::deque<TShopToVisit> FShops;
    bool FEnded = false;
    // Handed to the walk by this process: the last ones may not be written yet when the next
    // batch is read.
    std::unordered_set<qint32> FHanded;
};

// Enters the detail phase of a refresh run in the caller's unit: the known shops its listing
// walk did not find are gone, and the walk's number of shops is set (refresh_state.h).
void BeginRefreshDetails(TShopDatabase& Database, TCollectionRun& Run);
