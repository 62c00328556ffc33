/*
 * Turns a failed request into a decision: give up, stop for a cancel, or wait and ask again.
 * AfterFailure classifies the error, counts it as an outage or a passing failure, takes the wait
 * from WaitFor and sleeps it. The two counts drive the doubling and last until Reset, so a page
 * that starts without it inherits the earlier page's waits and used attempts.
 */
#include "crawler/fetch_policy.h"

#include <curl/curl.h>

#include <QDateTime>
#include <algorithm>

#include "crawler/commit_point.h"
#include "crawler/http_client.h"
#include "crawler/job_host.h"
#include "utility/app_options.h"

namespace {

bool MaySucceedLater(long Status) {
    return Status == 408 || Status == 429 || (Status >= 500 && Status <= 599);
}

bool AsksToWait(long Status) { return Status == 429 || Status == 503; }

}  // namespace

TFailureKind ClassifyFailure(const EHttpError& Error) {
    switch (Error.Cause()) {
        case EHttpError::TCause::Unreachable:
            return TFailureKind::Outage;
        case EHttpError::TCause::Broken:
            return TFailureKind::Passing;
        case EHttpError::TCause::Status:
            return MaySucceedLater(Error.StatusCode()) ? TFailureKind::Passing
                                                       : TFailureKind::Final;
        case EHttpError::TCause::Refused:
            break;
    }
    return TFailureKind::Final;
}

std::optional<qint64> RetryAfterMs(const QString& Value, qint64 NowMs) {
    const QString value = Value.trimmed();
    if (value.isEmpty()) return std::nullopt;
    // A day and more is as good as for ever: the cap takes over long before.
    constexpr qint64 Longest = 24LL * 60 * 60 * 1000;
    const bool digits =
        std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits) {
        // Nine digits times 1000 fit easily in 64 bits. A number too long to convert would come
        // back as 0, which means no wait at all.
        if (value.size() > 9) return Longest;
        return std::min(value.toLongLong() * 1000, Longest);
    }
    // The three date forms HTTP allows (IMF-fixdate, RFC 850, asctime), as curl reads them.
    const time_t date = curl_getdate(value.toLatin1().constData(), nullptr);
    if (date < 0) return std::nullopt;
    return std::clamp(qint64(date) * 1000 - NowMs, qint64(0), Longest);
}

qint64 DoublingWaitMs(int BaseMs, int Failures, int CapMs) {
    qint64 wait = std::max(BaseMs, 0);
    // With base 1000 and cap 10000, failures 1 to 5 wait 1000, 2000, 4000, 8000 and 10000.
    // Stopping at the cap keeps a long row of failures from overflowing; a base of 0 stays 0.
    for (int i = 1; i < Failures && wait > 0 && wait < CapMs; ++i) wait *= 2;
    return std::min<qint64>(wait, std::max(CapMs, 0));
}

QString OutageStatus(qint64 WaitMs) {
    // Rounded up: 1500 ms shows as 2 seconds, and 100 ms as 1.
    const qint64 seconds = std::max<qint64>(1, (WaitMs + 999) / 1000);
    return QStringLiteral("マーケットに接続できません。%1秒後にもう一度試します。").arg(seconds);
}

TPageRetry::TPageRetry(IJobHost& Host, int MaxAttempts, TCommitPoint* Commits)
    : FHost(Host), FMaxAttempts(MaxAttempts), FCommits(Commits) {}

void TPageRetry::Reset() {
    FPassing = 0;
    FOutages = 0;
}

qint64 TPageRetry::WaitFor(const EHttpError& Error, TFailureKind Kind) const {
    const TAppOptions& options = AppOptions();
    if (Kind == TFailureKind::Outage) {
        return DoublingWaitMs(std::max(options.RetryWaitMs, OutageMinWaitMs), FOutages,
                              options.MaxWaitMs);
    }
    qint64 wait = DoublingWaitMs(options.RetryWaitMs, FPassing, options.MaxWaitMs);
    if (AsksToWait(Error.StatusCode())) {
        const auto asked = RetryAfterMs(Error.RetryAfter(), QDateTime::currentMSecsSinceEpoch());
        // The server can only lengthen the wait, and only up to the cap: with 4000 of our own,
        // 2000 asked stays 4000.
        if (asked) wait = std::max(wait, std::min<qint64>(*asked, options.MaxWaitMs));
    }
    return wait;
}

TPageRetry::TDecision TPageRetry::AfterFailure(const EHttpError& Error) {
    FLastKind = ClassifyFailure(Error);
    if (FLastKind == TFailureKind::Final) return TDecision::GiveUp;
    if (FLastKind == TFailureKind::Outage) {
        ++FOutages;
    } else if (++FPassing >= FMaxAttempts && FMaxAttempts > 0) {
        // The count rose before the comparison, so a bound of 5 gives up on the fifth passing
        // failure, after four waits.
        return TDecision::GiveUp;
    }
    ISleeper& sleeper = FHost.Sleeper();
    // Checked before the status and the commit, so a job already cancelled does neither here.
    if (FHost.Terminated() || sleeper.Cancelled()) return TDecision::Cancelled;
    const qint64 wait = WaitFor(Error, FLastKind);
    if (FLastKind == TFailureKind::Outage) FHost.ShowStatus(OutageStatus(wait));
    if (FCommits) FCommits->BeforeWait(static_cast<int>(wait));
    sleeper.Sleep(static_cast<int>(wait));
    if (FHost.Terminated() || sleeper.Cancelled()) return TDecision::Cancelled;
    return TDecision::AskAgain;
}
