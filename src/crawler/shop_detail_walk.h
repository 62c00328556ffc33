#pragma once

class IJobHost;
class TShopDatabase;
class THttpClient;
struct TCollectionRun;

// The shop detail step of a collection run: every shop whose page has not been read yet, in
// number order, from the one after the last visited. Each shop is stored with its state in a
// transaction of its own. Without a pause between requests the next shop's request goes out
// before the shop is stored, so that the server answers it meanwhile; the requests stay one
// at a time. A shop whose page failed stays unread, for a later update, but this run does not
// visit it again. A cancel is noticed before each request; a shop whose request went out is
// still read and stored. True when the walk reached its end.
bool WalkShopDetails(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                     TCollectionRun& Run);
