#include "crawler/shop_collection_job.h"

#include <exception>

#include "crawler/collection_resume.h"
#include "crawler/fetch_policy.h"
#include "crawler/genre_page_parser.h"
#include "crawler/commit_point.h"
#include "crawler/http_error_text.h"
#include "crawler/job_host.h"
#include "crawler/listed_shops.h"
#include "crawler/page_fetcher.h"
#include "crawler/shop_detail_walk.h"
#include "model/collection_state.h"
#include "model/refresh_state.h"
#include "database/database_error.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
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

// What the loop around a step does next.
enum class TStepEnd {
    Continue,     // pause, then the next pass
    RetryAtOnce,  // the next pass without the pause
    Leave,        // the job was cancelled: leave the loop, no pause
};

class TShopCollection {
  public:
    TShopCollection(IJobHost& Host, TShopDatabase& Database, TCommitPoint& Commits,
                    THttpClient& Client, TCollectionRun& Run, TCollectionOutcome& Outcome)
        : FHost(Host),
          FData(Database),
          FCommits(Commits),
          FClient(Client),
          FRun(Run),
          FOutcome(Outcome) {}

    // Walks the listing pages from the run's position; true when every genre is done.
    bool CollectListings();

  private:
    TStepEnd GenreStep();
    TStepEnd PageStep(const QString& GenreName);
    // The position after the last page of the current genre: the next genre's first page.
    TCollectionRun NextGenre() const;
    // The position after the current page, whose next-page link is NextUrl.
    TCollectionRun AfterPage(const QString& NextUrl) const;
    void Pause() {
        FCommits.BeforeWait(AppOptions().PauseMs);
        FHost.Sleeper().Sleep(AppOptions().PauseMs);
    }

    // True on the last pass the current page gets with the same Error: the skip is shown
    // and logged.
    bool GiveUpPage(const std::exception& Error);
    // Moves past the current page after GiveUpPage: Page is what arrived of it, if anything.
    void SkipPage(const QString& Page);
    // The next page is a new one: its failures count afresh.
    void NewPage();
    void ReportFitted(const QString& GenreName, const TListedShopsReport& Stored);

    IJobHost& FHost;
    TShopDatabase& FData;
    TCommitPoint& FCommits;
    THttpClient& FClient;
    TCollectionRun& FRun;
    TCollectionOutcome& FOutcome;
    // Listing pages are asked again for as long as it takes; the waits grow.
    TPageRetry FRetry{FHost, 0, &FCommits};
    // The failure of the current listing page's last pass and how many passes in a row
    // ended with it.
    QString FLastFailure;
    int FSameFailures = 0;
};

bool TShopCollection::CollectListings() {
    const int genres = static_cast<int>(FRun.Genres.size());
    FHost.SetProgressMax(genres);
    if (FRun.GenreIndex > 0) FHost.SetProgressPosition(FRun.GenreIndex);
    while (FRun.GenreIndex < genres) {
        if (GenreStep() == TStepEnd::Leave) return false;
        Pause();
    }
    return true;
}

TCollectionRun TShopCollection::NextGenre() const {
    TCollectionRun next = FRun;
    ++next.GenreIndex;
    const bool more = next.GenreIndex < static_cast<int>(next.Genres.size());
    next.PageUrl = more ? next.Genres[next.GenreIndex].Url : QString();
    next.PageNumber = 1;
    return next;
}

TCollectionRun TShopCollection::AfterPage(const QString& NextUrl) const {
    if (NextUrl.isEmpty()) return NextGenre();
    TCollectionRun next = FRun;
    next.PageUrl = NextUrl;
    ++next.PageNumber;
    return next;
}

// A failure here starts the genre again at page 1. A cancel leaves the position where it
// is, so that a resume goes on with the page that was not requested.
TStepEnd TShopCollection::GenreStep() {
    if (FHost.Terminated()) return TStepEnd::Leave;
    const int genreIndex = FRun.GenreIndex;
    const TRunGenre genre = FRun.Genres[genreIndex];
    try {
        FHost.StepProgress();
        while (FRun.GenreIndex == genreIndex && !FRun.PageUrl.isEmpty()) {
            const TStepEnd end = PageStep(genre.Name);
            if (end == TStepEnd::Leave) break;
            if (end == TStepEnd::Continue) Pause();
        }
        if (FRun.GenreIndex == genreIndex && FRun.PageUrl.isEmpty()) {
            // A genre without a listing address: nothing was stored, only the position moves.
            const TCollectionRun next = NextGenre();
            FCommits.BeginUnit();
            TCollectionState::SaveListingPosition(FData.WorkQuery, next);
            FCommits.EndUnit();
            FRun = next;
        }
    } catch (const EStorageError&) {
        throw;  // the disk's fault, not the genre's: the job stops with what it committed
    } catch (const std::exception& error) {
        FHost.ShowError(error);
        if (FRun.GenreIndex == genreIndex) {
            FRun.PageUrl = genre.Url;
            FRun.PageNumber = 1;
        }
    }
    return TStepEnd::Continue;
}

// A failure keeps the position, so the next pass requests the same page. The existence
// check of the listing step runs in the same open transaction, so shops stored before a
// failure are not stored twice. The page's shops, their state and the position of the next
// page are one unit of the group commit.
TStepEnd TShopCollection::PageStep(const QString& GenreName) {
    if (FHost.Terminated()) return TStepEnd::Leave;
    QString page;
    try {
        FHost.ShowStatus(GenreName + QStringLiteral(" ジャンル ") +
                         QString::number(FRun.PageNumber) + QStringLiteral(" ページの取得中..."));
        try {
            page = FetchPage(FClient, FRun.PageUrl, ListingRetryText, FHost.Sleeper(), &FCommits);
        } catch (const EHTMLNotGetException& error) {
            // FetchPage has waited between its attempts already.
            FHost.ShowStatus(error.Message());
            return TStepEnd::RetryAtOnce;
        } catch (const EFetchCancelled&) {
            return TStepEnd::Leave;
        }
        const TCollectionRun next = AfterPage(GetNextPageUrl(page));
        FCommits.BeginUnit();
        const TListedShopsReport stored = AddListedShops(FData.WorkQuery, page, GenreName, FData.Roots());
        TCollectionState::RecordListingPage(FData.WorkQuery, FRun, next);
        if (FRun.Kind == TRunKind::Refresh)
            TRefreshState::MarkListed(FData.WorkQuery, FRun.Id, stored.Listed);
        FCommits.EndUnit();
        ReportFitted(GenreName, stored);
        FRun = next;
        NewPage();
    } catch (const EHttpError& error) {
        FHost.ShowError(error);
        switch (FRetry.AfterFailure(error)) {
            case TPageRetry::TDecision::AskAgain:
                // The retry waited already, longer than the pause.
                FSameFailures = 0;
                return TStepEnd::RetryAtOnce;
            case TPageRetry::TDecision::Cancelled:
                return TStepEnd::Leave;
            case TPageRetry::TDecision::GiveUp:
                // A page that is not there (a genre that shrank): the skip rule's passes.
                if (GiveUpPage(error)) SkipPage(QString());
                break;
        }
    } catch (const EStorageError&) {
        throw;  // never a reason to pass over the page
    } catch (const std::exception& error) {
        FHost.ShowError(error);
        if (GiveUpPage(error)) SkipPage(page);
    }
    return TStepEnd::Continue;
}

// A shop that did not fit the columns as listed is told by its address; the page and its
// other shops are stored all the same.
void TShopCollection::ReportFitted(const QString& GenreName, const TListedShopsReport& Stored) {
    const QString page = GenreName + QStringLiteral(" ジャンル ") +
                         QString::number(FRun.PageNumber) + QStringLiteral(" ページ ");
    for (const QString& url : Stored.NamesCut) {
        FHost.ShowStatus(page + QStringLiteral("長すぎる項目を欄の長さに切り詰めました：店舗名 ") + url);
    }
    for (const QString& url : Stored.UrlsLeftOut) {
        const QString leftOut = QStringLiteral("アドレスが長すぎるショップを保存できませんでした。");
        FHost.ShowError(page + leftOut + u'\n' + url);
        FHost.LogFailure(leftOut + u'\n' + url);
    }
}

void TShopCollection::NewPage() {
    FSameFailures = 0;
    FRetry.Reset();
}

// The rows stored before the failure stay; the chain goes on from the page's next link when
// the page arrived, else the genre ends here.
void TShopCollection::SkipPage(const QString& Page) {
    const TCollectionRun next = AfterPage(Page.isEmpty() ? QString() : GetNextPageUrl(Page));
    try {
        FCommits.BeginUnit();
        TCollectionState::RecordListingPage(FData.WorkQuery, FRun, next);
        // Its genre's shops that the walk did not meet may be on the page that was skipped.
        if (FRun.Kind == TRunKind::Refresh)
            TRefreshState::MarkGenreSkipped(FData.WorkQuery, FRun.Id, FRun.GenreIndex);
        FCommits.EndUnit();
    } catch (const EStorageError&) {
        throw;
    } catch (const std::exception& stateError) {
        // The position is saved with the next page that goes in.
        FHost.ShowError(stateError);
    }
    FRun = next;
    ++FOutcome.ListingPagesSkipped;
    NewPage();
}

bool TShopCollection::GiveUpPage(const std::exception& Error) {
    const QString message = QString::fromUtf8(Error.what());
    FSameFailures = message == FLastFailure ? FSameFailures + 1 : 1;
    FLastFailure = message;
    if (FSameFailures < ListingPageMaxSameFailures) return false;
    FSameFailures = 0;
    const QString skipped = QStringLiteral("取得できないページを飛ばしました。");
    FHost.ShowStatus(skipped + u'\n' + FRun.PageUrl);
    // The list keeps it apart from the others: an address alone does not say which genre's
    // shops are missing.
    QString page;
    if (FRun.GenreIndex >= 0 && FRun.GenreIndex < static_cast<int>(FRun.Genres.size())) {
        page = FRun.Genres[FRun.GenreIndex].Name + QStringLiteral(" ジャンル ") +
               QString::number(FRun.PageNumber) + QStringLiteral(" ページ：");
    }
    FHost.LogFailure(FailureEntry(page + skipped, Error, FRun.PageUrl));
    return true;
}

// The two phases from wherever the run stands, then the check list, the final status and
// what the run leaves.
void RunCollection(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                   TCollectionRun& Run, const QString& SettingsFileName) {
    TCollectionOutcome outcome;
    TCommitPoint commits(Host, Database, Run);
    bool walked = Run.Phase != TRunPhase::Listing;
    if (!walked) {
        walked = TShopCollection(Host, Database, commits, Client, Run, outcome).CollectListings();
        Host.SetProgressPosition(0);
    }
    // A cancel during the listing skips the details; the check list still follows.
    const bool finished =
        walked && WalkShopDetails(Host, Database, commits, Client, Run);
    commits.CommitAll();
    ApplyCheckList(Database, SettingsFileName);
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    if (finished) TCollectionState::Finish(Database.WorkQuery, Run);
    const TCollectionCounts counts = TCollectionState::Counts(Database.WorkQuery);
    // What the walk gave up comes from the file, not from this process's memory: a resumed
    // run counts the shops its first process gave up too.
    const TGivenUpShops givenUp = TCollectionState::GivenUpShops(Database.WorkQuery, Run);
    Database.WorkTransaction.Commit();
    outcome.Finished = finished;
    outcome.ShopsStored = counts.Shops;
    outcome.ShopsWithDetails = counts.PagesRead;
    outcome.UnreadableShopIds = givenUp.Unreadable;
    outcome.ShopsWithoutPage = givenUp.Missing;
    // Only a cancel leaves a run unfinished: the user sees that it stopped short.
    Host.ShowStatus(finished ? QStringLiteral("取得処理を終了しました。")
                             : QStringLiteral("取得処理を中断しました。"));
    Host.ShowOutcome(outcome);
}

std::vector<TRunGenre> RunGenres(const TAllShopPageParser::TGenreDynArray& Genres) {
    std::vector<TRunGenre> result;
    for (const auto& genre : Genres) result.push_back({genre.GenreName, genre.Url});
    return result;
}

}  // namespace

qint32 CollectAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                       const TAllShopPageParser::TGenreDynArray& SelectedGenres,
                       const QString& SettingsFileName) {
    // The reset and the new run are one unit: a file never holds a run without its start.
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    Database.WorkQuery.SetSQL(QStringLiteral("delete from SHOPS"));
    Database.WorkQuery.ExecSQL();
    TCollectionState::ClearShopState(Database.WorkQuery);
    TRefreshState::ForgetChanges(Database.WorkQuery);
    TCollectionRun run = TCollectionState::BeginRun(Database.WorkQuery, TRunKind::Collection,
                                                    RunGenres(SelectedGenres));
    Database.WorkTransaction.Commit();
    RunCollection(Host, Database, Client, run, SettingsFileName);
    return run.Id;
}

qint32 UpdateAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                      const TAllShopPageParser::TGenreDynArray& SelectedGenres,
                      const QString& SettingsFileName) {
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    const TCollectionCounts counts = TCollectionState::Counts(Database.WorkQuery);
    TCollectionRun run =
        TCollectionState::BeginRun(Database.WorkQuery, TRunKind::Update, RunGenres(SelectedGenres));
    Database.WorkTransaction.Commit();
    Host.ShowStatus(UpdateStartStatus(counts));
    RunCollection(Host, Database, Client, run, SettingsFileName);
    return run.Id;
}

qint32 RefreshAllShops(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                       const TAllShopPageParser::TGenreDynArray& SelectedGenres, int Limit,
                       const QString& SettingsFileName) {
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    const TCollectionCounts counts = TCollectionState::Counts(Database.WorkQuery);
    TCollectionRun run = TCollectionState::BeginRun(Database.WorkQuery, TRunKind::Refresh,
                                                    RunGenres(SelectedGenres));
    TRefreshState::SaveLimit(Database.WorkQuery, run.Id, Limit);
    Database.WorkTransaction.Commit();
    Host.ShowStatus(RefreshStartStatus(counts, Limit));
    RunCollection(Host, Database, Client, run, SettingsFileName);
    return run.Id;
}

qint32 ResumeCollection(IJobHost& Host, TShopDatabase& Database, THttpClient& Client,
                        const QString& SettingsFileName) {
    std::optional<TCollectionRun> run = TCollectionState::LastRun(Database.WorkQuery);
    if (!run || run->Phase == TRunPhase::Finished) return 0;
    const TCollectionCounts counts = TCollectionState::Counts(Database.WorkQuery);
    if (Database.WorkTransaction.Active()) Database.WorkTransaction.Commit();
    Host.ShowStatus(ResumeStartStatus(*run, counts));
    RunCollection(Host, Database, Client, *run, SettingsFileName);
    return run->Id;
}
