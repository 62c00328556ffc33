#pragma once

class IJobHost;
class TShopDatabase;
class TCommitPoint;
class THttpClient;
struct TCollectionRun;

// The shop detail step of a collection run: every shop whose page has not been read yet, in
// number order, from the one after the last visited. Each shop is stored with its state as
// one unit of Commits, the job's commit point, which the walk also calls before each wait and
// while it awaits an answer; a storage failure there ends the walk (it is no shop's failure).
// Without a pause between requests the next shop's request goes out before the shop is
// stored, so that the server answers it meanwhile; the requests stay one at a time. A failed request is asked again as the fetch policy says (bounded for passing
// failures, for as long as it takes in an outage) before the next request goes out. A shop
// whose page failed in the end stays unread, for a later update, but this run does not visit
// it again; its state says why (the end of the run counts those shops from the file). A cancel is noticed before each request and ends a
// wait at once; a shop whose request went out is still read and stored, unless the cancel
// came while it waited to be asked again: then it stays unvisited. True when the walk reached
// its end. A refresh run's walk visits the shops TRefreshShops gives instead (refresh_shops.h),
// each request sending the validators the shop's page last came with; a 304 is a read.
bool WalkShopDetails(IJobHost& Host, TShopDatabase& Database, TCommitPoint& Commits,
                     THttpClient& Client, TCollectionRun& Run);
