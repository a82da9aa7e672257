#pragma once
// The controllers of the task list ("/task"). TaskController holds the page state
// (view, status, tag and day filters, heat map, statistics) and carries out every
// action on a task row; TaskPageController is the paged task query behind the table
// and the cards. One TaskController is remembered for the process (for one space),
// so the page keeps its state between visits.
#include "features/sync/service/sync_refresh_coordinator.h"
#include "kit/table/page_table_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_records.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace zorv {

class GlobalTabController;
class TaskServiceImpl;

namespace ui {
class ScrollController;
}

enum class TaskViewType { table, card };
// "TaskViewType.table", "TaskViewType.card".
QString taskViewTypeText(TaskViewType type);

class TaskPageController : public ZorvPageTableController {
    Q_OBJECT
public:
    explicit TaskPageController(TaskServiceImpl &taskService, QObject *parent = nullptr);
    ~TaskPageController() override;

    TaskServiceImpl &taskService() const { return *_taskService; }
    int statusIndex = 0;
    QStringList filterTags;
    std::optional<QString> filterDate;

    // The view does not start a load of its own: the owning TaskController does.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void setIsLoading(bool value) override;
    // Waits until no load runs (one asked for during a load runs after it).
    QCoro::Task<> whenLoaded();
    QCoro::Task<> queryPage() override;
    QCoro::Task<QList<FilterItem>> queryPageFilter(QString key) override;

    // The global filters and the completion-state filter of the page's state (the columns'
    // own filters are added by the base).
    QList<ZorvPageFilter> globalFilters() const;
    QList<ZorvPageFilter> columnFilters() const;
    ZorvPageRequest buildRequest(const std::optional<QString> &key = std::nullopt) const;

    // "(done/total)" of a task's items by the tree's done rule; "-" without countable items.
    static QString calculateTaskProgress(const QList<ZorvTaskNode> &items);
    // The index of the first row with that uuid, -1 when none.
    int indexOfUuid(const QString &uuid) const;

Q_SIGNALS:
    void loadFinished();

private:
    QCoro::Task<> fetchAllTaskProgress(QList<Json> &rows);
    TaskServiceImpl *_taskService;
};

class TaskController : public SyncRefreshMixin<ui::MvcController> {
    Q_OBJECT
public:
    explicit TaskController(QObject *parent = nullptr);
    ~TaskController() override;

    // The remembered controller of the current space, or null (a controller of another
    // space is dropped).
    static TaskController *remembered();
    // A new controller, remembered from now on.
    static TaskController *makeRemembered();
    // Forgets the remembered controller (it is deleted later).
    static void clearCache();

    TaskViewType viewType = TaskViewType::table;
    TaskPageController *pageController;
    TaskServiceImpl &taskService() const { return *_taskService; }
    const QString &spaceId() const { return _spaceId; }
    // Status option: 0 all, 1 pending, 2 completed; made by the first view (index 1).
    GlobalTabController *statusTabController = nullptr;
    std::optional<QDate> selectDate;
    QMap<QDateTime, std::optional<int>> heatMapData;
    QStringList allTags;
    QStringList selectTags;
    std::optional<QString> weekCompleteText;
    std::optional<QString> todayProgressText;
    std::optional<QString> todayUseTimeText;
    ui::ScrollController *verticalScrollController;
    ui::ScrollController *horizontalScrollController;

    QString syncRefreshSpaceId() const override { return _spaceId; }
    void onInitState(QWidget *context, ui::MvcView *view) override;

    QCoro::Task<> refresh() override;
    QCoro::Task<> fetchTags();
    QCoro::Task<> fetchTask();
    QCoro::Task<> fetchHeartMap();
    QCoro::Task<> fetchStatistic();

    void toggleTag(const QString &name);
    bool isSelectTag(const QString &name) const { return selectTags.contains(name); }
    void updateSelectDate(const QDate &day);
    // Sets the status option (0, 1, 2) and reloads.
    void setStatusIndex(int index);
    int statusIndex() const;
    void clearSearch();
    // A keystroke in the search field: only the rows depend on the search text, so the tags,
    // heat map and statistics are not loaded again.
    QCoro::Task<> searchChanged();
    QCoro::Task<> syncAndRefresh();
    QCoro::Task<> deleteTask(ZorvPageRow row);
    QCoro::Task<> deleteSelectTasks();
    QCoro::Task<> copyTask(ZorvPageRow row);
    QCoro::Task<> updateTaskStaus(ZorvPageRow row, bool completed);
    QCoro::Task<> updateTaskUrgency(ZorvPageRow row, bool urgent);
    QCoro::Task<> updateTaskImportance(ZorvPageRow row, bool important);
    // Shows the level at once and stores it; no reload.
    QCoro::Task<> updateDifficulty(ZorvPageRow row, int level);

    // Puts a changed copy of the row at its place (every view sees it); answers the new row,
    // or null when the row is no longer on the page.
    ZorvPageRow replaceRow(const ZorvPageRow &row, Json changed);

private:
    QCoro::Task<> updateFlag(ZorvPageRow row, std::string key, bool value);
    void reselect(const QString &uuid);
    TaskServiceImpl *_taskService;
    QString _spaceId;
};

} // namespace zorv
