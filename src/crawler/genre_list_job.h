#pragma once

#include <functional>

class IJobHost;
class TDataModule1;
class THttpClient;

// The genre-list job: fetches the genre index page, replaces GENRE_URLS with its genres,
// commits, and has the front end reload its genre list on its own thread. It has one
// fetch and no loop, so it does not look at the cancel flag; failures are not caught.
void JvThreadExecuteGetDataAllShopGenre(IJobHost& Host, TDataModule1& DataModule,
                                        THttpClient& Client,
                                        const std::function<void()>& RefreshGenreList);
