#pragma once
// The to-do topics of the selected employee in the detail panel, each with its task items:
// loaded through the employee's agent proxy (current, pending, then completed topics, then
// each topic's items), reloaded on the agent's to-do changes; the newest load started decides
// what shows. A task's status, a task or a topic changed here shows at once while the agent
// call goes on.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
struct AgentEvent;
} // namespace zorv::pilot

namespace zorv {

struct TodoListData {
    QList<TodoTopicData> topics;
    QHash<QString, QList<TodoItemData>> itemsByTopic;
    QList<TodoItemData> itemsOf(const QString &topicId) const { return itemsByTopic.value(topicId); }
};

struct TodoDetailData {
    TodoTopicData topic;
    QList<TodoItemData> tasks;
};

// The agent calls of the to-do views: started without waiting, a failure logged with `what`.
void startTodoAgentCall(std::shared_ptr<pilot::CachedAgentProxy> proxy, const QString &what,
                        std::function<QCoro::Task<>(pilot::CachedAgentProxy &)> call);

class TodoListController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit TodoListController(QObject *parent = nullptr);
    ~TodoListController() override;

    std::optional<TodoListData> data;
    std::shared_ptr<pilot::CachedAgentProxy> agentProxy;
    std::optional<QString> employeeId;
    QSet<QString> expandedTopicIds;
    // Loads started and finished so far (for tests).
    int startedLoads() const { return _generation; }
    int completedLoads() const { return _completedLoads; }

    QCoro::Task<> loadData();
    bool isTopicExpanded(const QString &topicId) const { return expandedTopicIds.contains(topicId); }
    void toggleTopicExpand(const QString &topicId);
    void toggleTaskStatus(const TodoItemData &item);
    void deleteTaskItem(const TodoItemData &item);
    void deleteTopic(const TodoTopicData &topic);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

private:
    void subscribeAgentEvents();
    zorv::Subscription _events;
    int _generation = 0;
    int _completedLoads = 0;
};

} // namespace zorv
