// vantrel-cli --refresh and the change exports, run as separate processes against the sample
// marketplace as its days go by.
#include <gtest/gtest.h>
#include <signal.h>

#include <QSet>

#include "independent_csv.h"
#include "kept_collection_fixture.h"
#include "sample_day_changes.h"

namespace {

class RefreshCommand : public KeptCollection {
  protected:
    void StartDayZero() {
        FOptions = {.Genres = 3, .ShopsPerGenre = 9, .ShopsPerPage = 4, .Seed = 3};
        StartMarket(FOptions);
        const TRun first = Run({"--all-genres"});
        ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    }

    // The change file's rows as "shop name|item|before|after".
    static QSet<QString> ChangeRows(const QList<QStringList>& Rows) {
        QSet<QString> changes;
        for (const QStringList& row : Rows.mid(1))
            changes.insert(QStringList({row[2], row[4], row[5], row[6]}).join(u'|'));
        return changes;
    }

    static QString LastLine(const QString& Err) {
        const QStringList lines = Err.trimmed().split(u'\n');
        return lines.isEmpty() ? QString() : lines.last();
    }

    TSampleMarketplaceOptions FOptions;
};

TEST_F(RefreshCommand, ARefreshStoresTheNewDayAndExportsWhatChanged) {
    StartDayZero();
    FMarket->setDay(1);
    const TRun refresh = Run({"--refresh", "--csv", PathOf("all.csv"), "--csv-encoding", "utf-8",
                              "--csv-changes", PathOf("changes.csv")});
    ASSERT_EQ(refresh.ExitCode, 0) << refresh.Err.toStdString();
    EXPECT_TRUE(LastLine(refresh.Err).startsWith(QStringLiteral("確認したショップ ")))
        << refresh.Err.toStdString();

    const QList<QStringList> changes = ReadCsvIndependently(PathOf("changes.csv"), "utf-8-sig");
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes[0], QStringList({"確認日時", "ジャンル", "店舗名", "URL", "項目", "変更前",
                                       "変更後"}));
    EXPECT_EQ(ChangeRows(changes), SampleDayChanges(FOptions, 1));
    for (const QStringList& row : changes.mid(1)) {
        EXPECT_TRUE(QDateTime::fromString(row[0], "yyyy-MM-dd HH:mm:ss").isValid()) << row[0].toStdString();
        EXPECT_TRUE(row[3].endsWith("/info.html")) << row[3].toStdString();
    }
    // The main export is the marketplace of the day, gone shops left out.
    QSet<QString> exported, expected;
    for (const QStringList& row : ReadCsvIndependently(PathOf("all.csv"), "utf-8-sig").mid(1))
        exported.insert(row.join(u'|'));
    for (const QStringList& row : Expected()) expected.insert(row.join(u'|'));
    EXPECT_EQ(exported, expected);

    // Every change recorded since today, in a later run that only reads the file and names no
    // marketplace: the addresses are still those of the file's own.
    const TRun since = StartAndFinish({"--database", Database(), "--xlsx-changes",
                                       PathOf("since.xlsx"), "--changes-since",
                                       QDate::currentDate().toString(Qt::ISODate), "--csv-changes",
                                       PathOf("since.csv")});
    ASSERT_EQ(since.ExitCode, 0) << since.Err.toStdString();
    const QList<QStringList> sinceRows = ReadCsvIndependently(PathOf("since.csv"));
    EXPECT_EQ(ChangeRows(sinceRows), SampleDayChanges(FOptions, 1));
    for (const QStringList& row : sinceRows.mid(1))
        EXPECT_TRUE(row[3].startsWith(FMarket->rootUrl())) << row[3].toStdString();
    EXPECT_TRUE(QFile::exists(PathOf("since.xlsx")));
}

// An update reads no known page again: its changes are the shops it added, and the shops
// gone from the marketplace stay as they are until a refresh.
TEST_F(RefreshCommand, AnUpdateRecordsTheShopsItAddedOnly) {
    StartDayZero();
    FMarket->setDay(1);
    const TRun update =
        Run({"--update", "--all-genres", "--csv-changes", PathOf("changes.csv"), "--csv", PathOf("all.csv")});
    ASSERT_EQ(update.ExitCode, 0) << update.Err.toStdString();
    QSet<QString> added;
    for (const QString& change : SampleDayChanges(FOptions, 1))
        if (change.endsWith(QStringLiteral("|掲載|なし|あり"))) added.insert(change);
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(ChangeRows(ReadCsvIndependently(PathOf("changes.csv"))), added);
    EXPECT_FALSE(LastLine(update.Err).startsWith(QStringLiteral("確認したショップ ")));
}

// Pages that fail with passing failures on every attempt keep their shops' values; the run
// ends with status 3 and counts them.
TEST_F(RefreshCommand, APassingFailureKeepsTheValuesAndEndsWithStatusThree) {
    StartDayZero();
    FMarket->setFailingInfoEvery(5);
    int failing = 0;
    for (const TSampleShop& shop : FMarket->shops()) failing += FMarket->infoFails(shop) ? 1 : 0;
    const TRun refresh = Run({"--refresh", "--csv", PathOf("all.csv")});
    EXPECT_EQ(refresh.ExitCode, 3) << refresh.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("all.csv")).mid(1), Expected());
    EXPECT_TRUE(LastLine(refresh.Err).endsWith(QStringLiteral("読めなかったもの %1 件").arg(failing)))
        << refresh.Err.toStdString();
}

TEST_F(RefreshCommand, OptionsThatDoNotGoTogetherAreRefused) {
    StartDayZero();
    const QList<QStringList> refused = {
        {"--refresh", "--update", "--all-genres"},
        {"--refresh", "--resume"},
        {"--refresh-limit", "5"},
        {"--refresh", "--refresh-limit", "-1"},
        {"--csv-changes", "x.csv"},
        {"--changes-since", "2026-01-01"},
        {"--csv-changes", "x.csv", "--changes-since", "2026-13-01"},
        {"--with-gone"},
    };
    for (const QStringList& arguments : refused) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(' ').toStdString() << run.Err.toStdString();
    }
}

// A refresh killed in its listing walk or while it reads the information pages, then resumed:
// every change of the day is recorded once, and only the page in flight is asked for twice.
class RefreshKill : public RefreshCommand, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefreshKill, AKilledRefreshResumesAndLosesNoChange) {
    StartDayZero();
    FMarket->setDay(1);
    const QHash<QString, int> before = InfoRequests();
    const QHash<QString, int> listingBefore = ListingRequests();
    QProcess* first = Start({"--refresh"}, 150);
    const QByteArray err = WaitFor(first, GetParam());
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(Finish(first, err).Killed);

    const TRun resumed = Run({"--resume", "--csv-changes", PathOf("changes.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_TRUE(resumed.Err.contains(QStringLiteral("中断した確認を再開します")))
        << resumed.Err.toStdString();
    EXPECT_EQ(ChangeRows(ReadCsvIndependently(PathOf("changes.csv"))), SampleDayChanges(FOptions, 1));

    int twice = 0;
    for (const auto& [after, earlier] : {std::pair{InfoRequests(), before},
                                         std::pair{ListingRequests(), listingBefore}}) {
        for (auto it = after.begin(); it != after.end(); ++it) {
            const int count = it.value() - earlier.value(it.key());
            EXPECT_LE(count, 2) << it.key().toStdString();
            twice += count == 2;
        }
    }
    EXPECT_LE(twice, 1);
}

INSTANTIATE_TEST_SUITE_P(Points, RefreshKill,
                         ::testing::Values(" 2 ページの取得中", "(2) ", "(14) "),
                         [](const auto& Info) { return std::to_string(Info.index); });

}  // namespace
