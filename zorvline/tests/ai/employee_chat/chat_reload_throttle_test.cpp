// Reload requests of a conversation on a clock the test moves: one reload at a time,
// starts at least 150 ms apart, one follow-up for everything asked meanwhile.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "features/ai/service/chat/chat_reload_throttle.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/async_mutex.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

struct Recorder {
    QList<bool> calls; // the force flag of each reload started
    int finished = 0;
    AsyncMutex gate;   // held by the test to keep a reload running
};

// The flag is recorded before the gate is awaited, so calls counts reloads started and finished
// counts those that got through. The recorder is captured by reference and has to outlive the
// throttle.
ChatReloadThrottle::Reload recording(Recorder &r) {
    return [&r](bool force) -> QCoro::Task<> {
        r.calls.append(force);
        auto guard = co_await r.gate.lock();
        ++r.finished;
    };
}

class ChatReloadThrottleTest : public ::testing::Test {
protected:
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock =
        std::make_shared<pilot::fakes::FakeAgentClock>(Moment::utc(2026, 3, 1, 8));
    Recorder rec;
    // Declared last and so destroyed first, while the clock and the recorder it uses still exist.
    ChatReloadThrottle throttle{clock, recording(rec)};
};

} // namespace

// The first reload starts at 0 ms. The requests at 20, 20 and 30 ms share one deferred start, due
// at 150: at 30 + 119 = 149 nothing has happened, and 1 ms later it runs.
TEST_F(ChatReloadThrottleTest, ASecondRequestWaitsUntil150MsAfterTheFirstStartedAndMoreAddNothing) {
    throttle.request();
    EXPECT_EQ(rec.calls, QList<bool>{false});
    clock->advance(20ms);
    throttle.request();
    throttle.request();
    clock->advance(10ms);
    throttle.request();
    EXPECT_TRUE(throttle.timerRunning());
    clock->advance(119ms);
    EXPECT_EQ(rec.calls.size(), 1);
    clock->advance(1ms);
    EXPECT_EQ(rec.calls, (QList<bool>{false, false}));
    EXPECT_FALSE(throttle.reloadPending());
    // Three requests were made while waiting; a third reload here would mean that they had been
    // queued one by one.
    clock->advance(1s);
    EXPECT_EQ(rec.calls.size(), 2);
}

TEST_F(ChatReloadThrottleTest, RequestsDuringALongReloadGiveOneFollowUpWhenItEnds) {
    ASSERT_TRUE(rec.gate.tryLock());
    // The guard takes over the lock obtained by tryLock, and unlock() on it below lets the reload
    // go on.
    AsyncMutex::Guard held(&rec.gate);
    throttle.request();
    ASSERT_TRUE(throttle.reloadInFlight());
    clock->advance(50ms);
    throttle.request();
    clock->advance(250ms);
    // The queued request from 50 ms was a plain one. Force is added to it and not lost, so the
    // single follow-up is forced.
    throttle.request(true);
    EXPECT_TRUE(throttle.reloadPending());
    EXPECT_FALSE(throttle.timerRunning()) << "a running reload needs no timer";
    EXPECT_EQ(rec.calls.size(), 1);
    held.unlock();
    // The follow-up starts at once: the last start lies more than 150 ms back. It is forced.
    ASSERT_TRUE(test::waitUntil([&] { return rec.finished == 2; }));
    EXPECT_EQ(rec.calls, (QList<bool>{false, true}));
    EXPECT_FALSE(throttle.reloadInFlight());
    EXPECT_FALSE(throttle.reloadPending());
}

TEST_F(ChatReloadThrottleTest, AForcedRequestMakesTheDeferredReloadForcedAndCancellingDropsIt) {
    throttle.request();
    clock->advance(20ms);
    throttle.request();
    throttle.request(true);
    EXPECT_TRUE(throttle.pendingForceRefresh());
    // 20 + 130 = 150 ms after the first start, the deferred reload is due.
    clock->advance(130ms);
    EXPECT_EQ(rec.calls, (QList<bool>{false, true}));

    clock->advance(10ms);
    // Only 10 ms after the last start, so this request has to wait on a timer, which gives
    // cancelQueued something to drop.
    throttle.request();
    ASSERT_TRUE(throttle.timerRunning());
    throttle.cancelQueued();
    EXPECT_FALSE(throttle.timerRunning());
    EXPECT_FALSE(throttle.reloadPending());
    clock->advance(1s);
    EXPECT_EQ(rec.calls.size(), 2);
    EXPECT_EQ(clock->activeTimers(), 0u);
}

TEST(ChatReloadThrottle, AThrottleDestroyedWithAReloadQueuedStartsNothing) {
    auto clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::utc(2026, 3, 1, 8));
    Recorder rec;
    {
        ChatReloadThrottle throttle(clock, recording(rec));
        throttle.request();
        clock->advance(10ms);
        throttle.request();
    }
    clock->advance(1s);
    EXPECT_EQ(rec.calls.size(), 1);
}
