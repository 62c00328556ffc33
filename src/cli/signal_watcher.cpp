/*
 * Waits with poll on two descriptors, one for the ending signals and one for the stop request, and
 * runs both handlers on the watcher's own thread.
 */
#include "cli/signal_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

TSignalWatcher::TSignalWatcher(THandler OnFirst, THandler OnSecond)
    : FOnFirst(std::move(OnFirst)), FOnSecond(std::move(OnSecond)) {
    FStop = eventfd(0, EFD_CLOEXEC);
    if (FStop < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // Started last, so that Run finds FStop valid and a failed eventfd leaves no thread behind.
    FThread = std::thread([this] { Run(); });
}

TSignalWatcher::~TSignalWatcher() {
    const std::uint64_t one = 1;
    while (::write(FStop, &one, sizeof one) < 0 && errno == EINTR) {
    }
    FThread.join();
    ::close(FStop);
}

void TSignalWatcher::Run() {
    int received = 0;
    for (;;) {
        pollfd watched[] = {{FSignals.Descriptor(), POLLIN, 0}, {FStop, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop is tested first, so signals found together with it reach no handler.
        if (watched[1].revents != 0) return;
        while (const int signal = FSignals.Take()) {
            if (++received == 1) {
                FOnFirst(signal);
            } else {
                FOnSecond(signal);
            }
        }
    }
}
