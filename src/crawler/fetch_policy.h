#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class EHttpError;
class IJobHost;
class TCommitPoint;

// How the collection treats a request that failed. One policy for every page of both jobs:
// listing pages, information pages and the genre index.
//
// Passing failures may go away when the page is asked again; final ones will not. An outage
// (no connection to the marketplace at all) is a passing failure that says nothing about the
// page: the walk waits it out on the same page instead of using up pages or shops.
enum class TFailureKind { Passing, Final, Outage };

// No connection, a reset, a time-out, a cut transfer, 408, 429 and 5xx are passing (no
// connection at all is an outage); 404, 410, every other status and a request the client
// would not send are final.
TFailureKind ClassifyFailure(const EHttpError& Error);

// The wait a Retry-After value asks for, in milliseconds from NowMs (milliseconds since the
// epoch): a number of seconds, or an HTTP date (a date already past asks for no wait).
// Nothing for an empty or unreadable value.
std::optional<qint64> RetryAfterMs(const QString& Value, qint64 NowMs);

// The wait after the Failures-th failure in a row (from 1): BaseMs, doubling with each further
// failure, never more than CapMs.
qint64 DoublingWaitMs(int BaseMs, int Failures, int CapMs);

// How many times an information page is asked for in all before its shop is stored without
// details: four waits of 1, 2, 4 and 8 seconds at the default retry wait ride out a passing
// fault of a quarter of a minute, while a page that stays broken costs little.
inline constexpr int InfoPageMaxAttempts = 5;
// An outage is never asked again faster than this, even with the retry wait set to 0: a
// marketplace that is down would otherwise be asked thousands of times a second.
inline constexpr int OutageMinWaitMs = 100;

// The status an outage wait posts.
QString OutageStatus(qint64 WaitMs);

// The retries of one page, one failure at a time. Every wait goes through the host's sleeper,
// so a cancel ends it at once, and the request after it is the page's own: nothing else goes
// to the marketplace while a Retry-After runs. A collection job's commit point, when given,
// commits before each wait (a storage failure there is thrown out of AfterFailure).
class TPageRetry {
  public:
    enum class TDecision {
        AskAgain,   // the wait is over: ask for the same page again
        GiveUp,     // a final failure, or a passing one on the last attempt: no wait was made
        Cancelled,  // the job was cancelled before or during the wait
    };

    // MaxAttempts: the attempts a page gets in all for passing failures; 0 for no bound.
    // Outages never use them up.
    TPageRetry(IJobHost& Host, int MaxAttempts, TCommitPoint* Commits = nullptr);

    // Decides after a failed request of the page, and waits when it is asked again: after a
    // passing failure the retry wait doubling with each one, at least what a Retry-After of a
    // 429 or 503 asks for; after an outage the same doubling, with a status that says so. No
    // wait is longer than the longest wait of the options.
    TDecision AfterFailure(const EHttpError& Error);
    // The kind of the last failure AfterFailure saw.
    TFailureKind LastKind() const { return FLastKind; }
    // The next page starts with fresh counts.
    void Reset();

  private:
    qint64 WaitFor(const EHttpError& Error, TFailureKind Kind) const;

    IJobHost& FHost;
    int FMaxAttempts;
    TCommitPoint* FCommits;
    int FPassing = 0;
    int FOutages = 0;
    TFailureKind FLastKind = TFailureKind::Passing;
};
