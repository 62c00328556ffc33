#pragma once

#include <functional>

class IJobHost;
class TShopDatabase;
class THttpClient;

// The genre-list job: fetches the genre index page, replaces GENRE_URLS with its genres,
// commits, and has the front end reload its genre list on its own thread. A passing failure
// of the page is asked again as the fetch policy says for information pages; a cancel during
// such a wait ends the job with nothing stored. Other failures, and the last passing one,
// are not caught; nor is a marketplace that cannot be reached at all.
// CheckBeforeCommit, when given, runs once the genres are stored and before they are
// committed: when it throws, the genre list the database had stays, and the error goes on.
void CollectGenreList(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                      const std::function<void()>& RefreshGenreList,
                      const std::function<void()>& CheckBeforeCommit = {});
