// The grouping of commits, on a clock the test moves: the oldest waiting unit's age decides,
// not the newest's, so many units wait no longer however little time has passed, and units
// that came during a commit wait from its end.
#include <gtest/gtest.h>

#include "crawler/group_commit_policy.h"

namespace {

using namespace std::chrono_literals;

struct TStep {
    std::chrono::milliseconds At;                       // since the start
    int Added;                                          // units written at that moment
    bool Due;                                           // then: to be committed now
    std::optional<std::chrono::milliseconds> Deadline;  // then: since the start
};

TEST(GroupCommitPolicy, TheOldestWaitingUnitSetsTheDeadline) {
    TGroupCommitPolicy::TTime now{};
    TGroupCommitPolicy policy([&] { return now; });
    const TGroupCommitPolicy::TTime start = now;
    const std::vector<TStep> steps = {
        {0ms, 0, false, std::nullopt},
        {10ms, 1, false, 110ms},
        // Later units keep the first one's deadline.
        {60ms, 3, false, 110ms},
        {109ms, 0, false, 110ms},
        {110ms, 0, true, 110ms},
        // A slow marketplace: the next unit arrives long after; it is due all the same.
        {400ms, 1, true, 110ms},
    };
    for (const TStep& step : steps) {
        now = start + step.At;
        policy.Added(step.Added);
        EXPECT_EQ(policy.Due(), step.Due) << step.At.count();
        const auto deadline = policy.Deadline();
        ASSERT_EQ(deadline.has_value(), step.Deadline.has_value()) << step.At.count();
        if (deadline) {
            EXPECT_EQ(*deadline - start, *step.Deadline) << step.At.count();
        }
    }
    policy.Committed();
    EXPECT_FALSE(policy.Deadline());
    EXPECT_FALSE(policy.Due());
    // A new group starts its own deadline, and so many units are due at once.
    policy.Added(TGroupCommitPolicy::MaxUnits - 1);
    EXPECT_EQ(*policy.Deadline() - start, 500ms);
    EXPECT_FALSE(policy.Due());
    policy.Added(1);
    EXPECT_TRUE(policy.Due());

    // Units that came while a commit was under way wait from its end, never from before.
    policy.Committed();
    now = start + 1000ms;
    policy.Added(1);
    policy.WaitFrom(start + 1030ms);
    EXPECT_EQ(*policy.Deadline() - start, 1130ms);
    policy.WaitFrom(start + 1010ms);
    EXPECT_EQ(*policy.Deadline() - start, 1130ms);
    now = start + 1129ms;
    EXPECT_FALSE(policy.Due());
}

}  // namespace
