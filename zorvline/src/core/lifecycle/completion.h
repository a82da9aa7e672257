#pragma once
// Lets any number of callers wait for one piece of work that is in flight.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

namespace zorv {

class Completion : public QObject {
    Q_OBJECT
public:
    bool running = false;
    QCoro::Task<> wait() {
        if (running)
            co_await qCoro(this, &Completion::finished);
    }
    void finish() {
        running = false;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

// The default reporter of a service: "[Name] " + error, a line break and the stack trace.
void printServiceError(const QString &serviceName, std::exception_ptr error, const QString &stackTrace);
// Runs a reporter; a reporter that fails is itself reported by name.
void runErrorReporter(const QString &serviceName, const std::function<void(std::exception_ptr, const QString &)> &reporter,
                      std::exception_ptr error);

} // namespace zorv
