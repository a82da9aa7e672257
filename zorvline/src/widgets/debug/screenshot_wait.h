#pragma once
// The screenshot waits are fixed lengths: a precise timer, so that none ends
// early (a coarse timer may fire up to 5 % before its time).
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>
#include <functional>

class QObject;

namespace zorv {

inline QCoro::Task<> screenshotWait(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// A debug page getting ready for its capture: waits until `ready` holds, checking it every
// 20 ms, and holds the screenshot runner's capture meanwhile, so a busy machine does not
// capture the page half-built. Gives up after `limit` (logging the page's name) or once
// `page` is gone, without calling `ready` again. True when the condition held.
// In a coroutine, name the condition in a local before awaiting this.
QCoro::Task<bool> screenshotWaitUntil(const QObject *page, std::function<bool()> ready,
                                      std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace zorv
