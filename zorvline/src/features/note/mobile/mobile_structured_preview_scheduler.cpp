/*
 * Holds back preview loads until the list has been still for the idle delay, then runs them with a
 * cap on how many run at once. A registration or the end of a scroll restarts the idle timer; when
 * it fires, the candidates are queued in registration order and drained, and each finished load
 * drains again. Scrolling empties the queue but lets running loads finish. Coroutines share
 * ownership of the state, so it can outlive the scheduler.
 */
#include "features/note/mobile/mobile_structured_preview_scheduler.h"

#include "zorvline_shared/fire_and_forget.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <utility>

namespace zorv {

namespace {

class SystemPreviewClock : public MobilePreviewClock {
public:
    std::uint64_t start(int ms, std::function<void()> fire) override {
        // Ids start at 1, which leaves 0 free to mean "no timer" in the state.
        const std::uint64_t id = ++_next;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fire = std::move(fire)] {
            // The entry goes before the callback runs, so cancelling this id or destroying the
            // clock from there cannot delete the timer inside its own signal; deleteLater waits
            // for the event loop.
            _timers.remove(id);
            timer->deleteLater();
            fire();
        });
        _timers.insert(id, timer);
        timer->start(ms);
        return id;
    }
    void cancel(std::uint64_t id) override {
        if (QPointer<QTimer> timer = _timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }
    ~SystemPreviewClock() override {
        for (const QPointer<QTimer> &t : std::as_const(_timers))
            delete t.data();
    }

private:
    std::uint64_t _next = 0;
    QHash<std::uint64_t, QPointer<QTimer>> _timers;
};

} // namespace

std::shared_ptr<MobilePreviewClock> MobilePreviewClock::system() { return std::make_shared<SystemPreviewClock>(); }

struct MobileStructuredPreviewScheduler::State {
    struct Candidate {
        const void *owner = nullptr;
        Loader loader;
    };
    std::shared_ptr<MobilePreviewClock> clock;
    QStringList order; // candidate uuids in registration order
    QHash<QString, Candidate> candidates;
    QStringList queue;
    QSet<QString> queued;
    QSet<QString> running;
    std::uint64_t idleTimer = 0; // 0: none
    bool isScrolling = false;
    bool isWindowOpen = false;
    bool isDisposed = false;
    std::uint64_t started = 0;

    void cancelIdleTimer() {
        if (idleTimer)
            clock->cancel(std::exchange(idleTimer, 0));
    }
    void clearQueue() {
        queue.clear();
        queued.clear();
    }

    static void scheduleIdleDispatch(const std::shared_ptr<State> &s) {
        if (s->isDisposed || s->isScrolling)
            return;
        s->cancelIdleTimer();
        // The state owns the clock and the clock's timer holds this callback, so a shared pointer
        // here would keep the state alive until the timer fired or was cancelled.
        std::weak_ptr<State> weak = s;
        s->idleTimer = s->clock->start(idleDelayMs, [weak] {
            if (std::shared_ptr<State> st = weak.lock())
                enqueueCurrentWindow(st);
        });
    }

    static void enqueueCurrentWindow(const std::shared_ptr<State> &s) {
        // This timer has already fired, so its id is cleared even when the early return below is
        // taken.
        s->idleTimer = 0;
        if (s->isDisposed || s->isScrolling)
            return;
        s->isWindowOpen = true;
        // A finished load stays a candidate, so a later window queues it again; just the queued
        // and running ones are skipped.
        for (const QString &uuid : std::as_const(s->order)) {
            if (s->queued.contains(uuid) || s->running.contains(uuid))
                continue;
            s->queue.append(uuid);
            s->queued.insert(uuid);
        }
        drain(s);
    }

    static void drain(const std::shared_ptr<State> &s) {
        if (s->isDisposed || s->isScrolling)
            return;
        while (s->running.size() < maxConcurrent && !s->queue.isEmpty()) {
            const QString uuid = s->queue.takeFirst();
            s->queued.remove(uuid);
            const auto it = s->candidates.constFind(uuid);
            if (it == s->candidates.cend())
                continue;
            // Marked as running before the loader is called, since a load that finishes at once
            // re-enters drain from run. With one place free and A, B queued, A starts and B waits
            // until a load ends.
            s->running.insert(uuid);
            ++s->started;
            fireAndForget(run(s, uuid, it->loader));
        }
    }

    // The parameters are taken by value because the coroutine can outlast its caller and the
    // candidate's entry.
    static QCoro::Task<> run(std::shared_ptr<State> s, QString uuid, Loader loader) {
        try {
            QCoro::Task<> load = loader();
            co_await load;
        } catch (...) {
            // A failed load counts as finished.
        }
        s->running.remove(uuid);
        drain(s);
    }
};

MobileStructuredPreviewScheduler::MobileStructuredPreviewScheduler(std::shared_ptr<MobilePreviewClock> clock)
    : _state(std::make_shared<State>()) {
    _state->clock = clock ? std::move(clock) : MobilePreviewClock::system();
}

MobileStructuredPreviewScheduler::~MobileStructuredPreviewScheduler() { dispose(); }

void MobileStructuredPreviewScheduler::registerLoad(Loader loader, const QString &uuid, const void *owner) {
    State &s = *_state;
    if (s.isDisposed || uuid.isEmpty())
        return;
    // Registering a known uuid replaces its owner and loader but keeps its place: A, B, then A
    // again still gives A, B.
    if (!s.candidates.contains(uuid))
        s.order.append(uuid);
    s.candidates.insert(uuid, State::Candidate{owner, std::move(loader)});
    if (!s.isScrolling && !s.running.contains(uuid))
        State::scheduleIdleDispatch(_state);
}

void MobileStructuredPreviewScheduler::unregister(const QString &uuid, const void *owner) {
    State &s = *_state;
    const auto it = s.candidates.constFind(uuid);
    // Once another owner has registered the same uuid, the earlier owner's call must not remove
    // the newer entry.
    if (it == s.candidates.cend() || it->owner != owner)
        return;
    s.candidates.remove(uuid);
    s.order.removeOne(uuid);
    if (s.queued.remove(uuid))
        s.queue.removeOne(uuid);
}

bool MobileStructuredPreviewScheduler::handleScrollNotification(ScrollNotification notification) {
    State &s = *_state;
    if (s.isDisposed)
        return false;
    switch (notification) {
    case ScrollNotification::start:
    case ScrollNotification::update:
    case ScrollNotification::overscroll:
        s.isScrolling = true;
        s.isWindowOpen = false;
        s.cancelIdleTimer();
        s.clearQueue();
        break;
    case ScrollNotification::end:
        // Cleared before scheduling, which does nothing while a scroll is marked as going on.
        s.isScrolling = false;
        s.isWindowOpen = false;
        State::scheduleIdleDispatch(_state);
        break;
    case ScrollNotification::direction:
        break;
    }
    return false;
}

void MobileStructuredPreviewScheduler::dispose() {
    State &s = *_state;
    if (s.isDisposed)
        return;
    // Set first and never reset: loads still running remove themselves later, and the drain that
    // follows stops at this flag.
    s.isDisposed = true;
    s.isWindowOpen = false;
    s.cancelIdleTimer();
    s.clearQueue();
    s.candidates.clear();
    s.order.clear();
}

bool MobileStructuredPreviewScheduler::isDisposed() const { return _state->isDisposed; }
bool MobileStructuredPreviewScheduler::isScrolling() const { return _state->isScrolling; }
bool MobileStructuredPreviewScheduler::isWindowOpen() const { return _state->isWindowOpen; }
QStringList MobileStructuredPreviewScheduler::candidates() const { return _state->order; }
QStringList MobileStructuredPreviewScheduler::queue() const { return _state->queue; }
QSet<QString> MobileStructuredPreviewScheduler::running() const { return _state->running; }
bool MobileStructuredPreviewScheduler::hasIdleTimer() const { return _state->idleTimer != 0; }

std::uint64_t MobileStructuredPreviewScheduler::startedLoads() const { return _state->started; }

} // namespace zorv
