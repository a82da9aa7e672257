#include "zorvline_shared/async_mutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zorv {

void AsyncMutex::unlock() {
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    auto next = _waiters.front();
    _waiters.pop_front();
    // Resume from the event loop, so that a long queue never nests on the stack.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [next] { next.resume(); }, Qt::QueuedConnection);
    else
        next.resume();
}

} // namespace zorv
