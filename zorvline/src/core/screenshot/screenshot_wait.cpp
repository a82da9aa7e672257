/*
 * Times the steps a page still has to take before a capture. A delayed step raises the shared
 * pending count until its timer is destroyed; a polling wait also takes a capture hold for its
 * whole run, and its pauses go through the same count.
 */
#include "core/screenshot/screenshot_wait.h"

#include "core/screenshot/auto_screenshot.h"
#include "zorvline_shared/log_util.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace zorv {

int &screenshotWaitsPending() {
    static int pending = 0;
    return pending;
}

void screenshotLater(std::chrono::milliseconds delay, QObject *context, std::function<void()> step) {
    struct Counted {
        Counted() { ++screenshotWaitsPending(); }
        ~Counted() { --screenshotWaitsPending(); }
    };
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    // The count goes with the connection, so with the timer: after the step, or with the context.
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, step = std::move(step), counted = std::make_shared<Counted>()]() mutable {
                         std::function<void()> run = std::move(step);
                         // Destroys the timer only once control is back in the event loop, so the
                         // count still includes the step while it runs.
                         timer->deleteLater();
                         if (run)
                             run();
                     });
    timer->start(delay);
}

QCoro::Task<bool> screenshotWaitUntil(const QObject *page, std::function<bool()> ready, std::chrono::milliseconds limit) {
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    const QPointer<const QObject> guard(page);
    const QString name = page ? page->objectName() : QString();
    QElapsedTimer waited;
    waited.start();
    while (true) {
        // Comes before `ready`, which may use the page.
        if (page && !guard)
            co_return false;
        // Tested before the limit, so a zero limit still gives one check and a condition met late
        // still counts.
        if (!ready || ready())
            co_return true;
        if (waited.elapsed() >= limit.count()) {
            LogUtil::print(QStringLiteral("[screenshotWaitUntil] %1 not ready after %2 ms").arg(name).arg(waited.elapsed()));
            co_return false;
        }
        co_await screenshotWait(std::chrono::milliseconds(20));
    }
}

} // namespace zorv
