// The note list's preview scheduler on a manual clock: the 140 ms stillness, two loads at a time
// in registration order, a scroll clearing the queue while running loads go on, owners, a
// throwing loader and disposal.
#include "mobile_note_test_clock.h"

#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

using namespace zorv;
using namespace zorv::mobilenotetest;
using Scroll = MobileStructuredPreviewScheduler::ScrollNotification;

namespace {

// Runs a scheduler whose time and loads are both moved by hand. The manual clock decides when the
// stillness has passed, a gate per uuid holds each load until finish() or TearDown opens it, and
// started lists the loaders in the order they ran. Cases can therefore check single milliseconds
// and the exact set of running loads without real waiting.
class MobileNoteSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ManualPreviewClock>();
        scheduler = std::make_unique<MobileStructuredPreviewScheduler>(clock);
    }
    // The loads a case left waiting end with it, whether the scheduler is still there, disposed
    // or gone: each gate opens, and every load started has ended once the events are handled.
    void TearDown() override {
        // Gates that finish() has already opened are released a second time here, so release()
        // must accept a repeated call.
        for (auto &[uuid, gate] : gates)
            gate->release();
        QCoreApplication::processEvents();
        EXPECT_EQ(*loadsWaiting, 0) << "a load still waits after its gate opened";
    }
    // A loader that records its start and waits for its gate.
    MobileStructuredPreviewScheduler::Loader gated(const QString &uuid) {
        // Adding a uuid again destroys its former gate while the former loader still points at it,
        // so a uuid is added again only before its load has started.
        gates[uuid] = std::make_unique<LoadGate>();
        LoadGate *gate = gates[uuid].get();
        // The captures live in the lambda object and not in the coroutine frame, so that object
        // has to last until the load has passed its gate. The counter is a shared pointer because
        // a load may end after the scheduler is gone.
        return [this, uuid, gate, waiting = loadsWaiting]() -> QCoro::Task<> {
            started << uuid;
            ++*waiting;
            co_await gate->wait();
            --*waiting;
        };
    }
    // The owner is only an address to compare. Cases that don't care about ownership use the
    // fixture itself.
    void add(const QString &uuid, const void *owner = nullptr) {
        scheduler->registerLoad(gated(uuid), uuid, owner ? owner : this);
    }
    // The uuid must have a gate already: the map would otherwise make a null entry and dereference
    // it. Handling the events here lets whatever the ended load sets off happen before the caller
    // checks.
    void finish(const QString &uuid) {
        gates[uuid]->release();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<ManualPreviewClock> clock;
    std::unique_ptr<MobileStructuredPreviewScheduler> scheduler;
    std::map<QString, std::unique_ptr<LoadGate>> gates;
    QStringList started;
    std::shared_ptr<int> loadsWaiting = std::make_shared<int>(0);
};

TEST_F(MobileNoteSchedulerTest, ThreeCandidatesStartTwoAfterStillnessAndTheThirdWhenOneFinishes) {
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    add(QStringLiteral("c"));
    // 139 + 1 makes the full 140 ms, so the two checks stand on either side of the limit.
    clock->advance(139);
    EXPECT_TRUE(started.isEmpty()) << "nothing before 140 ms";
    clock->advance(1);
    EXPECT_EQ(started, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(scheduler->isWindowOpen());
    EXPECT_EQ(scheduler->queue(), QStringList{QStringLiteral("c")});
    // b's end frees one of the two places and c takes it, which leaves a and c running.
    finish(QStringLiteral("b"));
    EXPECT_EQ(started.last(), QStringLiteral("c"));
    EXPECT_EQ(scheduler->running().size(), 2);
}

TEST_F(MobileNoteSchedulerTest, ARegistrationPushesTheWindowBackTo140MsAfterIt) {
    add(QStringLiteral("a"));
    clock->advance(100);
    add(QStringLiteral("b"));
    // The clock stands at 100 + 139 = 239. Counted from a, the window would have opened at 140, so
    // an empty list shows that b restarted the wait.
    clock->advance(139);
    EXPECT_TRUE(started.isEmpty()) << "239 ms after the first, 139 after the second";
    clock->advance(1);
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(clock->now(), 240);
}

TEST_F(MobileNoteSchedulerTest, AScrollClearsTheQueueRunningLoadsFinishAndNothingStartsUntilStillAgain) {
    for (const char *u : {"a", "b", "c", "d"})
        add(QString::fromLatin1(u));
    clock->advance(140);
    ASSERT_EQ(started.size(), 2);
    EXPECT_FALSE(scheduler->handleScrollNotification(Scroll::start)) << "the notification bubbles on";
    EXPECT_TRUE(scheduler->isScrolling());
    EXPECT_FALSE(scheduler->isWindowOpen());
    EXPECT_TRUE(scheduler->queue().isEmpty());
    EXPECT_EQ(scheduler->candidates().size(), 4) << "registrations stay";
    // Both places become free here, yet c and d stay unstarted because the scroll has emptied the
    // queue and closed the window.
    finish(QStringLiteral("a"));
    finish(QStringLiteral("b"));
    EXPECT_EQ(started.size(), 2) << "no load starts while scrolling";
    EXPECT_TRUE(scheduler->running().isEmpty());
    scheduler->handleScrollNotification(Scroll::update);
    scheduler->handleScrollNotification(Scroll::direction);
    scheduler->handleScrollNotification(Scroll::end);
    // The stillness is counted from the end of the scroll, so the 140 ms from before it do not
    // help.
    clock->advance(139);
    EXPECT_EQ(started.size(), 2);
    // The gates of a and b were opened above, so their second loads run straight through and free
    // the places for c and d, whose gates are still shut. started grows from 2 to 6 entries.
    clock->advance(1);
    // Every still-registered candidate is queued again, in registration order (a and b finish
    // at once now, so c and d follow).
    EXPECT_EQ(started.mid(2), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_TRUE(scheduler->queue().isEmpty());
    EXPECT_EQ(scheduler->running(), (QSet<QString>{QStringLiteral("c"), QStringLiteral("d")}));
}

TEST_F(MobileNoteSchedulerTest, OnlyTheOwnerUnregistersAndARunningLoadGoesOn) {
    // Only the addresses of these two matter; their values are not used.
    int owner1 = 0, owner2 = 0;
    add(QStringLiteral("a"), &owner1);
    scheduler->unregister(QStringLiteral("a"), &owner2);
    EXPECT_EQ(scheduler->candidates(), QStringList{QStringLiteral("a")});
    // A replacing registration takes over the entry (and its place).
    add(QStringLiteral("b"), &owner1);
    add(QStringLiteral("a"), &owner2);
    EXPECT_EQ(scheduler->candidates(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // owner1 registered a first but lost it to owner2's registration, so this call must change
    // nothing.
    scheduler->unregister(QStringLiteral("a"), &owner1);
    EXPECT_EQ(scheduler->candidates().size(), 2);
    clock->advance(140);
    ASSERT_EQ(started.size(), 2);
    // The rightful owner removes the candidate, but the load already under way keeps its place in
    // running() until it ends.
    scheduler->unregister(QStringLiteral("a"), &owner2);
    EXPECT_TRUE(scheduler->running().contains(QStringLiteral("a")));
    finish(QStringLiteral("a"));
    EXPECT_FALSE(scheduler->running().contains(QStringLiteral("a")));
    // An empty uuid is never registered.
    scheduler->registerLoad(gated(QString()), QString(), this);
    EXPECT_EQ(scheduler->candidates(), QStringList{QStringLiteral("b")});
}

TEST_F(MobileNoteSchedulerTest, ALoaderThatThrowsCountsAsFinished) {
    // Without a co_await this lambda is an ordinary function, so the exception leaves the call
    // itself and no task is returned.
    scheduler->registerLoad([this]() -> QCoro::Task<> {
        started << QStringLiteral("sync-throw");
        throw std::runtime_error("cannot read");
    }, QStringLiteral("x"), this);
    // This one is a coroutine: its exception comes only after the gate, through the task. The
    // scheduler has to treat both kinds as an ended load.
    scheduler->registerLoad([this]() -> QCoro::Task<> {
        started << QStringLiteral("late-throw");
        co_await gates[QStringLiteral("y-gate")]->wait();
        throw std::runtime_error("lost");
    }, QStringLiteral("y"), this);
    // Making the gate after the registration is early enough, because the loader looks it up only
    // when it starts, at 140 ms.
    gates[QStringLiteral("y-gate")] = std::make_unique<LoadGate>();
    add(QStringLiteral("z"));
    clock->advance(140);
    EXPECT_EQ(started, (QStringList{QStringLiteral("sync-throw"), QStringLiteral("late-throw"), QStringLiteral("z")}))
        << "the throw ends the first load at once, so the third starts";
    finish(QStringLiteral("y-gate"));
    EXPECT_FALSE(scheduler->running().contains(QStringLiteral("y")));
}

TEST_F(MobileNoteSchedulerTest, AfterDisposeNothingRegistersAndAFinishingLoadStartsNothing) {
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    add(QStringLiteral("c"));
    clock->advance(140);
    // At this point a and b are running and c is queued, so disposal meets both kinds of load.
    scheduler->dispose();
    EXPECT_TRUE(scheduler->isDisposed());
    EXPECT_FALSE(scheduler->isWindowOpen());
    EXPECT_TRUE(scheduler->candidates().isEmpty());
    EXPECT_EQ(clock->pending(), 0u);
    add(QStringLiteral("d"));
    EXPECT_TRUE(scheduler->candidates().isEmpty());
    // The freed place must not go to c, and the 1000 ms that follow must not open a new window.
    finish(QStringLiteral("a"));
    clock->advance(1000);
    EXPECT_EQ(started.size(), 2);
    // Destroying the scheduler while a load still runs is safe.
    scheduler.reset();
    // b's load ends with no scheduler left to report to. TearDown then checks through the shared
    // counter that it really ended.
    finish(QStringLiteral("b"));
}

} // namespace
