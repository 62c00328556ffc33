#include "crawler/genre_list_job.h"

#include "crawler/genre_list.h"
#include "crawler/job_host.h"
#include "crawler/page_fetcher.h"
#include "model/shop_database.h"
#include "model/db_utils.h"
#include "utility/app_options.h"

void CollectGenreList(IJobHost& Host, TShopDatabase& Database,
                                        THttpClient& Client,
                                        const std::function<void()>& RefreshGenreList) {
    Host.ShowStatus(QStringLiteral("ジャンル一覧情報の取得中..."));
    const QString page = FetchPage(
        Client, AppOptions().MarketplaceRootUrl + QStringLiteral("shop/?l-id=top_normal_search02"),
        QString(), Host.Sleeper());
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    StoreGenres(Database.WorkQuery, page);
    Database.WorkTransaction.Commit();
    if (RefreshGenreList) Host.Synchronize(RefreshGenreList);
    Host.ShowStatus(QStringLiteral("ジャンル一覧情報を取得しました"));
}
