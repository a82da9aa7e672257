#include "core/utils/running_task.h"
#include "moc_running_task.cpp"

#include <QCoro/QCoroSignal>

namespace zorv {

std::shared_ptr<RunningTask> RunningTask::start(std::function<QCoro::Task<>()> job) {
    std::shared_ptr<RunningTask> task(new RunningTask);
    run(task, std::move(job));
    return task;
}

QCoro::Task<> RunningTask::run(std::shared_ptr<RunningTask> self, std::function<QCoro::Task<>()> job) {
    try {
        co_await job();
    } catch (...) {
        self->_error = std::current_exception();
    }
    self->_done = true;
    Q_EMIT self->finished();
}

QCoro::Task<> RunningTask::wait(std::shared_ptr<RunningTask> task) {
    if (!task->_done)
        co_await qCoro(task.get(), &RunningTask::finished);
    if (task->_error)
        std::rethrow_exception(task->_error);
}

} // namespace zorv
