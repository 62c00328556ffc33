#pragma once

#include <functional>
#include <thread>

// Turns Ctrl+C (SIGINT) into a cancel request. Blocks SIGINT in the calling thread, and so in
// every thread started after it, and waits for it on a thread of its own, where ordinary code
// may run: the first signal calls OnFirst, a second one calls OnSecond (which ends the process).
class TInterruptWatcher {
public:
    TInterruptWatcher(std::function<void()> OnFirst, std::function<void()> OnSecond);
    ~TInterruptWatcher();

    TInterruptWatcher(const TInterruptWatcher&) = delete;
    TInterruptWatcher& operator=(const TInterruptWatcher&) = delete;

    // Blocks SIGINT (and the private wake-up signal) for this thread and the threads it starts.
    // Call first thing in main, before any library starts a thread.
    static void BlockSignals();

private:
    void Run();

    std::function<void()> FOnFirst;
    std::function<void()> FOnSecond;
    std::thread FThread;
};
