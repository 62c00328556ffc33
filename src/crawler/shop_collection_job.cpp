#include "crawler/shop_collection_job.h"

#include <deque>
#include <exception>
#include <optional>

#include "crawler/genre_page_parser.h"
#include "crawler/job_host.h"
#include "crawler/listed_shops.h"
#include "crawler/page_fetcher.h"
#include "crawler/shop_info_page.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_detail_fit.h"
#include "model/shop_repository.h"
#include "settings/check_list.h"
#include "utility/app_options.h"

namespace {

// The marketplace answers with this page while a listing is not ready yet.
const QString ListingRetryText =
    QStringLiteral("ご指定の検索条件に該当するショップはありませんでした。");

// A listing page that fails this many passes in a row with the same error that is not the
// network's is given up: it would fail the same way for ever (a row the database cannot
// take, a page the parser chokes on) and hold the whole job on it.
constexpr int ListingPageMaxSameFailures = 3;

QString MessageOf(const std::exception& Error) {
    if (const auto* http = dynamic_cast<const EHttpError*>(&Error)) return http->Message();
    return QString::fromUtf8(Error.what());
}

// What the loop around a step does next.
enum class TStepEnd {
    Continue,     // pause, then the next pass
    RetryAtOnce,  // the next pass without the pause
    Leave,        // the job was cancelled: leave the loop, no pause
};

class TShopCollection {
  public:
    TShopCollection(IJobHost& Host, TShopDatabase& Database, THttpClient& Client)
        : FHost(Host), FData(Database), FClient(Client) {}

    void CollectListings(const TAllShopPageParser::TGenreDynArray& SelectedGenres);

  private:
    TStepEnd GenreStep(std::deque<TAllShopPageParser::TGenre>& Genres);
    TStepEnd PageStep(const QString& GenreName, int& PageNumber, QString& Url);
    void Pause() { FHost.Sleeper().Sleep(AppOptions().PauseMs); }

    bool GiveUpPage(const QString& Message, const QString& Url);

    IJobHost& FHost;
    TShopDatabase& FData;
    THttpClient& FClient;
    // The failure of the current listing page's last pass and how many passes in a row
    // ended with it.
    QString FLastFailure;
    int FSameFailures = 0;
};

void TShopCollection::CollectListings(const TAllShopPageParser::TGenreDynArray& SelectedGenres) {
    std::deque<TAllShopPageParser::TGenre> genres(SelectedGenres.begin(), SelectedGenres.end());
    FHost.SetProgressMax(static_cast<int>(genres.size()));

    TDBUtils::EnsureTransaction(FData.WorkTransaction);
    FData.WorkQuery.SetSQL(QStringLiteral("delete from SHOPS"));
    FData.WorkQuery.ExecSQL();
    FData.WorkTransaction.Commit();

    while (!genres.empty()) {
        if (GenreStep(genres) == TStepEnd::Leave) break;
        Pause();
    }
}

// A failure here leaves the genre at the head of the list, so it starts again at page 1.
TStepEnd TShopCollection::GenreStep(std::deque<TAllShopPageParser::TGenre>& Genres) {
    if (FHost.Terminated()) return TStepEnd::Leave;
    try {
        FHost.StepProgress();
        const TAllShopPageParser::TGenre& genre = Genres.front();
        int pageNumber = 1;
        QString url = genre.Url;
        while (!url.isEmpty()) {
            const TStepEnd end = PageStep(genre.GenreName, pageNumber, url);
            if (end == TStepEnd::Leave) break;
            if (end == TStepEnd::Continue) Pause();
        }
        Genres.pop_front();
    } catch (const std::exception& error) {
        FHost.ShowError(MessageOf(error));
    }
    return TStepEnd::Continue;
}

// A failure keeps the URL and page number, so the next pass requests the same page. The
// existence check of the listing step runs in the same open transaction, so shops stored
// before a failure are not stored twice.
TStepEnd TShopCollection::PageStep(const QString& GenreName, int& PageNumber, QString& Url) {
    if (FHost.Terminated()) return TStepEnd::Leave;
    QString page;
    try {
        FHost.ShowStatus(GenreName + QStringLiteral(" ジャンル ") + QString::number(PageNumber) +
                         QStringLiteral(" ページの取得中..."));
        try {
            page = FetchPage(FClient, Url, ListingRetryText, FHost.Sleeper());
        } catch (const EHTMLNotGetException& error) {
            // FetchPage has waited between its attempts already.
            FHost.ShowStatus(error.Message());
            return TStepEnd::RetryAtOnce;
        } catch (const EFetchCancelled&) {
            return TStepEnd::Leave;
        }
        TDBUtils::EnsureTransaction(FData.WorkTransaction);
        AddListedShops(FData.WorkQuery, page, GenreName);
        FData.WorkTransaction.Commit();
        Url = GetNextPageUrl(page);
        ++PageNumber;
        FSameFailures = 0;
    } catch (const EHttpError& error) {
        // The network or the marketplace: worth asking again, for as long as it takes.
        FHost.ShowError(MessageOf(error));
        FSameFailures = 0;
    } catch (const std::exception& error) {
        FHost.ShowError(MessageOf(error));
        if (GiveUpPage(MessageOf(error), Url)) {
            // The rows stored before the failure stay; the chain goes on from the page's
            // next link when the page arrived, else the genre ends here.
            Url = page.isEmpty() ? QString() : GetNextPageUrl(page);
            ++PageNumber;
        }
    }
    return TStepEnd::Continue;
}

bool TShopCollection::GiveUpPage(const QString& Message, const QString& Url) {
    FSameFailures = Message == FLastFailure ? FSameFailures + 1 : 1;
    FLastFailure = Message;
    if (FSameFailures < ListingPageMaxSameFailures) return false;
    FSameFailures = 0;
    FHost.ShowStatus(QStringLiteral("取得できないページを飛ばしました。\n") + Url);
    return true;
}

// The guarded part of one shop: everything whose failure the shop survives with its
// details left empty.
void FetchShopDetails(IJobHost& Host, TDbQuery& Query, THttpClient& Client, TShop& Shop,
                      int& RunningNumber) {
    Host.StepProgress();
    ++RunningNumber;
    Host.ShowStatus(QStringLiteral("(") + QString::number(RunningNumber) + QStringLiteral(") ") +
                    Shop.FShopName + QStringLiteral(" 情報の取得中..."));
    const QString page = FetchPage(Client, Shop.GetInfoUrl(), QString(), Host.Sleeper());
    ApplyShopInfo(Shop, ParseShopInfoPage(page));
    const QStringList cut = FitShopDetailToColumns(Shop);
    if (!cut.isEmpty()) {
        Host.ShowStatus(QStringLiteral("(") + QString::number(RunningNumber) +
                        QStringLiteral(") ") + Shop.FShopName +
                        QStringLiteral(" 長すぎる項目を欄の長さに切り詰めました：") +
                        cut.join(QStringLiteral("、")));
    }
    TShopRepository::SetDetail(Query, Shop);
}

}  // namespace

void CollectShopDetails(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                        const QString& SettingsFileName) {
    TDbQuery& query = Database.WorkQuery;
    std::optional<TShop> shop = TShopRepository::FindNext(query, 0);
    Host.SetProgressMax(TShopRepository::Count(query));
    Host.SetProgressPosition(0);
    int runningNumber = 0;
    while (shop) {
        if (Host.Terminated()) break;
        TDBUtils::EnsureTransaction(Database.WorkTransaction);
        try {
            FetchShopDetails(Host, query, Client, *shop, runningNumber);
        } catch (const std::exception& error) {
            Host.ShowError(MessageOf(error));
        }
        // The next shop is read before the commit, in this shop's transaction: a second,
        // read-only transaction per shop cost as much again as the shop's own work.
        try {
            shop = TShopRepository::FindNext(query, shop->FID);
        } catch (...) {
            Database.WorkTransaction.Commit();
            throw;
        }
        // Also after a failure: the shop keeps empty details and the work so far is kept.
        Database.WorkTransaction.Commit();
        Host.Sleeper().Sleep(AppOptions().PauseMs);
    }
    ApplyCheckList(Database, SettingsFileName);
}

void CollectAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                     const TAllShopPageParser::TGenreDynArray& SelectedGenres,
                     const QString& SettingsFileName) {
    TShopCollection(Host, Database, Client).CollectListings(SelectedGenres);
    Host.SetProgressPosition(0);
    CollectShopDetails(Host, Database, Client, SettingsFileName);
    Host.ShowStatus(QStringLiteral("取得処理を終了しました。"));
}
