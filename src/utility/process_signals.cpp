#include "utility/process_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace {

sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// A program the user starts from here (the help page's browser) must not inherit a mask that
// makes it deaf to being stopped. Runs in the child right after fork, where only
// async-signal-safe calls are allowed; sigprocmask is one.
void UnblockInChild() {
    const sigset_t set = EndingSignalSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

namespace ProcessSignals {

void BlockEndingSignals() {
    const sigset_t set = EndingSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, UnblockInChild); });
}

}  // namespace ProcessSignals

TEndingSignals::TEndingSignals() {
    const sigset_t set = EndingSignalSet();
    FDescriptor = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (FDescriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "signalfd");
    }
}

TEndingSignals::~TEndingSignals() { ::close(FDescriptor); }

int TEndingSignals::Take() {
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t got = ::read(FDescriptor, &info, sizeof info);
        if (got == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}
