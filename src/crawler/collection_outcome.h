#pragma once

#include <QtGlobal>
#include <vector>

// What a shop collection run leaves, for the summary both programs give at its end.
struct TCollectionOutcome {
    // The run reached its end: it was not cancelled.
    bool Finished = false;
    // The collection as it stands now: the shops stored, and those whose information page
    // has been read (by this run or, in a kept collection, an earlier one).
    int ShopsStored = 0;
    int ShopsWithDetails = 0;
    // The run's shops whose page could not be read: it failed after every attempt with
    // passing failures (an update reads them again). Their numbers, in visiting order. As the
    // collection records them: a resumed run's count holds the shops its earlier process
    // gave up too.
    std::vector<qint32> UnreadableShopIds;
    // The run's shops whose page does not exist (a final failure such as 404), counted the
    // same way.
    int ShopsWithoutPage = 0;
    // This run's listing pages skipped after failing the same way pass after pass.
    int ListingPagesSkipped = 0;

    int ShopsUnreadable() const { return static_cast<int>(UnreadableShopIds.size()); }
};
