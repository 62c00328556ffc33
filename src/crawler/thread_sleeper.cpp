#include "crawler/thread_sleeper.h"

#include <chrono>

void TThreadSleeper::Sleep(int Milliseconds) {
    if (Milliseconds <= 0) return;
    std::unique_lock<std::mutex> lock(FMutex);
    FWake.wait_for(lock, std::chrono::milliseconds(Milliseconds),
                   [this] { return FCancelled.load(); });
}

void TThreadSleeper::Cancel() {
    {
        // Set under the lock so a sleeper between its check and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(FMutex);
        FCancelled = true;
    }
    FWake.notify_all();
}

void TThreadSleeper::Reset() { FCancelled = false; }
