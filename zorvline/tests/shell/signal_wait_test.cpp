#include "testsupport/test_support.h"
#include "core/utils/signal_wait.h"

#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {
class Emitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ping();
    void fail();
};
} // namespace

// The emission and the time-out become due in the same turn of the event loop: the waiting
// coroutine goes on exactly once, and the emission that lost the race reaches nothing.
TEST(SignalWait, SignalAndTimeoutInTheSameTurnResumeOnce) {
    for (int round = 0; round < 5; ++round) {
        Emitter emitter;
        int resumed = 0, after = 0;
        auto waiting = [&]() -> QCoro::Task<> {
            {
                SignalWait wait(20ms);
                wait.endOn(&emitter, &Emitter::ping, true);
                co_await wait.wait();
                ++resumed;
            }
            co_await QCoro::sleepFor(30ms); // suspended elsewhere when a stale emission would come
            ++after;
        };
        QTimer emitTimer;
        emitTimer.setSingleShot(true);
        QObject::connect(&emitTimer, &QTimer::timeout, &emitter, [&] { Q_EMIT emitter.ping(); });
        emitTimer.start(20);
        auto task = waiting();
        QThread::msleep(60); // both timers are due when the loop runs again
        // A bound a loaded machine never reaches: the coroutine holds this round's locals.
        ASSERT_TRUE(test::waitUntil([&] { return after == 1; }, 60s));
        test::pump(20ms);
        EXPECT_EQ(resumed, 1);
        EXPECT_EQ(after, 1);
    }
}

TEST(SignalWait, EndsBySignalTimeoutOrEarlierEmission) {
    Emitter emitter;
    auto waitFor = [&](std::function<void()> before, std::chrono::milliseconds timeout,
                       std::function<void()> during) -> bool {
        SignalWait wait(timeout);
        wait.endOn(&emitter, &Emitter::ping, true);
        wait.endOn(&emitter, &Emitter::fail, false);
        if (before)
            before();
        if (during)
            QTimer::singleShot(5ms, &emitter, during);
        return test::run(wait.wait());
    };
    EXPECT_TRUE(waitFor(nullptr, 2s, [&] { Q_EMIT emitter.ping(); }));
    EXPECT_FALSE(waitFor(nullptr, 2s, [&] { Q_EMIT emitter.fail(); }));
    EXPECT_FALSE(waitFor(nullptr, 30ms, nullptr)); // timed out
    EXPECT_TRUE(waitFor([&] { Q_EMIT emitter.ping(); }, 10s, nullptr)); // came before the wait: at once
    // The first ending counts.
    EXPECT_FALSE(waitFor([&] {
        Q_EMIT emitter.fail();
        Q_EMIT emitter.ping();
    }, 2s, nullptr));
}

#include "signal_wait_test.moc"
