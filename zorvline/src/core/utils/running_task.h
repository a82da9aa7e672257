#pragma once
// One piece of asynchronous work that several callers may wait for: it starts at once,
// and every wait, before or after its end, resumes with its end (returning, or throwing
// the work's error). Work that must not overlap is held as one of these; a second
// request waits for the running one.
#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>

namespace zorv {

class RunningTask : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<RunningTask> start(std::function<QCoro::Task<>()> job);
    bool isDone() const { return _done; }
    // Waits for the end of the work; the task stays alive while waited for.
    static QCoro::Task<> wait(std::shared_ptr<RunningTask> task);

Q_SIGNALS:
    void finished();

private:
    RunningTask() = default;
    static QCoro::Task<> run(std::shared_ptr<RunningTask> self, std::function<QCoro::Task<>()> job);
    bool _done = false;
    std::exception_ptr _error;
};

} // namespace zorv
