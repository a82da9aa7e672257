// The writes that the exit finishes before the window goes: registered flushes run, running
// writes are waited for, within a bound, and a failure stops none of the others.
#include "core/lifecycle/pending_writes.h"
#include "testsupport/test_support.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// A write that ends only when the test lets it.
struct PendingWriteGate {
    bool open = false;
    QCoro::Task<> wait() {
        while (!open)
            co_await QCoro::sleepFor(5ms);
    }
};

} // namespace

TEST(PendingWrites, FlushesRunAndAreWaitedForAndAFailureStopsNoOther) {
    PendingWrites writes;
    QStringList done;
    auto slow = writes.add([&]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(30ms);
        done << QStringLiteral("slow");
    });
    auto failing = writes.add([]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("disk full");
    });
    auto quick = writes.add([&]() -> QCoro::Task<> {
        done << QStringLiteral("quick");
        co_return;
    });
    auto dropped = writes.add([&]() -> QCoro::Task<> {
        done << QStringLiteral("dropped");
        co_return;
    });
    dropped.reset(); // an editor that closed
    EXPECT_EQ(writes.registered(), 3);
    test::LogCapture log;
    EXPECT_TRUE(test::run(writes.flushAll(30s)));
    done.sort();
    EXPECT_EQ(done, QStringList({QStringLiteral("quick"), QStringLiteral("slow")}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("disk full"))) << log.text().toStdString();
    EXPECT_EQ(writes.running(), 0);
}

TEST(PendingWrites, RunningWritesHoldTheQuitUntilTheyEndOrTheBoundPasses) {
    PendingWrites writes;
    PendingWriteGate gate;
    bool ended = false;
    writes.track([](PendingWriteGate *g, bool *e) -> QCoro::Task<> {
        co_await g->wait();
        *e = true;
    }(&gate, &ended));
    auto held = writes.hold();
    EXPECT_EQ(writes.running(), 2);
    // A write that never ends does not keep the program from quitting.
    EXPECT_FALSE(test::run(writes.flushAll(50ms)));
    gate.open = true;
    held.reset();
    EXPECT_TRUE(test::run(writes.settle(30s)));
    EXPECT_TRUE(ended);
}

// A dialog left open as the user quits (a notice waiting for its answer) is closed unanswered by
// the exit while the loop still turns: what awaited it ends instead of staying suspended past
// the end, and nothing it would have done on an answer runs.
TEST(PendingWrites, TheExitClosesDialogsStillOpenAndWhatAwaitedThemEnds) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    struct Awaited {
        bool ended = false;
        QVariant answer = QStringLiteral("none yet");
    };
    auto awaited = std::make_shared<Awaited>(); // shared: a failed case leaves the awaiter behind
    fireAndForget([](QWidget *w, std::shared_ptr<Awaited> state) -> QCoro::Task<> {
        ui::PopupWindowWidget *popup = ui::PopupOverlay::of(w)->showPopup(new QLabel(QStringLiteral("空间数据库已损坏")), true);
        ui::PopupClosed closed = popup->whenClosed();
        state->answer = co_await closed;
        state->ended = true;
    }(&window, awaited));
    ASSERT_FALSE(awaited->ended);
    test::run(finishWritesBeforeQuit());
    EXPECT_TRUE(awaited->ended) << "the exit returned with the dialog's awaiter still suspended";
    EXPECT_FALSE(awaited->answer.isValid());
}
