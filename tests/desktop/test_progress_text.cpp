// The progress bar's text: phase, done/total, and the rate and time left once a few units
// are done, through both phases of a collection and a resumed one.
#include <gtest/gtest.h>

#include "desktop/progress_text.h"
#include "desktop_test_support.h"

namespace {

using namespace std::chrono_literals;

TEST(ProgressText, TellsPhaseCountRateAndTimeLeftOnceAFewUnitsAreDone) {
    const auto t0 = TProgressText::TClock::time_point{} + 1h;
    TProgressText progress;
    progress.Start(t0);
    EXPECT_EQ(progress.Text(t0), QString());  // nothing to count yet

    progress.SetMax(4, t0);
    progress.Step();
    progress.Status(QStringLiteral("A ジャンル 1 ページの取得中..."));
    progress.Status(QStringLiteral("A ジャンル 2 ページの取得中..."));
    EXPECT_EQ(progress.Text(t0 + 30s), QStringLiteral("一覧 1/4 ジャンル"));
    progress.Status(QStringLiteral("A ジャンル 3 ページの取得中..."));
    EXPECT_EQ(progress.Text(t0 + 60s), QStringLiteral("一覧 1/4 ジャンル 3.0ページ/分"));

    // The detail walk: 120 shops, 30 read in the first minute, 90 left at 30 a minute.
    progress.SetMax(120, t0 + 60s);
    for (int i = 0; i < 2; ++i) progress.Step();
    EXPECT_EQ(progress.Text(t0 + 70s), QStringLiteral("詳細 2/120 ショップ"));
    for (int i = 2; i < 30; ++i) progress.Step();
    EXPECT_EQ(progress.Text(t0 + 120s),
              QStringLiteral("詳細 30/120 ショップ 30.0件/分 残り 0:03:00"));
}

TEST(ProgressText, AResumedWalkCountsOnlyWhatThisRunDoes) {
    const auto t0 = TProgressText::TClock::time_point{} + 1h;
    TProgressText progress;
    progress.Start(t0);
    // A resume in the detail walk: its first maximum is the shops', its first status a shop's.
    progress.SetMax(200, t0);
    progress.SetPosition(100);
    progress.Status(QStringLiteral("(101) shop 情報の取得中..."));
    for (int i = 0; i < 10; ++i) progress.Step();
    EXPECT_EQ(progress.Text(t0 + 60s),
              QStringLiteral("詳細 110/200 ショップ 10.0件/分 残り 0:09:00"));
}

}  // namespace
