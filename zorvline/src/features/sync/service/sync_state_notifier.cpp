/*
 * Builds the events about a space's sync tasks and hands them to the listeners registered for that
 * space. The helpers for a changed task, completion, failure and cancellation fill an event and
 * pass it to notify, which starts the listeners first and awaits them afterwards. The listener
 * list is the state they share, and getInstance keeps one notifier for each space id.
 */
#include "features/sync/service/sync_state_notifier.h"

#include "core/utils/argument_error.h"
#include "zorvline_shared/instance_map.h"

#include <array>
#include <vector>

namespace zorv::sync {

QString syncEventTypeName(SyncEventType type) {
    // Indexed by the enum's value, so the names must keep the order of SyncEventType: taskChanged
    // is 5 and reads the sixth entry. at() throws for a value past the table.
    static constexpr std::array<const char *, 6> names = {"started",   "progress",  "completed",
                                                          "failed",    "cancelled", "taskChanged"};
    return QString::fromLatin1(names.at(std::size_t(type)));
}

Json SyncStateEvent::toJson() const {
    Json j;
    j["type"] = syncEventTypeName(type);
    // Absent optionals are written as null, so the set of keys is the same for every event.
    j["task"] = task ? task->toJson() : Json(nullptr);
    j["totalTasks"] = totalTasks;
    j["completedTasks"] = completedTasks;
    j["failedTasks"] = failedTasks;
    j["currentType"] = currentType ? Json(syncTaskTypeName(*currentType)) : Json(nullptr);
    j["timestamp"] = localIsoText(timestamp);
    j["extra"] = extra ? *extra : Json(nullptr);
    return j;
}

QString SyncStateEvent::toString() const {
    return QStringLiteral("SyncStateEvent(type: SyncEventType.") + syncEventTypeName(type) +
        QStringLiteral(", progress: ") + QString::number(completedTasks) + QLatin1Char('/') +
        QString::number(totalTasks) + QStringLiteral(", failed: ") + QString::number(failedTasks) + QLatin1Char(')');
}

SyncStateNotifier &SyncStateNotifier::getInstance(const QString &spaceId) {
    if (spaceId.isEmpty())
        throw ArgumentError(QStringLiteral("spaceId不能为空"));
    static InstanceMap<SyncStateNotifier> instances;
    return instances.get(spaceId, [] { return new SyncStateNotifier(); });
}

// A second listener of an owner already in the list is dropped, not swapped in; to replace one,
// call removeListener first.
void SyncStateNotifier::addListener(const void *owner, Listener listener) {
    for (const auto &entry : _listeners)
        if (entry.first == owner)
            return;
    _listeners.append({owner, std::move(listener)});
}

void SyncStateNotifier::removeListener(const void *owner) {
    _listeners.removeIf([owner](const auto &entry) { return entry.first == owner; });
}

QCoro::Task<> SyncStateNotifier::notify(SyncStateEvent event) {
    // The copy also keeps each callable alive while its coroutine is suspended, and lets a
    // listener add or remove entries without disturbing the loop.
    const auto listeners = _listeners; // the ones listening now get this event
    std::vector<QCoro::Task<>> running;
    running.reserve(std::size_t(listeners.size()));
    for (const auto &entry : listeners) {
        try {
            running.push_back(entry.second(event));
        } catch (...) {
            // a listener that fails at once is ignored like one that fails later
        }
    }
    // Awaited only after the loop above has called every listener, so a slow one does not hold
    // back the next. The event stays in this coroutine's frame until the last task ends, which
    // keeps the reference the listeners got valid.
    for (QCoro::Task<> &task : running) {
        try {
            co_await std::move(task);
        } catch (...) {
        }
    }
}

QCoro::Task<> SyncStateNotifier::notifyTaskChanged(SyncTask task) {
    SyncStateEvent event{SyncEventType::taskChanged};
    // Read before the task is moved into the event.
    event.currentType = task.type;
    event.task = std::move(task);
    co_await notify(std::move(event));
}

QCoro::Task<> SyncStateNotifier::notifyCompleted(int completedTasks, int totalTasks, int failedTasks) {
    SyncStateEvent event{SyncEventType::completed};
    event.completedTasks = completedTasks;
    event.totalTasks = totalTasks;
    event.failedTasks = failedTasks;
    co_await notify(std::move(event));
}

QCoro::Task<> SyncStateNotifier::notifyFailed(int completedTasks, std::optional<QString> errorMessage, int failedTasks,
                                              std::optional<SyncTask> task, int totalTasks) {
    SyncStateEvent event{SyncEventType::failed};
    event.completedTasks = completedTasks;
    event.failedTasks = failedTasks;
    event.totalTasks = totalTasks;
    if (task)
        event.currentType = task->type;
    event.task = std::move(task);
    // Without a message extra stays unset, and toJson writes null for it.
    if (errorMessage) {
        Json extra;
        extra["errorMessage"] = *errorMessage;
        event.extra = std::move(extra);
    }
    co_await notify(std::move(event));
}

QCoro::Task<> SyncStateNotifier::notifyCancelled(int totalTasks, int completedTasks, int failedTasks,
                                                 std::optional<SyncTask> task) {
    SyncStateEvent event{SyncEventType::cancelled};
    event.totalTasks = totalTasks;
    event.completedTasks = completedTasks;
    event.failedTasks = failedTasks;
    if (task)
        event.currentType = task->type;
    event.task = std::move(task);
    co_await notify(std::move(event));
}

} // namespace zorv::sync
