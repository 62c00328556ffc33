#pragma once

#include <functional>

#include "crawler/job_host.h"

// A job host for benchmarks: it shows nothing, is never cancelled and never waits, so that
// only the work itself is timed.
class TNoWaitSleeper : public ISleeper {
  public:
    void Sleep(int) override {}
};

class TSilentHost : public IJobHost {
  public:
    void ShowStatus(const QString&) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    void StepProgress() override {}
    bool Terminated() const override { return false; }
    void Synchronize(const std::function<void()>& Method) override { Method(); }
    ISleeper& Sleeper() override { return FSleeper; }

  private:
    TNoWaitSleeper FSleeper;
};
