#include "zorvpilot/persistence/detached_writes.h"

#include "zorvline_shared/fire_and_forget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace zorv::pilot {
namespace {

// Everything here runs on the application's thread.
int g_detachedWritesRunning = 0;

struct DetachedWriteRunning {
    DetachedWriteRunning() { ++g_detachedWritesRunning; }
    ~DetachedWriteRunning() { --g_detachedWritesRunning; }
    DetachedWriteRunning(const DetachedWriteRunning &) = delete;
    DetachedWriteRunning &operator=(const DetachedWriteRunning &) = delete;
};

// The event loop has ended: a write waiting between two of its database steps would never
// commit, and what it writes (the message just sent, the reply's end, the session's summary)
// would be missing at the next start. The writes, and those they start, are driven to their
// end here, for a few seconds at most.
void finishDetachedWritesBeforeQuit() {
    QElapsedTimer waited;
    waited.start();
    QTimer tick; // wakes the wait when no other event comes
    tick.start(50);
    while (g_detachedWritesRunning > 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void finishDetachedWritesAtTheEnd() {
    static QPointer<QCoreApplication> watched;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || watched == app)
        return;
    watched = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, finishDetachedWritesBeforeQuit);
}

QCoro::Task<> runDetachedWrite(QCoro::Task<> write) {
    const DetachedWriteRunning running;
    co_await std::move(write);
}

} // namespace

void startDetachedWrite(QCoro::Task<> write) {
    finishDetachedWritesAtTheEnd();
    fireAndForget(runDetachedWrite(std::move(write)));
}

int detachedWritesRunning() { return g_detachedWritesRunning; }

} // namespace zorv::pilot
