#pragma once
// The right-hand detail panel of the conversations tab: the open tabs (spec
// and to-do lists, single specs and to-do topics), the shown one and the open
// flag, bound to the selected conversation's employee and agent proxy.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
struct AgentEvent;
}

namespace zorv {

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

    void subscribeAgentEvents();
    void unsubscribeAgentEvents();
    bool isSubscribed() const { return _agentSub.isActive(); }
    // The events that passed the employee filter (for tests).
    int acceptedEvents() const { return _acceptedEvents; }

    void onDispose() override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

private:
    void handleAgentEvent(const pilot::AgentEvent &event);
    QList<DetailTab> _tabs;
    int _activeIndex = -1;
    int _acceptedEvents = 0;
    zorv::Subscription _agentSub;
};

} // namespace zorv
