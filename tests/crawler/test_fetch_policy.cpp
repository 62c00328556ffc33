// The fetch policy: which failures are worth another try, how long each wait is, and what a
// page's retries decide, with waits recorded instead of slept.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <functional>
#include <vector>

#include "app_options_scope.h"
#include "crawler/fetch_policy.h"
#include "crawler/http_client.h"
#include "crawler/job_host.h"
#include "qstring_printer.h"
#include "sample_marketplace.h"
#include "unused_loopback_port.h"

namespace {

// The failure a real request of Url ends with.
EHttpError FailureOf(const QString& Url) {
    // The thrown error is returned as a copy, and the client lives only for this call, so each
    // failure comes from a client with no earlier requests behind it. An unexpected success is
    // reported without stopping the test: the caller then gets an error with an empty text, and
    // its own expectations still run.
    THttpClient client;
    try {
        client.Get(Url);
    } catch (const EHttpError& error) {
        return error;
    }
    ADD_FAILURE() << "no failure: " << Url.toStdString();
    return EHttpError(QString());
}

TEST(FetchPolicy, EveryKindOfFailureOfARealRequestIsClassified) {
    // The order of the requests below matters, because the server counts them: with RateLimitEvery
    // at 3 the third one is answered with 429. Adding or moving a request to this server shifts
    // that answer to another page and breaks the expected codes.
    TSampleMarketplace market({.Port = 0,
                               .Genres = 1,
                               .ShopsPerGenre = 2,
                               .ShopsPerPage = 1,
                               .FailingInfoEvery = 1,
                               .RateLimitEvery = 3,
                               .RetryAfterSeconds = 7,
                               .MissingListingGenre = 1});
    market.start();
    // A second server cuts its answers, so that its requests stay out of the count kept by the
    // first one.
    TSampleMarketplace cutting({.Port = 0, .CutRate = 1.0});
    cutting.start();
    const TSampleShop& shop = market.shops()[market.genres()[0].ShopIndexes[0]];

    const EHttpError unavailable = FailureOf(market.infoUrl(shop));  // page request 1
    EXPECT_EQ(ClassifyFailure(unavailable), TFailureKind::Passing);
    EXPECT_EQ(unavailable.StatusCode(), 503);
    EXPECT_EQ(unavailable.RetryAfter(), QStringLiteral("7"));

    const EHttpError missing = FailureOf(market.listingUrl(0, 2));  // request 2
    EXPECT_EQ(ClassifyFailure(missing), TFailureKind::Final);
    EXPECT_EQ(missing.StatusCode(), 404);

    const EHttpError limited = FailureOf(market.listingUrl(0, 1));  // request 3
    EXPECT_EQ(ClassifyFailure(limited), TFailureKind::Passing);
    EXPECT_EQ(limited.StatusCode(), 429);
    EXPECT_EQ(limited.RetryAfter(), QStringLiteral("7"));

    const EHttpError cut = FailureOf(cutting.genreIndexUrl());
    EXPECT_EQ(cut.Cause(), EHttpError::TCause::Broken) << cut.what();
    EXPECT_EQ(ClassifyFailure(cut), TFailureKind::Passing);

    // Nothing listens on this port, so no connection comes about at all. That is what sets an
    // outage apart from the cut answer above, where the server was reached and the failure is only
    // passing.
    const EHttpError refused =
        FailureOf(QStringLiteral("http://127.0.0.1:%1/shop/").arg(UnusedLoopbackPort()));
    EXPECT_EQ(ClassifyFailure(refused), TFailureKind::Outage) << refused.what();

    // Asking again cannot make an unsupported scheme work, so this is final although no status
    // code came back.
    const EHttpError scheme = FailureOf(QStringLiteral("ftp://127.0.0.1/"));
    EXPECT_EQ(ClassifyFailure(scheme), TFailureKind::Final);
}

TEST(FetchPolicy, AStalledAnswerOnAnOpenConnectionIsPassingNotAnOutage) {
    TSampleMarketplace slow({.Port = 0, .DelayMs = 3000});
    slow.start();
    THttpClient client;
    // The limit has to trip before the 3000 ms delay is over, otherwise the page arrives and the
    // test reports that it came.
    client.SetLowSpeedLimit(1, 1);
    // This undelayed request opens the connection that the stalled one then reuses, so the stall
    // cannot be mistaken for a failure to connect.
    client.Get(slow.imageRootUrl() + QStringLiteral("com/img/icon/cir_soy.gif"));  // not delayed
    try {
        client.Get(slow.genreIndexUrl());
        ADD_FAILURE() << "the stalled answer came";
    } catch (const EHttpError& error) {
        EXPECT_EQ(error.Cause(), EHttpError::TCause::Broken) << error.what();
        EXPECT_EQ(ClassifyFailure(error), TFailureKind::Passing);
    }
    // A count of one proves the reuse; with a second connection the test would no longer show a
    // stall on an open one.
    EXPECT_EQ(slow.connectionCount(), 1);
}

// The table covers both sides of the rule: 408 and 429 are the passing exceptions among the 4xx
// codes, while the 5xx codes are passing up to the edge at 599.
TEST(FetchPolicy, StatusesArePassingOrFinal) {
    const struct {
        long Status;
        TFailureKind Kind;
    } cases[] = {
        {408, TFailureKind::Passing}, {429, TFailureKind::Passing}, {500, TFailureKind::Passing},
        {502, TFailureKind::Passing}, {503, TFailureKind::Passing}, {599, TFailureKind::Passing},
        {400, TFailureKind::Final},   {401, TFailureKind::Final},   {403, TFailureKind::Final},
        {404, TFailureKind::Final},   {410, TFailureKind::Final},   {451, TFailureKind::Final},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        EXPECT_EQ(ClassifyFailure(EHttpError(QStringLiteral("HTTP"), c.Status)), c.Kind);
    }
}

// The C locale keeps day and month names English on every machine, and UTC matches the GMT that
// the formats write as fixed text.
QString HttpDate(qint64 SecondsSinceEpoch, const QString& Format) {
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(SecondsSinceEpoch, Qt::UTC), Format);
}

TEST(FetchPolicy, RetryAfterInSecondsOrAsAnHttpDate) {
    const qint64 nowSeconds = 1'780'000'000;
    // The odd quarter second shows that dates are measured against milliseconds: a date 10 s after
    // nowSeconds leaves 10000 - 250 = 9750 ms.
    const qint64 nowMs = nowSeconds * 1000 + 250;  // a quarter second into the second
    const QString imf = QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'");
    const struct {
        QString Value;
        std::optional<qint64> Wait;
    } cases[] = {
        {QStringLiteral("5"), 5000},
        {QStringLiteral(" 12 "), 12000},
        {QStringLiteral("0"), 0},
        {QStringLiteral("99999999999999"), 24LL * 3600 * 1000},  // as good as for ever
        {HttpDate(nowSeconds + 10, imf), 9750},
        {HttpDate(nowSeconds + 10, QStringLiteral("dddd, dd-MMM-yy hh:mm:ss 'GMT'")), 9750},
        {HttpDate(nowSeconds + 10, QStringLiteral("ddd MMM d hh:mm:ss yyyy")), 9750},
        {HttpDate(nowSeconds - 60, imf), 0},  // already past
        {QString(), std::nullopt},
        {QStringLiteral("soon"), std::nullopt},
        {QStringLiteral("-3"), std::nullopt},
        {QStringLiteral("1.5"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        // No value and zero are different results: a past date or "0" gives a wait of 0, while
        // text that is neither whole seconds nor a date, such as "-3" or "1.5", gives nullopt.
        EXPECT_EQ(RetryAfterMs(c.Value, nowMs), c.Wait);
    }
}

// The wait is Base doubled Failures - 1 times, then capped: 1000 with 9 failures gives 256000, and
// with 10 the 512000 becomes 300000. The row with 100000 failures guards against overflow, and a
// Base above the cap is cut even at the first failure.
TEST(FetchPolicy, WaitsDoubleUpToTheCap) {
    const struct {
        int Base, Failures, Cap;
        qint64 Wait;
    } cases[] = {
        {1000, 1, 300000, 1000},   {1000, 2, 300000, 2000},    {1000, 4, 300000, 8000},
        {1000, 9, 300000, 256000}, {1000, 10, 300000, 300000}, {1000, 100000, 300000, 300000},
        {0, 7, 300000, 0},         {5000, 1, 3000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Base) + " " + std::to_string(c.Failures));
        EXPECT_EQ(DoublingWaitMs(c.Base, c.Failures, c.Cap), c.Wait);
    }
}

// Records the waits and statuses; CancelInWait stands for the user cancelling while a wait
// runs.
class TWaitHost : public IJobHost, public ISleeper {
  public:
    void ShowStatus(const QString& Text) override { Statuses.append(Text); }
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    void StepProgress() override {}
    bool Terminated() const override { return FCancelled; }
    void Synchronize(const std::function<void()>& Method) override { Method(); }
    // The host is its own sleeper, so a requested wait ends up in Waits and takes no time.
    ISleeper& Sleeper() override { return *this; }
    void Sleep(int Milliseconds) override {
        Waits.push_back(Milliseconds);
        // The wait is recorded before the flag is set, so a cancelled wait still counts in Waits.
        if (CancelInWait) FCancelled = true;
    }
    bool Cancelled() const override { return FCancelled; }

    bool CancelInWait = false;
    bool FCancelled = false;
    std::vector<int> Waits;
    QStringList Statuses;
};

class PageRetryTest : public ::testing::Test {
  protected:
    // FScope is a member and so is built before this body runs; it has already saved the options
    // changed here and restores them after each test.
    PageRetryTest() {
        AppOptions().RetryWaitMs = 1000;
        AppOptions().MaxWaitMs = 30000;
    }
    static EHttpError Status(long Code, const QString& RetryAfter = QString()) {
        return EHttpError(QStringLiteral("HTTP"), EHttpError::TCause::Status, Code, RetryAfter);
    }
    static EHttpError Unreachable() {
        return EHttpError(QStringLiteral("refused"), EHttpError::TCause::Unreachable);
    }
    TAppOptionsScope FScope{QString(), QString()};
    TWaitHost FHost;
    using TDecision = TPageRetry::TDecision;
};

TEST_F(PageRetryTest, PassingFailuresAreAskedAgainABoundedNumberOfTimesWithGrowingWaits) {
    // The expected waits hold only while InfoPageMaxAttempts is 5: four failures are followed by a
    // wait, and the fifth gives up without one.
    TPageRetry retry(FHost, InfoPageMaxAttempts);
    std::vector<TDecision> decisions;
    for (int attempt = 1; attempt <= InfoPageMaxAttempts; ++attempt)
        decisions.push_back(retry.AfterFailure(Status(503)));
    std::vector<TDecision> expected(InfoPageMaxAttempts - 1, TDecision::AskAgain);
    expected.push_back(TDecision::GiveUp);
    EXPECT_EQ(decisions, expected);
    EXPECT_EQ(FHost.Waits, (std::vector<int>{1000, 2000, 4000, 8000}));
    EXPECT_TRUE(FHost.Statuses.isEmpty());

    retry.Reset();  // the next page
    EXPECT_EQ(retry.AfterFailure(Status(500)), TDecision::AskAgain);
    // Without the reset the next wait would have gone on doubling from 8000.
    EXPECT_EQ(FHost.Waits.back(), 1000);
}

TEST_F(PageRetryTest, AFinalFailureIsGivenUpAtOnce) {
    // Even a Retry-After of 5 seconds on these answers must not cause a wait.
    for (long code : {404L, 410L, 403L}) {
        TPageRetry retry(FHost, InfoPageMaxAttempts);
        EXPECT_EQ(retry.AfterFailure(Status(code, QStringLiteral("5"))), TDecision::GiveUp);
        EXPECT_EQ(retry.LastKind(), TFailureKind::Final);
    }
    EXPECT_TRUE(FHost.Waits.empty());
}

TEST_F(PageRetryTest, AnOutageIsWaitedOutWithoutUsingUpTheAttempts) {
    TPageRetry retry(FHost, InfoPageMaxAttempts);
    // Eight outages are more than the attempts allowed for passing failures. The sixth wait would
    // be 32000 and is capped at 30000.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(retry.AfterFailure(Unreachable()), TDecision::AskAgain);
    EXPECT_EQ(FHost.Waits, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    EXPECT_EQ(FHost.Statuses.value(0),
              QStringLiteral("マーケットに接続できません。1秒後にもう一度試します。"));
    EXPECT_EQ(FHost.Statuses.value(5),
              QStringLiteral("マーケットに接続できません。30秒後にもう一度試します。"));
    // The page still has all its attempts for passing failures.
    for (int i = 1; i < InfoPageMaxAttempts; ++i)
        EXPECT_EQ(retry.AfterFailure(Status(502)), TDecision::AskAgain);
    EXPECT_EQ(retry.AfterFailure(Status(502)), TDecision::GiveUp);
}

TEST_F(PageRetryTest, AnOutageWithoutARetryWaitStillWaits) {
    // Doubling a wait of 0 stays 0, which would ask an unreachable server again without pause, so
    // OutageMinWaitMs takes its place as the starting wait.
    AppOptions().RetryWaitMs = 0;
    TPageRetry retry(FHost, 0);
    retry.AfterFailure(Unreachable());
    retry.AfterFailure(Unreachable());
    EXPECT_EQ(FHost.Waits, (std::vector<int>{OutageMinWaitMs, 2 * OutageMinWaitMs}));
}

TEST_F(PageRetryTest, RetryAfterOfA429Or503IsWaitedUpToTheCap) {
    const struct {
        long Status;
        QString RetryAfter;
        int Wait;
    } cases[] = {
        {429, QStringLiteral("20"), 20000},
        {503, QStringLiteral("20"), 20000},
        {503, QStringLiteral("900"), 30000},  // longer than the cap: the cap
        {429, QStringLiteral("0"), 1000},     // never shorter than the policy's own wait
        {429, QStringLiteral("garbage"), 1000},
        {500, QStringLiteral("20"), 1000},  // only 429 and 503 say when to come back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.RetryAfter.toStdString() + " on " + std::to_string(c.Status));
        // A new object for each row keeps the policy's own wait at 1000, so the result is the
        // longer of that and the header's wait, within the 30000 cap.
        TPageRetry retry(FHost, InfoPageMaxAttempts);
        EXPECT_EQ(retry.AfterFailure(Status(c.Status, c.RetryAfter)), TDecision::AskAgain);
        EXPECT_EQ(FHost.Waits.back(), c.Wait);
    }
}

TEST_F(PageRetryTest, ACancelEndsTheRetriesBeforeOrDuringTheWait) {
    FHost.CancelInWait = true;
    TPageRetry retry(FHost, 0);
    // The first call does start its wait and notices the cancel only afterwards, hence one
    // recorded wait.
    EXPECT_EQ(retry.AfterFailure(Unreachable()), TDecision::Cancelled);
    EXPECT_EQ(FHost.Waits.size(), 1u);
    // Already cancelled: no further wait at all.
    EXPECT_EQ(retry.AfterFailure(Status(503)), TDecision::Cancelled);
    EXPECT_EQ(FHost.Waits.size(), 1u);
}

}  // namespace
