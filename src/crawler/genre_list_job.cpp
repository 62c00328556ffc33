/*
 * Fetches the genre index page with retries and only then touches the database, so a cancel or a
 * failed fetch leaves the stored list alone. The replacement and the optional check share one
 * transaction, which is committed before the front end is told to reload.
 */
#include "crawler/genre_list_job.h"

#include "crawler/fetch_policy.h"
#include "crawler/genre_list.h"
#include "crawler/job_host.h"
#include "crawler/page_fetcher.h"
#include "model/db_utils.h"
#include "model/shop_database.h"

void CollectGenreList(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                      const std::function<void()>& RefreshGenreList,
                      const std::function<void()>& CheckBeforeCommit) {
    Host.ShowStatus(QStringLiteral("ジャンル一覧情報の取得中..."));
    const QString url =
        Database.Roots().Root + QStringLiteral("shop/?l-id=top_normal_search02");
    QString page;
    TPageRetry retry(Host, InfoPageMaxAttempts);
    for (;;) {
        try {
            page = FetchPage(Client, url, QString(), Host.Sleeper());
            break;
        } catch (const EHttpError& error) {
            // A marketplace that cannot be reached at all before anything was collected is
            // most often a wrong address: said at once rather than waited for.
            const TFailureKind kind = ClassifyFailure(error);
            if (kind == TFailureKind::Outage) throw;
            // Passing failures are shown on each try, before the retry helper decides whether to
            // go on.
            if (kind == TFailureKind::Passing) Host.ShowError(error);
            const TPageRetry::TDecision decision = retry.AfterFailure(error);
            if (decision == TPageRetry::TDecision::Cancelled) return;
            // Any other decision falls through to the next try. The bare throw passes on the
            // caught EHttpError with its status and cause.
            if (decision == TPageRetry::TDecision::GiveUp) throw;
        }
    }
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    StoreGenres(Database.WorkQuery, page);
    if (CheckBeforeCommit) {
        try {
            CheckBeforeCommit();
        } catch (...) {
            // Undoes the delete and the inserts together, so the previous rows are back before the
            // check's own exception travels on.
            Database.WorkTransaction.Rollback();
            throw;
        }
    }
    Database.WorkTransaction.Commit();
    if (RefreshGenreList) Host.Synchronize(RefreshGenreList);
    Host.ShowStatus(QStringLiteral("ジャンル一覧情報を取得しました"));
}
