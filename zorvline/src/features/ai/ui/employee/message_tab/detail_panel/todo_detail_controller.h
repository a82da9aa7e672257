#pragma once
// One to-do topic in its own detail tab: the topic and its tasks as the tab holds them,
// refreshed from the agent on its to-do changes (one refresh at a time); the status changes
// and deletions go to the detail panel.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <optional>

namespace zorv::pilot {
struct AgentEvent;
}

namespace zorv {

class TodoDetailController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit TodoDetailController(QObject *parent = nullptr);
    ~TodoDetailController() override;

    std::optional<TodoTopicData> topic;
    QList<TodoItemData> tasks;
    std::function<void(const TodoItemData &)> onToggleTaskStatus;
    std::function<void(const TodoItemData &)> onDeleteTask;
    std::function<void()> onDeleteTopic;
    QSet<QString> expandedTaskIds;
    std::optional<QString> employeeId;
    int completedReloads() const { return _completedReloads; }

    void updateTodo(std::optional<TodoTopicData> topic, QList<TodoItemData> tasks, std::optional<QString> employeeId);
    double progress() const;
    int completedCount() const;
    void toggleTaskStatus(const TodoItemData &item);
    void deleteTask(const TodoItemData &item);
    void deleteTopic();
    void toggleTaskExpand(const QString &taskId);
    // "刚刚创建", "n分钟前", "n小时前", "n天前", else "3/7".
    static QString relativeCreateTime(const QDateTime &time, const QDateTime &now);
    QCoro::Task<> _loadData();

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

private:
    void subscribeEvents();
    void handleAgentEvent(const pilot::AgentEvent &event);
    zorv::Subscription _events;
    int _completedReloads = 0;
};

} // namespace zorv
