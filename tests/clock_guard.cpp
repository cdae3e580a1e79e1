// Every test starts with the game clock running: a test that ends inside a
// pause bracket (a loop or a screen left half-way, a fixture that froze the
// clock) would otherwise hand the frozen clock to whichever test runs next in
// a shuffled order, and a fade or a wait there would see time stand still or
// jump. The line names the test, so a bracket the engine itself leaves open
// can be told from a test that stopped inside one.
#include <gtest/gtest.h>
#include <cstdio>
#include "platform/timer.h"

namespace {

class ClockGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (CmptMemoTimerRef == 0 && TimerLock == 0) return;
        fprintf(stderr, "[test] %s.%s left the game clock held (pause depth %d, hold depth %d)\n",
                info.test_suite_name(), info.name(), CmptMemoTimerRef, TimerLock);
        CmptMemoTimerRef = 0;
        TimerLock = 0;
    }
};

const bool s_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClockGuard);
    return true;
}();

}  // namespace
