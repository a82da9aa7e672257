#pragma once
// The to-do tray: on the desktop a composer chip with the number of task items of the
// employee's open topics (its tap is the host's), reloaded on the employee's to-do changes; on
// the phone a tray tile with the number of open topics that opens the to-do sheet, polled every
// 30 s while it is open, and owns the sheet's data and actions.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace zorv::pilot {
class AgentClock;
class AgentTimer;
class CachedAgentProxy;
} // namespace zorv::pilot
namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

class ComposerActionChip;
class ComposerTrayChip;
class ComposerTrayLoads;
class ToolTrayButton;
class TodoBottomSheetContent;

// What one load of the tray reads.
struct TodoTrayData {
    QList<TodoTopicData> currentTopics;
    QList<TodoTopicData> pendingTopics;
    QList<TodoTopicData> completedTopics;
    QHash<QString, QList<TodoItemData>> taskItemsMap;
    QList<TodoTopicData> activeTopics() const { return currentTopics + pendingTopics; }
};

class TodoTriggerButton : public QWidget {
    Q_OBJECT
public:
    TodoTriggerButton(QString employeeId, std::function<void()> onTap, QWidget *parent = nullptr);
    ~TodoTriggerButton() override;
    void setEmployeeId(const QString &employeeId);
    void setOnTap(std::function<void()> onTap);
    ComposerActionChip *chip() const { return _chip; }
    const TodoTrayData &data() const { return _data; }
    // The task items stored for the open topics.
    int totalTaskItems() const;
    QCoro::Task<> loadData();
    int loadsRun() const;
    bool isLoading() const;

private:
    void subscribeEvents();
    QCoro::Task<> load();

    QString _employeeId;
    std::unique_ptr<ComposerTrayChip> _face;
    ComposerActionChip *_chip = nullptr;
    TodoTrayData _data;
    std::unique_ptr<ComposerTrayLoads> _loads;
    zorv::Subscription _events;
};

class TodoBottomSheetButton : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{30000};
    static inline std::function<void(QString route, QVariantMap extra)> routeOpener;
    // Asked before a topic is deleted (tests answer it); none: the desktop confirmation.
    static inline std::function<QCoro::Task<bool>(QWidget *context, QString title, QString message)> confirmer;

    TodoBottomSheetButton(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, QString employeeId, QWidget *parent = nullptr);
    ~TodoBottomSheetButton() override;
    void setInputs(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, const QString &employeeId);
    void setClock(std::shared_ptr<pilot::AgentClock> clock);
    const TodoTrayData &data() const { return _data; }
    ToolTrayButton *tile() const { return _tile; }
    TodoBottomSheetContent *sheet() const;
    bool isPolling() const { return bool(_poll); }
    int loadsRun() const;
    // Shows this data without asking the agent (previews).
    void showDataForPreview(TodoTrayData data);

    QCoro::Task<> loadData();
    void showBottomSheet();
    void closeBottomSheet();
    QCoro::Task<> handleToggleTaskStatus(TodoItemData item, QString status);
    QCoro::Task<> handleToggleTopicStatus(TodoTopicData topic, QString status);
    QCoro::Task<> handleDeleteTask(TodoItemData item);
    QCoro::Task<> handleDeleteTopic(TodoTopicData topic);
    QCoro::Task<> handleClearCompleted();
    void handleViewDetail(const TodoTopicData &topic);

Q_SIGNALS:
    void dataChanged();

private:
    QCoro::Task<> load();
    void changed();
    void startPolling();

    std::shared_ptr<pilot::CachedAgentProxy> _proxy;
    QString _employeeId;
    TodoTrayData _data;
    ToolTrayButton *_tile = nullptr;
    std::unique_ptr<ComposerTrayLoads> _loads;
    std::shared_ptr<pilot::AgentClock> _clock;
    std::unique_ptr<pilot::AgentTimer> _poll;
    QPointer<ui::PopupWindowWidget> _popup;
    QPointer<TodoBottomSheetContent> _sheet;
};

// Reads the three topic lists together, then each topic's items one after another (`withCompleted`:
// the completed topics' too); a topic whose items fail gets none.
QCoro::Task<TodoTrayData> loadTodoTray(std::shared_ptr<pilot::CachedAgentProxy> proxy, bool withCompleted,
                                       std::function<void(const QString &)> trace = {});

} // namespace zorv
