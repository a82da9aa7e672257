/*
 * Runs a tray's loads one after another and merges the requests that arrive during a load into one
 * follow-up. With run 1 active, two requests both wait for run 2; finishing run 1 wakes neither,
 * finishing run 2 wakes both.
 */
#include "features/ai/ui/shared/composer_tray_loads.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zorv {

QCoro::Task<> ComposerTrayLoads::request() {
    if (_state->loading) {
        _state->again = true;
        RunAwaiter followUp(_state, _state->runs + 1);
        co_await followUp;
        co_return;
    }
    co_await run(_body, _state);
}

// Takes the body and the state by value, so a load under way outlives the object that started it.
QCoro::Task<> ComposerTrayLoads::run(Body body, std::shared_ptr<State> state) {
    state->loading = true;
    do {
        state->again = false;
        ++state->runs;
        try {
            co_await body();
        } catch (...) {
            // A load reports its own failures.
        }
        // Counted after a failed load too, otherwise the requests joined to it would wait forever.
        ++state->finished;
        wakeFinished(state);
    } while (state->again);
    state->loading = false;
}

void ComposerTrayLoads::wakeFinished(const std::shared_ptr<State> &state) {
    std::vector<std::coroutine_handle<>> ready;
    auto &waiters = state->waiters;
    for (auto it = waiters.begin(); it != waiters.end();) {
        if (it->first <= state->finished) {
            ready.push_back(it->second);
            it = waiters.erase(it);
        } else {
            ++it;
        }
    }
    // Resumed from the event loop, never inside the running load.
    for (std::coroutine_handle<> h : ready)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

} // namespace zorv
