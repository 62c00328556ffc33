#pragma once

#include <functional>
#include <thread>

#include "utility/process_signals.h"

// Turns the ending signals (Ctrl+C, SIGTERM, SIGHUP) into a cancel request. It waits for them
// on a thread of its own, where ordinary code may run: the first signal calls OnFirst, any
// later one calls OnSecond (which ends the process). Each gets the signal's number.
// The signals must have been blocked first thing in main (ProcessSignals::BlockEndingSignals).
class TSignalWatcher {
  public:
    using THandler = std::function<void(int Signal)>;

    TSignalWatcher(THandler OnFirst, THandler OnSecond);
    // Stops the thread; signals that come later stay pending and are ignored.
    ~TSignalWatcher();

    TSignalWatcher(const TSignalWatcher&) = delete;
    TSignalWatcher& operator=(const TSignalWatcher&) = delete;

  private:
    void Run();

    THandler FOnFirst;
    THandler FOnSecond;
    TEndingSignals FSignals;
    int FStop = -1;  // an eventfd that ends the thread
    std::thread FThread;
};
