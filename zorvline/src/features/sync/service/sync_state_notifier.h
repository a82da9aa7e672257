#pragma once
// What happens to a space's sync tasks, told to the sync list, the status bar
// and the views' refresh: a task changed, completed, failed or was cancelled.
#include "features/sync/service/entity/sync_task.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zorv::sync {

// `started` and `progress` are never raised; listeners may still test for them.
enum class SyncEventType { started, progress, completed, failed, cancelled, taskChanged };
QString syncEventTypeName(SyncEventType type);

struct SyncStateEvent {
    SyncEventType type;
    std::optional<SyncTask> task;
    int totalTasks = 0;
    int completedTasks = 0;
    int failedTasks = 0;
    std::optional<SyncTaskType> currentType;
    QDateTime timestamp = QDateTime::currentDateTime();
    std::optional<Json> extra;

    Json toJson() const;
    QString toString() const;
};

class SyncStateNotifier {
public:
    using Listener = std::function<QCoro::Task<>(const SyncStateEvent &)>;

    // One per space for the life of the process; an empty id fails with "spaceId不能为空".
    static SyncStateNotifier &getInstance(const QString &spaceId);

    // A listener is known by its owner: the same owner is in the list once.
    void addListener(const void *owner, Listener listener);
    void removeListener(const void *owner);
    int listenerCount() const { return int(_listeners.size()); }

    // Every listener gets the event, side by side; completes when all have
    // finished. A failing listener is ignored.
    QCoro::Task<> notify(SyncStateEvent event);
    QCoro::Task<> notifyTaskChanged(SyncTask task);
    QCoro::Task<> notifyCompleted(int completedTasks, int totalTasks, int failedTasks = 0);
    QCoro::Task<> notifyFailed(int completedTasks, std::optional<QString> errorMessage, int failedTasks,
                               std::optional<SyncTask> task, int totalTasks);
    QCoro::Task<> notifyCancelled(int totalTasks = 0, int completedTasks = 0, int failedTasks = 0,
                                  std::optional<SyncTask> task = std::nullopt);

private:
    SyncStateNotifier() = default;
    QList<std::pair<const void *, Listener>> _listeners;
};

} // namespace zorv::sync
