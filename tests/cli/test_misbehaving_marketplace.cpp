// vantrel-cli as a separate process against a sample marketplace that misbehaves: passing
// errors, rate limits with Retry-After, cut transfers, an outage, pages that keep failing or
// do not exist. What a run can read it reads in full; what it cannot is counted and changes
// the exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "independent_csv.h"
#include "sample_marketplace.h"

// Readable failure output.
void PrintTo(const QString& Text, std::ostream* Out);

namespace {

const QString CliPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli");

// ExitCode starts at -1, which no finished process reports on Linux, where a status lies between 0
// and 255.
struct TRun {
    int ExitCode = -1;
    QString Err;
};

// One directory serves a whole test, so runs inside a loop share settings.ini and out.csv, while
// each StartMarket call brings a new marketplace.
class MisbehavingMarketplace : public ::testing::Test {
  protected:
    // The assignment destroys an earlier marketplace before the new one starts, so references to
    // its shops or genres must not be kept across calls. The address is read back through
    // rootUrl().
    void StartMarket(TSampleMarketplaceOptions Options) {
        Options.Port = 0;
        FMarket = std::make_unique<TSampleMarketplace>(Options);
        FMarket->start();
    }
    QString PathOf(const QString& Name) const { return FDir.filePath(Name); }

    // The caller owns the returned process and hands it to Finish, which deletes it. StartMarket
    // must have run first, because the root address comes from FMarket.
    QProcess* Start(const QStringList& Arguments, const QString& RetryWaitMs = "100") {
        auto* process = new QProcess();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program's temporary files land in the test's own directory, where the cancel test
        // looks for leftovers.
        env.insert("TMPDIR", FDir.path());
        process->setProcessEnvironment(env);
        process->start(
            CliPath, QStringList{"--root", FMarket->rootUrl(), "--settings", PathOf("settings.ini"),
                                 "--pause-ms", "0", "--retry-wait-ms", RetryWaitMs, "--all-genres",
                                 "--csv", PathOf("out.csv")} +
                         Arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    // Takes over Process and deletes it, so the pointer is dead afterwards. A caller that has
    // already read part of the error output passes it as ErrSoFar, since readAllStandardError
    // returns just what is still unread. A death by signal fails the NormalExit check.
    static TRun Finish(QProcess* Process, const QByteArray& ErrSoFar = QByteArray()) {
        EXPECT_TRUE(Process->waitForFinished(180000));
        EXPECT_EQ(Process->exitStatus(), QProcess::NormalExit);
        // The bytes are joined before decoding, so a Japanese character split between two reads
        // still comes out whole.
        TRun run{Process->exitCode(),
                 QString::fromUtf8(ErrSoFar + Process->readAllStandardError())};
        delete Process;
        return run;
    }
    TRun Run(const QStringList& Arguments = {}) { return Finish(Start(Arguments)); }

    // Drops the header row. An absent or empty table stays an empty list, as removeFirst needs at
    // least one row.
    QList<QStringList> Csv() const {
        QList<QStringList> rows = ReadCsvIndependently(PathOf("out.csv"));
        if (!rows.isEmpty()) rows.removeFirst();
        return rows;
    }
    QList<QStringList> Expected() const {
        return AsExported(FMarket->expectedShopTable(FMarket->genreNames()));
    }
    // Requests are counted by target, not by full address. With a root of 22 characters ending in
    // a slash, mid(21) keeps that slash and all that follows it.
    int InfoRequests(const TSampleShop& Shop) const {
        return FMarket->requestCount(FMarket->infoUrl(Shop).mid(FMarket->rootUrl().size() - 1));
    }

    QTemporaryDir FDir;
    std::unique_ptr<TSampleMarketplace> FMarket;
};

TEST_F(MisbehavingMarketplace, PassingFaultsRateLimitsAndAnOutageLeaveTheHealthyTable) {
    for (const bool asDate : {false, true}) {
        SCOPED_TRACE(asDate ? "Retry-After as a date" : "Retry-After in seconds");
        StartMarket({.Genres = 2,
                     .ShopsPerGenre = 9,
                     .ShopsPerPage = 4,
                     .Seed = 11,
                     .ErrorRate = 0.05,
                     .CutRate = 0.05,
                     .RateLimitEvery = 12,
                     .RetryAfterSeconds = 1,
                     .RetryAfterAsDate = asDate,
                     .OutageAfter = 15,
                     .OutageMs = 2000});
        const TRun run = Run();
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(Csv(), Expected());
        // The leading comma and space pin the number down: a count of 18 could otherwise match the
        // end of 118.
        EXPECT_TRUE(run.Err.contains(QStringLiteral(", %1 whose information page was read, 0 whose "
                                                    "page could not be read, 0 whose page does not exist")
                                         .arg(Expected().size())))
            << run.Err.toStdString();

        // Every kind of fault came, and the run waited for the marketplace to come back.
        int limited = 0, unavailable = 0;
        const QList<TSampleMarketplace::TRequest> requests = FMarket->requests();
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const TSampleMarketplace::TRequest& request = requests[i];
            if (request.Status == 429) ++limited;
            if (request.Status == 503) ++unavailable;
            // The counts above come before this skip, so a last request is still counted although
            // no later one exists to compare it with.
            if (request.RetryAfterUntilMs == 0 || i + 1 == requests.size()) continue;
            // Nothing at all is asked before the time the answer named.
            EXPECT_GE(requests[i + 1].ArrivedMs, request.RetryAfterUntilMs)
                << request.Target.toStdString() << " answered " << request.Status;
            // Measured from the answer itself, as RetryAfterSeconds is 1: an answer sent at 5000
            // ms allows the next request at 6000 ms at the earliest.
            EXPECT_GE(requests[i + 1].ArrivedMs - request.AnsweredMs, 1000);
        }
        EXPECT_GE(limited, 2);
        EXPECT_GE(unavailable, 1);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("transfer closed"))) << "nothing was cut";
        // A refused connection leaves no entry among the marketplace's requests, so the outage has
        // to be recognised from the program's own output.
        EXPECT_TRUE(run.Err.contains(QStringLiteral("マーケットに接続できません。")))
            << run.Err.toStdString();
        // The wording comes from the transfer library and varies, so either form will do.
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Connection refused")) ||
                    run.Err.contains(QStringLiteral("Couldn't connect")))
            << run.Err.toStdString();
    }
}

TEST_F(MisbehavingMarketplace, APageThatKeepsFailingCostsOnlyItsShop) {
    // A 503 may pass, so the page is tried 5 times and then counted as unread, with exit status 3.
    // A 404 is final: one request, and the status stays 0.
    const struct {
        int Status;
        int Requests;  // of each failing page
        int ExitCode;
        const char* Counts;
    } cases[] = {
        {503, 5, 3, "2 whose page could not be read, 0 whose page does not exist"},
        {404, 1, 0, "0 whose page could not be read, 2 whose page does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        // Every fourth of 10 shops fails, which makes 2, the number in both Counts texts.
        StartMarket({.Genres = 1,
                     .ShopsPerGenre = 10,
                     .ShopsPerPage = 4,
                     .FailingInfoEvery = 4,
                     .FailingInfoStatus = c.Status});
        const TRun run = Run();
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Counts))) << run.Err.toStdString();

        QList<QStringList> expected = Expected();
        int failing = 0;
        for (int i = 0; i < expected.size(); ++i) {
            // With a single genre, row i of the table is the genre's i-th shop.
            const TSampleShop& shop = FMarket->shops()[FMarket->genres()[0].ShopIndexes[i]];
            if (!FMarket->infoFails(shop)) {
                EXPECT_EQ(InfoRequests(shop), 1);
                continue;
            }
            ++failing;
            EXPECT_EQ(InfoRequests(shop), c.Requests);
            // Columns 3 to 11 come from the information page. The row itself stays, with what the
            // listing gave.
            for (int column = 3; column <= 11; ++column) expected[i][column].clear();
        }
        // Guards against the loop passing because no shop failed.
        EXPECT_EQ(failing, 2);
        EXPECT_EQ(Csv(), expected);
    }
}

TEST_F(MisbehavingMarketplace, AListingPageThatDoesNotExistIsSkippedAndTheOtherGenresFollow) {
    // MissingListingGenre counts from 1, listingUrl from 0: both mean the first genre here.
    StartMarket({.Genres = 3, .ShopsPerGenre = 7, .ShopsPerPage = 3, .MissingListingGenre = 1});
    const QString missing = FMarket->listingUrl(0, FMarket->listingPageCount(0));
    const TRun run = Run();
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Asked for in as many passes as any page that fails the same way, then left.
    EXPECT_EQ(FMarket->requestCount(missing.mid(FMarket->rootUrl().size() - 1)), 3);
    // The address follows the message directly, which ties the skip to this very page.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("取得できないページを飛ばしました。\n") + missing))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("1 listing pages skipped")));
    // Every other genre is there, with every page that exists.
    EXPECT_EQ(Csv(), Expected());
    for (int g = 1; g < 3; ++g)
        EXPECT_EQ(
            FMarket->requestCount(FMarket->listingUrl(g, 1).mid(FMarket->rootUrl().size() - 1)), 1);
}

TEST_F(MisbehavingMarketplace, ACancelDuringAnOutageWaitEndsTheRunAtOnceWithWhatWasCollected) {
    // Of the 8 requests before the outage, 4 go to listing pages, leaving 4 for information pages.
    // The outage far outlasts the 30-second wait, so the marketplace cannot return before the
    // cancel.
    StartMarket({.Genres = 2,
                 .ShopsPerGenre = 6,
                 .ShopsPerPage = 3,
                 .OutageAfter = 8,  // in the detail walk: 4 listing pages come first
                 .OutageMs = 120000});
    // The first wait of the outage is half a minute.
    QProcess* process = Start({}, "30000");
    QByteArray err;
    // waitForReadyRead watches the current read channel, which is standard output unless changed.
    process->setReadChannel(QProcess::StandardError);
    while (!err.contains("マーケットに接続できません。") && process->state() == QProcess::Running) {
        process->waitForReadyRead(1000);
        err += process->readAllStandardError();
    }
    ASSERT_TRUE(err.contains("マーケットに接続できません。30秒後にもう一度試します。"))
        << err.toStdString();
    // Started before the signal, so the whole reaction is measured. The limit of 15 seconds is
    // half the announced wait.
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    const TRun run = Finish(process, err);
    EXPECT_LT(sinceCancel.elapsed(), 15000) << "the wait was sat out";
    // 130 is 128 plus SIGINT's number 2. The program catches the signal and exits by itself, as
    // Finish demands a normal exit.
    EXPECT_EQ(run.ExitCode, 130) << run.Err.toStdString();
    EXPECT_TRUE(FMarket->inOutage());

    // Every listed shop is in the CSV; those read before the outage with their details.
    const QList<QStringList> csv = Csv();
    const QList<QStringList> expected = Expected();
    ASSERT_EQ(csv.size(), expected.size());
    int withDetails = 0;
    for (int i = 0; i < csv.size(); ++i) {
        // A row is either complete or has the listing's columns alone; a half-filled one fails
        // below.
        if (csv[i] == expected[i]) {
            ++withDetails;
            continue;
        }
        QStringList without = expected[i];
        for (int column = 3; column <= 11; ++column) without[column].clear();
        EXPECT_EQ(csv[i], without) << "shop " << i + 1;
    }
    // Together these two show that the cancel fell inside the detail walk, with some shops read
    // and some not.
    EXPECT_GT(withDetails, 0);
    EXPECT_LT(withDetails, csv.size());
    EXPECT_TRUE(QDir(FDir.path()).entryList({"tmp*"}, QDir::Files).isEmpty());
}

}  // namespace
