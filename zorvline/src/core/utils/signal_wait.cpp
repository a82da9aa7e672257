#include "core/utils/signal_wait.h"
#include "moc_signal_wait.cpp"

#include <QCoro/QCoroSignal>

namespace zorv {

SignalWait::SignalWait(std::chrono::milliseconds timeout) : _timeout(timeout) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { end(false); });
}

void SignalWait::end(bool result) {
    if (_ended)
        return;
    _ended = true;
    _result = result;
    _timer.stop();
    Q_EMIT ended();
}

QCoro::Task<bool> SignalWait::wait() {
    if (!_ended) {
        _timer.start(_timeout);
        // One emission, delivered to this object through the event loop; destroying the object
        // drops it.
        auto ending = qCoro(this, &SignalWait::ended);
        co_await ending;
    }
    co_return bool(_result);
}

} // namespace zorv
