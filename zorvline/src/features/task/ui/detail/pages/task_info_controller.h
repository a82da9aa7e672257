#pragma once
// The task information pane of the task detail: the task (shared with the detail's
// controller, so edits made here show there), its recorded time in total and today,
// its chips (difficulty, importance and urgency, tags) and its completion.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_records.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class TaskRecordsServiceImpl;
class TaskServiceImpl;

class TaskInfoController : public ui::MvcContextController {
    Q_OBJECT
public:
    // The space current at construction is the one read and written.
    explicit TaskInfoController(QObject *parent = nullptr);
    TaskInfoController(QString spaceId, QObject *parent);

    std::shared_ptr<ZorvTask> task;
    std::optional<std::int64_t> todayActualTime;

    TaskServiceImpl &taskService() const;
    TaskRecordsServiceImpl &recordsService() const;

    // Shows the task, then reloads its recorded times (not awaited).
    void setTask(std::shared_ptr<ZorvTask> task);
    // The task's total into its own actualTime, and today's time; the newest call wins.
    QCoro::Task<> refreshTaskActualTimer();
    // Completes or reopens the task: inside a task detail through its setTaskCompleted
    // (which asks about a running countdown first), else stored here.
    QCoro::Task<> toggleCompleted();

    bool isCompleted() const { return task && task->isCompleted; }
    QString name() const;
    QString description() const; // "暂无任务描述" when empty
    QString createSimpleDate() const;
    QString completedSimpleDate() const;

    // The difficulty chip: the level shown (1 when missing) and its colour.
    int shownDifficulty() const;
    QColor difficultyColor() const;
    struct Quadrant {
        QString text;
        QColor color;
    };
    // A missing flag counts as false.
    static Quadrant quadrant(std::optional<bool> importance, std::optional<bool> urgency);
    Quadrant quadrant() const;
    // The tags text split at ",", each part trimmed, empty parts dropped.
    static QStringList splitTags(const std::optional<QString> &tags);
    // #EF5350, #FB8C00, #D81B60, #1E88E5, #43A047.
    static const QList<QColor> &difficultColors();
    // Marks the task completed (dated now) or open (date cleared) and stores only that over
    // the stored task (a name changed elsewhere stays); the object then holds the task as
    // stored. False when the task is deleted, here or on another device: nothing is written
    // and both fields are put back, as they are when the store fails (the error goes on).
    static QCoro::Task<bool> storeCompletion(TaskServiceImpl &service, std::shared_ptr<ZorvTask> task, bool completed);
    // What the user is told when a change of a task deleted elsewhere was not written.
    static QString deletedNotice();

private:
    QString _spaceId;
    std::uint64_t _timeLoads = 0;
};

} // namespace zorv
