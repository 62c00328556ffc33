/*
 * Waits for SIGINT with sigwait on a thread of its own and runs both callbacks there.
 */
#include "cli/interrupt_watcher.h"

#include <pthread.h>
#include <signal.h>

namespace {

// SIGUSR2 tells the watcher thread to end when the program is done.
constexpr int StopSignal = SIGUSR2;

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, StopSignal);
    return set;
}

}  // namespace

void TInterruptWatcher::BlockSignals() {
    sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TInterruptWatcher::TInterruptWatcher(std::function<void()> OnFirst, std::function<void()> OnSecond)
    : FOnFirst(std::move(OnFirst)), FOnSecond(std::move(OnSecond)) {
    // Must come before the thread starts, which inherits the mask: sigwait needs its signals
    // blocked.
    BlockSignals();
    FThread = std::thread([this] { Run(); });
}

TInterruptWatcher::~TInterruptWatcher() {
    // The signal is blocked in the thread, so one sent during a callback stays pending until the
    // next sigwait; join waits for that callback.
    pthread_kill(FThread.native_handle(), StopSignal);
    FThread.join();
}

void TInterruptWatcher::Run() {
    const sigset_t set = WatchedSignals();
    int interrupts = 0;
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (signal == StopSignal) return;
        if (++interrupts == 1) {
            FOnFirst();
        } else {
            FOnSecond();
        }
    }
}
