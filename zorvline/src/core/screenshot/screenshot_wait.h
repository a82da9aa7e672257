#pragma once
// The screenshot waits are fixed lengths: a precise timer, so that none ends
// early (a coarse timer may fire up to 5 % before its time).
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace zorv {

// Page waits under way: the runner's settled pace takes a page with one pending as still
// getting ready.
int &screenshotWaitsPending();

// A pause over as soon as `page` goes (none: the whole length): a page's steps end with the page
// instead of staying suspended behind it (until the pause's end, or past the program's end).
inline QCoro::Task<> screenshotWait(const QObject *page, std::chrono::milliseconds duration) {
    ++screenshotWaitsPending();
    struct Pending {
        ~Pending() { --screenshotWaitsPending(); }
    } pending;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    if (page)
        QObject::connect(page, &QObject::destroyed, &timer, [&timer] { timer.start(0); });
    timer.start(duration);
    co_await timer;
}

inline QCoro::Task<> screenshotWait(std::chrono::milliseconds duration) { return screenshotWait(nullptr, duration); }

// A page's later step (a popup opened once the page is laid out), as QTimer::singleShot with a
// context: the settled pace counts it as a page wait until it has run or its context is gone.
void screenshotLater(std::chrono::milliseconds delay, QObject *context, std::function<void()> step);

// A debug page getting ready for its capture: waits until `ready` holds, checking it every
// 20 ms, and holds the screenshot runner's capture meanwhile, so a busy machine does not
// capture the page half-built. Gives up after `limit` (logging the page's name) or once
// `page` is gone, without calling `ready` again. True when the condition held.
// In a coroutine, name the condition in a local before awaiting this.
QCoro::Task<bool> screenshotWaitUntil(const QObject *page, std::function<bool()> ready,
                                      std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace zorv
