/*
 * Lets several waiters share one running load, each with its own time limit. run completes the
 * load and ends the shared signal; every wait has a further signal of its own, ended by the timer
 * or the load, whichever comes first. A wait that times out leaves the load running.
 */
#include "features/ai/ui/project_selector/composer_bounded_wait.h"
#include "moc_composer_bounded_wait.cpp"

#include <QPointer>

namespace zorv {

void ComposerWaitSignal::endLater() {
    if (_ended || _queued)
        return;
    _queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _ended = true;
            Q_EMIT ended();
        },
        Qt::QueuedConnection);
}

ComposerPendingLoad::ComposerPendingLoad(QCoro::Task<> task) { fireAndForget(run(std::move(task), _state)); }

QCoro::Task<> ComposerPendingLoad::run(QCoro::Task<> task, std::shared_ptr<State> state) {
    try {
        co_await task;
    } catch (...) {
        // A load reports its own failures.
    }
    state->done = true;
    state->finished.endLater();
}

QCoro::Task<bool> ComposerPendingLoad::wait(std::shared_ptr<pilot::AgentClock> clock, std::chrono::milliseconds limit) {
    // The local copy keeps the state alive during the suspension, even if the ComposerPendingLoad
    // is destroyed.
    std::shared_ptr<State> state = _state;
    if (state->finished.hasEnded())
        co_return true;
    // The timer and the load's end both end this wait's own signal.
    auto waitEnd = std::make_shared<ComposerWaitSignal>();
    std::weak_ptr<ComposerWaitSignal> weak = waitEnd;
    std::unique_ptr<pilot::AgentTimer> timer = clock->startTimer(limit, false, [weak] {
        if (auto w = weak.lock())
            w->endLater();
    });
    QMetaObject::Connection link = QObject::connect(&state->finished, &ComposerWaitSignal::ended, waitEnd.get(),
                                                    [weak] {
                                                        if (auto w = weak.lock())
                                                            w->endLater();
                                                    });
    ComposerWaitSignal *signal = waitEnd.get();
    // No end can slip by before this await: both are delivered from the event loop, after the wait
    // has suspended.
    auto ended = qCoro(signal, &ComposerWaitSignal::ended);
    co_await ended;
    QObject::disconnect(link);
    timer.reset();
    co_return state->finished.hasEnded();
}

} // namespace zorv
