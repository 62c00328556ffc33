#include "crawler/shop_detail_walk.h"

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "crawler/fetch_policy.h"
#include "crawler/commit_point.h"
#include "crawler/http_client.h"
#include "crawler/http_error_text.h"
#include "crawler/job_host.h"
#include "crawler/page_fetcher.h"
#include "crawler/refresh_shops.h"
#include "crawler/shop_info_page.h"
#include "model/collection_state.h"
#include "database/database_error.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_detail_fit.h"
#include "utility/app_options.h"

namespace {

// Unread shops are read from the database this many at a time.
constexpr int UnreadBatch = 256;

// The shops still to visit, read a batch at a time: in the transaction of the units waiting
// for their commit when there is one (their shops lie behind the batch), else in one of its
// own. BeforeRead makes the database free for it.
class TUnreadShops {
  public:
    TUnreadShops(TShopDatabase& Database, qint32 After, std::function<void()> BeforeRead)
        : FData(Database), FAfter(After), FBeforeRead(std::move(BeforeRead)) {}

    std::optional<TShopToVisit> Next() {
        if (FShops.empty() && !FEnded) ReadBatch();
        if (FShops.empty()) return std::nullopt;
        TShop shop = std::move(FShops.front());
        FShops.pop_front();
        return TShopToVisit{std::move(shop), {}};
    }

  private:
    void ReadBatch() {
        FBeforeRead();
        const bool own = !FData.WorkTransaction.Active();
        TDBUtils::EnsureTransaction(FData.WorkTransaction);
        std::vector<TShop> batch =
            TCollectionState::UnreadShops(FData.WorkQuery, FAfter, UnreadBatch);
        if (own) FData.WorkTransaction.Commit();
        FEnded = static_cast<int>(batch.size()) < UnreadBatch;
        if (!batch.empty()) FAfter = batch.back().FID;
        for (TShop& shop : batch) FShops.push_back(std::move(shop));
    }

    TShopDatabase& FData;
    qint32 FAfter;
    std::function<void()> FBeforeRead;
    bool FEnded = false;
    std::deque<TShop> FShops;
};

// One shop on its way through the walk: its request, its details, its store.
struct TShopVisit {
    TShop Shop;
    // Its information page on the collection's marketplace; empty for a shop without address.
    QString InfoUrl;
    // Sent with the request; the answer's, and whether it was "not modified".
    TPageValidators Sent;
    TPageAnswer Answer;
    int RunningNumber = 0;
    bool Requested = false;
};

QString Numbered(const TShopVisit& Visit, const QString& Text) {
    return QStringLiteral("(") + QString::number(Visit.RunningNumber) + QStringLiteral(") ") +
           Visit.Shop.FShopName + Text;
}

// The error list's entry for a shop that is stored without details: its name first, as the
// grid shows it, then why.
void LogShopFailure(IJobHost& Host, const TShopVisit& Visit, const QString& What,
                    const std::exception& Error) {
    Host.LogFailure(
        FailureEntry(Visit.Shop.FShopName + QStringLiteral("：") + What, Error, Visit.InfoUrl));
}

const QString PageNotRead = QStringLiteral("情報ページを読めませんでした。");

// Shows the shop's status and sends the request for its information page. A failure is
// shown; the shop is then stored as visited without details.
TShopVisit RequestShopPage(IJobHost& Host, THttpClient& Client, const QString& Root,
                           TShopToVisit Shop, int& RunningNumber) {
    TShopVisit visit{std::move(Shop.Shop), {}, std::move(Shop.Validators), {}};
    if (!visit.Shop.FUrl.isEmpty()) visit.InfoUrl = visit.Shop.GetInfoUrl(Root);
    Host.StepProgress();
    try {
        if (visit.Shop.FUrl.isEmpty()) throw std::runtime_error("該当する店舗情報が見つかりません。");
        visit.RunningNumber = ++RunningNumber;
        Host.ShowStatus(Numbered(visit, QStringLiteral(" 情報の取得中...")));
        Client.Start(visit.InfoUrl, visit.Sent);
        visit.Requested = true;
    } catch (const std::exception& error) {
        Host.ShowError(error);
        LogShopFailure(Host, visit, PageNotRead, error);
    }
    return visit;
}

// How the information page of a visited shop went.
enum class TPageResult {
    Read,        // the details were read from it
    NotModified, // it is as it was when last read (304): read now, nothing to store
    Unreadable,  // passing failures on every attempt
    Missing,     // a final failure: the page does not exist
    Failed,      // not requested, or it came but could not be read (shown already)
    Cancelled,   // the job was cancelled while the page was waited for again
};

// The answer to the shop's request. A failed request is shown and asked again as the fetch
// policy says, before any other request goes out. Nothing when it failed in the end, or the
// job was cancelled while it waited: Result says which.
std::optional<QByteArray> TakeAnswer(IJobHost& Host, TCommitPoint& Commits, THttpClient& Client,
                                     const TShopVisit& Visit, TPageResult& Result) {
    TPageRetry retry(Host, InfoPageMaxAttempts, &Commits);
    for (;;) {
        try {
            Commits.AwaitAnswer(Client);
            return Client.Finish();
        } catch (const EHttpError& error) {
            Host.ShowError(error);
            switch (retry.AfterFailure(error)) {
                case TPageRetry::TDecision::AskAgain:
                    Client.Start(Visit.InfoUrl, Visit.Sent);
                    break;
                case TPageRetry::TDecision::Cancelled:
                    Result = TPageResult::Cancelled;
                    return std::nullopt;
                case TPageRetry::TDecision::GiveUp:
                    Result = retry.LastKind() == TFailureKind::Final ? TPageResult::Missing
                                                                     : TPageResult::Unreadable;
                    LogShopFailure(Host, Visit,
                                   Result == TPageResult::Missing
                                       ? QStringLiteral("情報ページがありません。")
                                       : PageNotRead,
                                   error);
                    return std::nullopt;
            }
        }
    }
}

// Takes the answer and reads the details from it; every failure of the page is shown. The
// commits made while it is awaited are the run's: their failure ends the run.
TPageResult ReadShopPage(IJobHost& Host, TCommitPoint& Commits, THttpClient& Client,
                         TShopVisit& Visit) {
    if (!Visit.Requested) return TPageResult::Failed;
    try {
        TPageResult failure = TPageResult::Failed;
        const std::optional<QByteArray> body = TakeAnswer(Host, Commits, Client, Visit, failure);
        if (!body) return failure;
        Visit.Answer = {Client.AnswerValidators(), Client.NotModified()};
        if (Visit.Answer.NotModified) return TPageResult::NotModified;
        ApplyShopInfo(Visit.Shop, ParseShopInfoPage(DecodePage(*body)));
        const QStringList cut = FitShopDetailToColumns(Visit.Shop);
        if (!cut.isEmpty()) {
            Host.ShowStatus(Numbered(Visit, QStringLiteral(" 長すぎる項目を欄の長さに切り詰めました：") +
                                                cut.join(QStringLiteral("、"))));
        }
        return TPageResult::Read;
    } catch (const EDatabaseError&) {
        throw;  // never the page's fault
    } catch (const std::exception& error) {
        Host.ShowError(error);
        LogShopFailure(Host, Visit, PageNotRead, error);
        return TPageResult::Failed;
    }
}

// Why a page was given up, as the collection keeps it with the shop's state (the end of the
// run counts them from there).
TPageFailure FailureOf(TPageResult Result) {
    if (Result == TPageResult::Unreadable) return TPageFailure::Unreadable;
    if (Result == TPageResult::Missing) return TPageFailure::Missing;
    return TPageFailure::None;
}

// A request still out when the walk ends by an error is dropped with it.
struct TAbandonOnExit {
    THttpClient& Client;
    ~TAbandonOnExit() { Client.Abandon(); }
};

// The walk from the shop after the last visited, every visited shop handed to Commits.
bool Walk(IJobHost& Host, TShopDatabase& Database, TCommitPoint& Commits, THttpClient& Client,
          TCollectionRun& Run) {
    const auto beforeRead = [&Commits] { Commits.TakeDatabase(); };
    // An update reads the unread shops in number order; a refresh the least recently read.
    std::optional<TUnreadShops> unreadShops;
    std::optional<TRefreshShops> refreshShops;
    if (Run.Kind == TRunKind::Refresh)
        refreshShops.emplace(Database, Run, beforeRead);
    else
        unreadShops.emplace(Database, Run.LastShopId, beforeRead);
    const auto nextShop = [&] { return unreadShops ? unreadShops->Next() : refreshShops->Next(); };
    int runningNumber = Run.DetailDone;
    std::optional<TShopToVisit> next = nextShop();
    if (!next) return true;
    if (Host.Terminated()) return false;
    const TAbandonOnExit abandon{Client};
    const QString root = Database.Roots().Root;
    TShopVisit visit = RequestShopPage(Host, Client, root, std::move(*next), runningNumber);
    for (;;) {
        const TPageResult result = ReadShopPage(Host, Commits, Client, visit);
        // Left unvisited: a resume or an update asks for it again.
        if (result == TPageResult::Cancelled) return false;
        const bool read = result == TPageResult::Read;
        next = nextShop();
        // Without a pause between requests the next one goes out first, and the server
        // answers it while this shop is stored.
        std::optional<TShopVisit> following;
        if (next && AppOptions().PauseMs <= 0 && !Host.Terminated())
            following = RequestShopPage(Host, Client, root, std::move(*next), runningNumber);
        Commits.AddVisit(visit.Shop, read, FailureOf(result), visit.Answer);
        if (!following) {
            Commits.BeforeWait(AppOptions().PauseMs);
            Host.Sleeper().Sleep(AppOptions().PauseMs);
            if (!next) return true;
            if (Host.Terminated()) return false;
            following = RequestShopPage(Host, Client, root, std::move(*next), runningNumber);
        }
        visit = std::move(*following);
    }
}

}  // namespace

bool WalkShopDetails(IJobHost& Host, TShopDatabase& Database, TCommitPoint& Commits,
                     THttpClient& Client, TCollectionRun& Run) {
    if (Run.Phase == TRunPhase::Listing) {
        Commits.BeginUnit();
        if (Run.Kind == TRunKind::Refresh)
            BeginRefreshDetails(Database, Run);
        else
            TCollectionState::BeginDetails(Database.WorkQuery, Run);
        Commits.EndUnit();
        Commits.CommitAll();
    }
    Host.SetProgressMax(Run.DetailTotal);
    Host.SetProgressPosition(Run.DetailDone);
    const bool walked = Walk(Host, Database, Commits, Client, Run);
    Commits.CommitAll();
    return walked;
}
