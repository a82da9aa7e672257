#pragma once
// The phone task detail ("/mobile/task/detail/:taskId"): a view on the task workspace's
// TaskDetailController. Header card (status, completion ring, name, description, difficulty,
// estimate, priority), summary card with tags, information card, the item tree with its
// counts and rows (dragged by a long press), the five newest activity records, and a bottom
// bar that adds a root item and completes or reopens the task.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class LazyRowColumn;
class MobileTouchScroll;
class TaskAppBar;
class TaskDetailController;
class TaskNodeListController;
class TaskNodeRow;
class TaskPageButton;
class TaskTreeNode;
struct TaskRowNames;

// Counts of a task's items: every item of the tree, collapsed ones included.
struct TaskItemStats {
    int total = 0;
    int done = 0;
    int fallbackPercent = 0;
    int percent() const;
    static TaskItemStats of(const TaskNodeListController &tree, const ZorvTask *task);
};

// What the detail shows of a task, worked out from the task alone.
struct MobileTaskDetailTexts {
    // "已完成", "紧急处理" or "进行中", with its icon.
    static QString statusLabel(const ZorvTask &task);
    static QString statusIcon(const ZorvTask &task);
    // "重要且紧急", "重要不紧急", "紧急不重要" or "普通".
    static QString priorityLabel(std::optional<bool> importance, std::optional<bool> urgency);
    // The trimmed description, or the fixed text for an empty one.
    static QString description(const ZorvTask &task);
    // Icon, title and description line of an activity record.
    static QString activityIcon(const ZorvTaskNodeRecord &record);
    static QString activityTitle(const ZorvTaskNodeRecord &record);
    static QString activityDescription(const ZorvTaskNodeRecord &record);
};

// The header card's four colours for a task's status.
struct TaskHeroTone {
    QColor background, border, foreground, pillBackground;
    static TaskHeroTone of(const ZorvTask &task);
};

class MobileTaskDetailPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileTaskDetailPage(TaskDetailController *controller, QWidget *parent = nullptr);
    ~MobileTaskDetailPage() override;
    TaskDetailController *detailController() const;

    // The task shown: the information pane's, else the detail's; null while there is none.
    const ZorvTask *shownTask() const;

    // ---- parts, for tests and captures
    TaskAppBar *appBar() const { return _appBar; }
    QScrollArea *scrollArea() const { return _scroll; }
    MobileTouchScroll *touchScroll() const { return _touch; }
    QWidget *headerCard() const { return _headerCard; }
    TaskPageButton *addRootButton() const { return _addRoot; }
    TaskPageButton *addItemButton() const { return _addItem; }
    TaskPageButton *completeButton() const { return _complete; }
    TaskPageButton *menuButton() const { return _menu; }
    TaskPageButton *shareButton() const { return _share; }
    // Shown in place of the task when it does not exist: "任务不存在" and the way back.
    QWidget *missingState() const { return _missing; }
    // The rows placed (those in and near view), in tree order, and the number of rows shown.
    QList<TaskNodeRow *> rows() const;
    int shownRowCount() const;
    TaskNodeRow *rowOf(const QString &uuid) const;
    // The texts shown, by part ("title", "subtitle", "treeCount", "treeHint", "ring", ...).
    QString shownText(const QString &part) const { return _texts.value(part); }
    QStringList shownTags() const { return _tags; }
    QStringList shownActivityTitles() const { return _activityTitles; }
    QStringList shownQuickValues() const { return _quickValues; }

    // ---- actions (the buttons and menu entries call these)
    QCoro::Task<> addRootItem();
    QCoro::Task<> toggleCompleted();
    QCoro::Task<> openTaskMenu();
    QCoro::Task<> openProgress();
    QCoro::Task<> openEdit();
    void copyTaskId();
    QCoro::Task<> pullToReload();

    // ---- the drag the rows share (window positions)
    void dragStarted(TaskNodeRow *row);
    void dragMoved(QPoint windowPosition);
    void dragDropped(QPoint windowPosition);
    void dragCancelled();
    std::shared_ptr<TaskTreeNode> draggedNode() const { return _dragged; }

    // How the edit page is shown (tests answer for it): true after a save.
    using EditOpener = std::function<QCoro::Task<bool>(QWidget *context, std::shared_ptr<ZorvTask> task)>;
    static EditOpener &editOpener();

protected:
    void build() override;

private:
    void makeFrame();
    void rebuildCards();
    void rebuildTreeHeader();
    void rebuildRows();
    void rebuildActivity();
    void rebuildBars();
    TaskNodeRow *rowAt(QPoint windowPosition) const;

    TaskAppBar *_appBar = nullptr;
    TaskPageButton *_share = nullptr, *_menu = nullptr, *_addRoot = nullptr, *_addItem = nullptr, *_complete = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_bottomBar = nullptr;
    QWidget *_missing = nullptr;
    MobileTouchScroll *_touch = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_cardsBox = nullptr, *_treeHeaderBox = nullptr, *_activityBox = nullptr;
    QWidget *_headerCard = nullptr;
    LazyRowColumn *_rowsColumn = nullptr;
    // The measured names of the rows, by item uuid.
    std::shared_ptr<TaskRowNames> _rowNames;
    QHash<QString, QString> _texts;
    QStringList _tags, _activityTitles, _quickValues;
    std::shared_ptr<TaskTreeNode> _dragged;
    QPointer<TaskNodeRow> _hovered;
    bool _made = false;
    bool _listening = false;
    bool _rebuildPending = false;
};

// Registers "/mobile/task/detail/:taskId".
void installMobileTaskDetailRoutes();

} // namespace zorv
