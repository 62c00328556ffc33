#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "crawler/job_host.h"

// The sleeper the front ends give their jobs. It also holds the job's cancel flag: a
// cancel wakes a pause at once, so a cancelled job does not sit out its politeness pause
// or a retry wait before it notices the flag.
class TThreadSleeper : public ISleeper {
  public:
    // Waits Milliseconds, or less when Cancel is called meanwhile; returns at once
    // while cancelled.
    void Sleep(int Milliseconds) override;

    // Called from any thread.
    void Cancel();
    bool Cancelled() const override { return FCancelled.load(); }
    // Clears the flag before the next job starts.
    void Reset();

  private:
    std::atomic<bool> FCancelled{false};
    std::mutex FMutex;
    std::condition_variable FWake;
};
