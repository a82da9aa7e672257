#pragma once
// The phone page of one to-do topic of an AI employee ("/mobile/ai/todo-detail"): progress,
// status, title, description and age of the topic over its task items, each expandable to its
// Markdown, given another status or deleted; items are added in a dialog, the topic's title
// and description edited in an edit mode, the topic deleted with its items. All data lives
// with the agent; the page changes its copy after each change the agent took.
#include "features/ai/service/entity/ai_work_items.h"
#include "features/ai/ui/shared/work_item_route_arguments.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace zorv {

struct RouteState;
namespace mobile_todo {
class TaskItemWidget;
}

class TodoDetailPageController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    TodoDetailPageController(QString employeeId, QString topicId, AgentProxyPtr agentProxy, QObject *parent = nullptr);

    QString employeeId;
    QString topicId;
    AgentProxyPtr agentProxy;
    std::optional<TodoTopicData> topic;
    QList<TodoItemData> items;
    bool isSaving = false;
    bool isEditing = false;
    // The texts of the title and description fields.
    QString titleText;
    QString descriptionText;
    QSet<QString> expandedTaskIds;

    int completedCount() const;
    double progress() const;
    bool hasChanges() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> _loadData();
    bool isExpanded(const QString &id) const { return expandedTaskIds.contains(id); }
    void toggleExpand(const QString &id);
    QCoro::Task<> toggleTaskStatus(TodoItemData item, QString status);
    QCoro::Task<> deleteTask(TodoItemData item);
    QCoro::Task<> addTask(QString title, QString content);
    QCoro::Task<> toggleTopicStatus(QString status);
    // A failed save reports "保存失败: " with the error and keeps the edit mode and the texts.
    QCoro::Task<> save();
    QCoro::Task<> deleteTopic();
    void enterEditMode();
    void cancelEdit();

private:
    // The agent works out a topic's status from its items: read again after an item changed.
    QCoro::Task<> rereadTopic();
    void takeTopicTexts();
};

// Answers true when the user confirms deleting the topic; tests replace it.
using TodoDeleteConfirm = std::function<QCoro::Task<bool>(QWidget *context, QString title)>;
TodoDeleteConfirm &todoDeleteConfirm();

class TodoDetailPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit TodoDetailPage(TodoDetailPageController *controller, QWidget *parent = nullptr);
    TodoDetailPageController *todoController() const;
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

    // "loading", "missing" or "topic".
    QString bodyState() const { return _state; }
    QList<mobile_todo::TaskItemWidget *> rows() const;
    mobile_todo::TaskItemWidget *row(const QString &itemId) const;
    // "2/4 已完成", "" without items.
    QString progressText() const { return _progressText; }
    QLineEdit *titleField() const;
    QPlainTextEdit *descriptionField() const;
    QWidget *addButton() const;

    QCoro::Task<> openAddTaskDialog();
    QCoro::Task<> openTopicStatusMenu();
    QCoro::Task<> pickItemStatus(TodoItemData item);
    QCoro::Task<> confirmDeleteTopic();

private:
    QWidget *content();
    QWidget *topicBody(TodoDetailPageController *c);
    QString _state;
    QString _progressText;
    QHash<QString, QPointer<mobile_todo::TaskItemWidget>> _rows; // kept across rebuilds
    QPointer<QLineEdit> _titleField;
    QPointer<QPlainTextEdit> _descriptionField;
    QPointer<QWidget> _fab;
};

} // namespace zorv
