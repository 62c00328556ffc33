/*
 * Tracks how many units wait and since when, and derives the commit deadline from both.
 */
#include "crawler/group_commit_policy.h"

void TGroupCommitPolicy::Added(int Units) {
    if (Units <= 0) return;
    if (FWaiting == 0) FOldest = Now();
    FWaiting += Units;
}

std::optional<TGroupCommitPolicy::TTime> TGroupCommitPolicy::Deadline() const {
    if (FWaiting == 0) return std::nullopt;
    return FOldest + MaxDelay;
}

bool TGroupCommitPolicy::Due() const {
    return FWaiting >= MaxUnits || (FWaiting > 0 && Now() >= FOldest + MaxDelay);
}

void TGroupCommitPolicy::WaitFrom(TTime End) {
    // Only moves forward: FOldest at 40 ms and End at 90 ms shift the deadline from 140 to 190 ms.
    if (FWaiting > 0 && FOldest < End) FOldest = End;
}
