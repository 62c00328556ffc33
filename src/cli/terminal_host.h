#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

#include "crawler/job_host.h"

// The command-line program's job host. Status texts go to standard error one a line; on a
// terminal a one-line progress bar is redrawn in place instead; quiet silences both. The job
// runs on the main thread, so Synchronize runs the method directly. Cancel comes from Ctrl+C.
class TTerminalHost : public IJobHost {
  public:
    enum class TMode { Lines, ProgressBar, Quiet };

    TTerminalHost(TMode Mode, ISleeper& Sleeper, std::FILE* Out = stderr);

    void ShowStatus(const QString& Text) override;
    void SetProgressMax(int Max) override;
    void SetProgressPosition(int Position) override;
    void StepProgress() override;
    bool Terminated() const override { return FTerminated.load(); }
    void Synchronize(const std::function<void()>& Method) override { Method(); }
    ISleeper& Sleeper() override { return FSleeper; }
    // Kept for the summary at the end of the program.
    void ShowOutcome(const TCollectionOutcome& Outcome) override { FOutcome = Outcome; }
    // What the last shop collection left; nothing when none ran.
    const std::optional<TCollectionOutcome>& Outcome() const { return FOutcome; }

    void Cancel() { FTerminated.store(true); }
    // Ends the progress line so that later output starts on a fresh line.
    void Finish();
    // The progress line as drawn now on a terminal Columns wide (0: unknown, taken as 80):
    // it keeps the last column free, so the terminal never wraps it, and it loses the end of
    // the status text first, never the bar at its start. Exposed for tests.
    QString ProgressLine(int Columns) const;

  private:
    void Redraw();

    TMode FMode;
    ISleeper& FSleeper;
    std::FILE* FOut;
    std::atomic<bool> FTerminated{false};
    mutable std::mutex FLock;
    QString FStatus;
    QString FPhase;
    int FPhaseNumber = 0;
    int FMax = 0;
    int FPosition = 0;
    int FPhaseBase = 0;          // the position the phase started from (a resume's done part)
    bool FPhaseStepped = false;  // a step came since the phase's maximum was set
    int FPages = 0;
    bool FLineOpen = false;
    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FPhaseStart;
    std::optional<TCollectionOutcome> FOutcome;
};
