#pragma once
// Waits for one of a few signals, at most a time-out. The signals and the
// timer end the wait through this object, which the waiting coroutine owns:
// a signal that becomes due in the same turn of the event loop as the
// time-out cannot resume the coroutine a second time, and nothing reaches
// the wait once it is gone. (The toolkit's own signal awaiter with a time-out
// resumes a freed awaiter in that case.)
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace zorv {

class SignalWait : public QObject {
    Q_OBJECT
public:
    explicit SignalWait(std::chrono::milliseconds timeout);

    // The wait ends with `result` when the sender emits the signal.
    template <typename Sender, typename Signal>
    void endOn(const Sender *sender, Signal signal, bool result) {
        connect(sender, signal, this, [this, result] { end(result); }, Qt::DirectConnection);
    }
    // True when a signal ended the wait, false when it timed out or a signal ended it with false.
    // Answers at once when a signal came before the wait began.
    QCoro::Task<bool> wait();
    bool hasEnded() const { return _ended; }

Q_SIGNALS:
    void ended();

private:
    void end(bool result);

    QTimer _timer;
    std::chrono::milliseconds _timeout;
    bool _ended = false;
    bool _result = false;
};

} // namespace zorv
