#pragma once
// The right-hand detail panel of the conversations tab: the open tabs (spec
// and to-do lists, single specs and to-do topics), the shown one and the open
// flag, bound to the selected conversation's employee and agent proxy.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
struct AgentEvent;
}

namespace zorv {

class SpecDetailController;
class SpecListController;
class TodoDetailController;
class TodoListController;
struct SpecItemData;
struct TodoItemData;

enum class DetailTabType { specDetail, todoDetail, fileContent, markdownContent, specList, todoList };

// "DetailTabType." and the value's name.
QString detailTabTypeName(DetailTabType type);

// One open tab. Built only by the factories; two tabs with one id are the same tab.
struct DetailTab {
    QString id;
    QString title;
    DetailTabType type = DetailTabType::specList;
    QString icon;
    // The content record as the agent gave it: a spec map, a list of spec maps, or
    // {"topic": map, "tasks": [maps]}; an empty list tab holds {"topics": [], "items": {}}.
    Json data;

    static DetailTab fromTodoList();
    static DetailTab fromSpecList(Json specs);
    static DetailTab fromTodoTopicWithTasks(const Json &topic, Json tasks);
    static DetailTab fromSpec(Json spec);
};

class DetailPanelController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit DetailPanelController(QObject *parent = nullptr);
    ~DetailPanelController() override;

    const QList<DetailTab> &tabs() const { return _tabs; }
    int activeIndex() const { return _activeIndex; }
    const DetailTab *activeTab() const;
    bool isPanelOpen = false;
    std::shared_ptr<pilot::CachedAgentProxy> agentProxy;
    std::optional<QString> employeeId;

    void openTab(DetailTab tab);
    void switchTab(int index);
    void closeTab(int index);
    void updateTabData(int index, Json data);
    void clearAllControllers();

    // The content controller of the active tab, made on first use and kept until its tab
    // closes; null when the active tab is of another kind.
    SpecListController *activeSpecListController();
    SpecDetailController *activeSpecDetailController();
    TodoListController *activeTodoListController();
    TodoDetailController *activeTodoDetailController();
    int cachedControllers() const;

    // The detail tabs' changes, shown at once while the agent call goes on.
    void handleToggleTaskStatus(const TodoItemData &item, const std::optional<Json> &data);
    void deleteTask(const TodoItemData &item, const Json &data);
    void deleteTopic(const QString &topicId);
    void toggleSpecStatus(const SpecItemData &spec);
    void deleteSpec(const SpecItemData &spec);

    void subscribeAgentEvents();
    void unsubscribeAgentEvents();
    bool isSubscribed() const { return _agentSub.isActive(); }
    // The events that passed the employee filter (for tests).
    int acceptedEvents() const { return _acceptedEvents; }

    void onDispose() override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

private:
    void handleAgentEvent(const pilot::AgentEvent &event);
    void dropControllers(const QString &tabId);
    void storeTodoTasks(const QString &tabId, const Json &data, QList<TodoItemData> tasks);
    QList<DetailTab> _tabs;
    QHash<QString, QPointer<SpecListController>> _specLists;
    QHash<QString, QPointer<SpecDetailController>> _specDetails;
    QHash<QString, QPointer<TodoListController>> _todoLists;
    QHash<QString, QPointer<TodoDetailController>> _todoDetails;
    int _activeIndex = -1;
    int _acceptedEvents = 0;
    zorv::Subscription _agentSub;
};

} // namespace zorv
