#include "utility/process_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Once blocked, the ending signals reach no handler (the database client installs its own for
// SIGINT and SIGTERM): they wait on the descriptor, one at a time, each under its own number.
TEST(ProcessSignals, BlockedSignalsWaitOnTheDescriptor) {
    ProcessSignals::BlockEndingSignals();
    // A handler that would end the test if it ever ran.
    struct sigaction action {};
    action.sa_handler = [](int) { _exit(99); };
    ASSERT_EQ(sigaction(SIGTERM, &action, nullptr), 0);

    TEndingSignals pending;
    EXPECT_EQ(pending.Take(), 0);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        EXPECT_EQ(pending.Take(), signal);
    }
    EXPECT_EQ(pending.Take(), 0);
    signal(SIGTERM, SIG_DFL);
}

// A program started from here (the help page's browser) must still obey SIGTERM.
TEST(ProcessSignals, ChildProcessesGetTheSignalsUnblocked) {
    ProcessSignals::BlockEndingSignals();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sigset_t blocked;
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        const bool deaf = sigismember(&blocked, SIGTERM) || sigismember(&blocked, SIGHUP) ||
                          sigismember(&blocked, SIGINT);
        _exit(deaf ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
