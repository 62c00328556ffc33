#pragma once

#include <functional>

// What a long piece of work tells its caller as it goes, and asks it: how far it is (Done of
// Total units), and whether to stop. Either may be left empty. The work calls both on its own
// thread, between units, so a caller on another thread hands them on itself.
struct TWorkProgress {
    std::function<void(long long Done, long long Total)> Step;
    std::function<bool()> Cancelled;

    void Report(long long Done, long long Total) const {
        if (Step) Step(Done, Total);
    }
    bool ShouldStop() const { return Cancelled && Cancelled(); }
};
