#pragma once

#include <chrono>
#include <functional>
#include <optional>

// When the units of a collection job that wait for their commit are committed. A durable
// commit costs the time of several requests without pauses (a forced write, on a server a
// round trip more), so units share one; but a kill or a power loss takes every unit not
// committed, so no unit waits longer than MaxDelay, however fast or slow the marketplace
// answers, and no more than MaxUnits wait. The time is the clock's: the steady clock, or a
// test's.
class TGroupCommitPolicy {
  public:
    using TClock = std::chrono::steady_clock;
    using TTime = TClock::time_point;

    static constexpr std::chrono::milliseconds MaxDelay{100};
    static constexpr int MaxUnits = 500;

    explicit TGroupCommitPolicy(std::function<TTime()> Now = TClock::now) : FNow(std::move(Now)) {}

    TTime Now() const { return FNow(); }
    // Units written (or handed to be written) and not committed yet.
    void Added(int Units);
    int Waiting() const { return FWaiting; }
    // When the oldest waiting unit is to be committed at the latest; nothing while none waits.
    std::optional<TTime> Deadline() const;
    // The waiting units are to be committed now: the oldest has waited MaxDelay, or MaxUnits
    // wait.
    bool Due() const;
    // The waiting units were committed (or lost with their transaction).
    void Committed() { FWaiting = 0; }
    // The waiting units came while a commit was under way that ended at End, so they could not
    // share it: their delay runs from then. Without this, commits slower than MaxDelay would
    // follow one another back to back and hold the writing up.
    void WaitFrom(TTime End);

  private:
    std::function<TTime()> FNow;
    int FWaiting = 0;
    TTime FOldest{};
};
