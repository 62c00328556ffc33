#pragma once

#include <QString>
#include <chrono>

// The text over the window's progress bar: the phase, done/total, the rate and the time
// left, as the command-line program's progress line tells them. It follows the same job
// calls as the bar; the time is passed in, so a test sets it.
class TProgressText {
  public:
    using TClock = std::chrono::steady_clock;

    void Start(TClock::time_point Now);
    void Status(const QString& Text);
    void SetMax(int Max, TClock::time_point Now);
    void SetPosition(int Position);
    void Step();
    // "一覧 3/6 ページ 12.0/分" or "詳細 40/120 ショップ 30.0/分 残り 0:02:40"; the rate
    // and the time left show once a few units are done.
    QString Text(TClock::time_point Now) const;

  private:
    int FPhaseNumber = 0;
    int FMax = 0;
    int FPosition = 0;
    int FPhaseBase = 0;
    bool FPhaseStepped = false;
    int FPages = 0;
    TClock::time_point FPhaseStart;
};
