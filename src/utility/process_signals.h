#pragma once

// The signals that end a run from outside: Ctrl+C (SIGINT), a stop request (SIGTERM, as from
// a service manager or a logout) and a closed terminal or session (SIGHUP).
//
// Both programs take them in one place. The database client library installs handlers of its
// own for SIGINT and SIGTERM that shut the embedded engine down from a thread of their own,
// under the program's feet (later database calls fail with "connection shutdown", and the
// engine's exit path can spin). Blocking the signals in every thread means no handler ever
// runs: the signals stay pending until the program reads them from its signal descriptor.
namespace ProcessSignals {

// Blocks the ending signals in the calling thread, and so in every thread started after it.
// Call first thing in main, before any library starts a thread. Child processes started with
// fork get the signals unblocked again, so that a launched browser still obeys them.
void BlockEndingSignals();

// The exit status of a program ended by Signal: 128 + the signal number, as a shell reports it.
constexpr int ExitStatus(int Signal) { return 128 + Signal; }

}  // namespace ProcessSignals

// A descriptor (signalfd) that is readable while an ending signal is pending for the process.
// The signals must be blocked in every thread (BlockEndingSignals), or they are delivered the
// ordinary way instead. The command-line program waits on it on a thread of its own; the
// desktop program watches it from its event loop.
class TEndingSignals {
  public:
    // Throws std::system_error when the descriptor cannot be made.
    TEndingSignals();
    ~TEndingSignals();

    TEndingSignals(const TEndingSignals&) = delete;
    TEndingSignals& operator=(const TEndingSignals&) = delete;

    // Non-blocking, close-on-exec.
    int Descriptor() const { return FDescriptor; }
    // Takes one pending ending signal and returns its number; 0 when none is pending.
    int Take();

  private:
    int FDescriptor = -1;
};
