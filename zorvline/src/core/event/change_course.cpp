/*
 * Starts the hand-off and the announcement of rows as tasks nobody awaits, and counts them in one
 * process-wide atomic.
 */
#include "core/event/change_course.h"

#include "zorvline_shared/fire_and_forget.h"

#include <atomic>

namespace zorv {

namespace {

std::atomic<int> g_running{0};

// Counts the work from its start (tasks start at once) to its end, thrown or not.
QCoro::Task<> counted(QCoro::Task<> work) {
    struct Ended {
        ~Ended() { g_running.fetch_sub(1, std::memory_order_acq_rel); }
    } ended;
    co_await std::move(work);
}

void start(QCoro::Task<> work) {
    // Raised before the work starts: work that ends without waiting would otherwise take the count
    // from 0 to -1 first.
    g_running.fetch_add(1, std::memory_order_acq_rel);
    fireAndForget(counted(std::move(work)));
}

} // namespace

int ChangeCourse::running() { return g_running.load(std::memory_order_acquire); }

void ChangeCourse::written(ZorvkeepDataType dataType, QList<Json> rows, DataChangeType changeType) const {
    if (rows.isEmpty())
        return;
    // The rows are copied here and moved only into the announcement; in the reverse order the
    // hand-off would get a moved-from list.
    start(_handOn(dataType, rows, changeType));
    announce(dataType, std::move(rows), changeType);
}

void ChangeCourse::announce(ZorvkeepDataType dataType, QList<Json> rows, DataChangeType changeType) const {
    if (rows.isEmpty())
        return;
    start(_notifier.notifyChange(changeType, std::move(rows), dataType));
}

} // namespace zorv
