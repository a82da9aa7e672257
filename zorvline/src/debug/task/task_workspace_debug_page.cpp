/*
 * Shows the task pages in a scene named by the route, with data seeded into the current space.
 * Construction starts a coroutine that seeds the tasks, builds either the detail page or the task
 * list, waits until it has loaded and then opens the scene's popup or dialog. Seeding happens once
 * per space, and its task ids are kept in the configuration for later calls. The page can be
 * deleted at any suspension, so the coroutine checks its guarded pointers before going on.
 * Destroying the page closes the popups in its window and restores the brightness.
 */
#include "debug/task/task_workspace_debug_page.h"
#include "moc_task_workspace_debug_page.cpp"

#include "core/config/config_service.h"
#include "core/config/memory_config_service.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/theme_service.h"
#include "features/task/ui/detail/task_detail_controller.h"
#include "features/task/desktop/detail/task_detail_page.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/task_controller.h"
#include "features/task/desktop/task_page.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "debug/task_item_pages_debug_page.h"
#include "kit/layout/global_tab_view.h"
#include "kit/table/page_table.h"
#include "kit/table/table.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace zorv {

namespace {

// The space id is appended to this prefix, so each space remembers its own seeding.
const QString kTaskWorkspaceSeededKey = QStringLiteral("debug.taskWorkspace.fixture");

// One pattern for a task. The texts are UTF-8 literals, the tags are separated by commas, and
// items is the number of task nodes to create.
struct TaskWorkspaceDebugTask {
    const char *name;
    const char *tags;
    int items;
};

// Names, tags and item counts; flags, estimates and completion follow the index.
const std::vector<TaskWorkspaceDebugTask> &taskWorkspaceDebugTasks() {
    // Among ordinary entries are a name of blanks, empty tags between commas, a very long name and
    // tasks without items. The position matters: the edit scene picks its task by index.
    static const std::vector<TaskWorkspaceDebugTask> tasks = {
        {"季度复盘报告", "工作,复盘", 7},
        {"整理读书笔记《人类简史》", "学习,阅读", 3},
        {"修复同步冲突 🐞", "工作,Zorvline", 5},
        {"  ", "", 0},
        {"准备周会议程", "工作", 2},
        {"健身计划：每周三次", "个人,健康", 4},
        {"设计评审：任务详情页", "设计,,  ,评审", 6},
        {"申请年假", "个人", 0},
        {"写单元测试（边界情况）", "工作,测试", 5},
        {"更新依赖到 Debian 12", "工作,运维", 2},
        {"日语 N2 词汇第 12 课", "学习,日语", 3},
        {"给妈妈买生日礼物 🎁", "个人,家庭", 1},
        {"整理照片备份", "个人", 2},
        {"迁移旧笔记到新空间", "Zorvline", 4},
        {"性能基准：一万个任务的首屏", "工作,性能", 6},
        {"一个名字很长很长的任务，用来检查表格和卡片在窄窗口里是否会正确地截断显示", "测试", 1},
        {"客户回访", "工作,客户", 3},
        {"报销单据", "工作,财务", 0},
        {"Release notes 发布说明", "Zorvline,写作", 2},
        {"学习 Rust 所有权", "学习", 5},
        {"整理书架", "个人", 0},
        {"准备技术分享：CRDT 入门", "工作,分享", 4},
        {"检查 WebDAV 同步", "Zorvline,运维", 3},
    };
    return tasks;
}

} // namespace

void TaskWorkspaceDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    // The scene still carries its optional "-dark" suffix here. The constructor takes it apart.
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new TaskWorkspaceDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

// Creates the fixture tasks, or returns the ids stored by an earlier call. Either way the ids come
// in creation order, so an index into the list means the same task each time.
QCoro::Task<QStringList> TaskWorkspaceDebugPage::seedCurrentSpace() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    TaskRecordsServiceImpl &records = TaskRecordsServiceImpl::getInstance(spaceId);
    const QString key = kTaskWorkspaceSeededKey + u'.' + spaceId;
    const QString stored = configService().readConfig<QString>(key, QString()).value_or(QString());
    // The ids were joined with commas, which a uuid does not contain, so the split gives back the
    // same list.
    if (!stored.isEmpty())
        co_return stored.split(u',');
    const auto &names = taskWorkspaceDebugTasks();
    // In milliseconds: 10 minutes, 90 minutes, 3 hours, 48 hours, none, 30 minutes. -1 leaves the
    // estimate unset.
    static const std::int64_t estimates[] = {600'000, 5'400'000, 10'800'000, 172'800'000, -1, 1'800'000};
    const Moment now = Moment::now();
    QStringList uuids;
    for (int i = 0; i < kFixtureTasks; ++i) {
        const TaskWorkspaceDebugTask &base = names[std::size_t(i) % names.size()];
        ZorvTask t;
        const QString name = QString::fromUtf8(base.name);
        // After the 23 patterns are used up they repeat with a round number: index 23 gives 23 /
        // 23 + 1, the first name again as round 2.
        t.name = i < int(names.size()) ? name : name + QStringLiteral(" · 第 %1 轮").arg(i / int(names.size()) + 1);
        if (*base.tags)
            t.tags = QString::fromUtf8(base.tags);
        // Left unset for some tasks, so true, false and unset all occur. The differing divisors
        // here and below mix the cases: index 6 is important, not urgent, of difficulty 2 and
        // estimated at 10 minutes.
        if (i % 3 != 2)
            t.importance = i % 3 == 0;
        if (i % 4 != 1)
            t.urgency = i % 4 == 0;
        if (i % 6 != 5)
            t.difficulty = i % 5 + 1;
        if (estimates[i % 6] >= 0)
            t.estimatedTime = estimates[i % 6];
        if (i % 5 == 2)
            t.description = QStringLiteral("和团队对齐范围、时间和风险；记录在共享文档里。");
        // Spread over the last weeks, so the heat map shows several days.
        t.createTime = now.addDays(-(i * 3 % 40)).addSeconds(-i * 97);
        // For these indexes i % 9 is 1, 4 or 7, so the tasks were finished that many days ago,
        // plus 61 seconds per index.
        if (i % 3 == 1) {
            t.isCompleted = true;
            t.completeDate = now.addDays(-(i % 9)).addSeconds(-i * 61);
        }
        // The nodes and the record below need the uuid of the stored task, so they are made after
        // it.
        const ZorvTask task = co_await tasks.createTask(t);
        uuids << task.uuid;
        QList<QString> itemIds;
        // Items are created one after another, since a child needs the stored uuid of the first
        // item. With seven items, k = 3 and k = 6 go under it and five stay at the top.
        for (int k = 0; k < base.items; ++k) {
            ZorvTaskNode n;
            n.taskId = task.uuid;
            n.name = QStringLiteral("步骤 %1：%2").arg(k + 1).arg(k % 2 ? QStringLiteral("核对") : QStringLiteral("整理"));
            // Every third item under the first one.
            if (k > 0 && k % 3 == 0 && !itemIds.isEmpty())
                n.puuid = itemIds.first();
            n.orderIndex = k;
            // Shifted by the task index, so tasks differ in which items are done. Task 0 has items
            // 0, 3 and 6 of its seven completed.
            n.isCompleted = (k + i) % 3 == 0;
            const ZorvTaskNode stored = co_await tasks.createTaskNode(n);
            itemIds << stored.uuid;
        }
        if (i % 4 == 0) {
            ZorvTaskNodeRecord spent;
            spent.taskId = task.uuid;
            spent.eventType = QString::fromUtf16(TaskNodeEventType::progress);
            spent.eventData = QStringLiteral("推进了一部分");
            spent.eventTime = now.addSeconds(-i * 300);
            // 25 minutes plus one per index: task 4 has 29 minutes spent, recorded 20 minutes ago.
            spent.actualTime = 1'500'000 + i * 60'000;
            co_await records.createTaskNodeRecord(spent);
        }
    }
    // Written after all tasks are stored. A run that throws earlier leaves no key, so a partial
    // list is not taken for a complete one.
    configService().writeConfig(key, uuids.join(u','));
    co_return uuids;
}

// The layout has to be in place before build() starts, because build() adds its page to it.
TaskWorkspaceDebugPage::TaskWorkspaceDebugPage(const QString &scene, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TaskWorkspaceDebugPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (scene.endsWith(QStringLiteral("-dark"))) {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(QStringLiteral("dark"));
    }
    // Keeps the part before the first dash: "tree-dark" builds the scene "tree".
    fireAndForget(build(scene.section(u'-', 0, 0)));
}

TaskWorkspaceDebugPage::~TaskWorkspaceDebugPage() {
    // The popups and dialogs this page opened go with it.
    if (_window)
        for (ui::PopupWindowWidget *popup : _window->findChildren<ui::PopupWindowWidget *>())
            if (popup->isOpen())
                popup->close();
    // Explicit, so the brightness comes back after the popups have closed.
    _brightness.reset();
}

void TaskWorkspaceDebugPage::showEvent(QShowEvent *event) {
    // Shown means placed in its window, where the popups it opens go; at its construction
    // the router had not placed it yet.
    _window = window();
    QWidget::showEvent(event);
}

// Builds the scene in stages: seed, create the page, wait for its data, open what the scene asks
// for. A scene name that is not handled shows the plain task list.
QCoro::Task<> TaskWorkspaceDebugPage::build(QString scene) {
    // A local of the coroutine, so the hold lasts through all the waits and is let go on each way
    // out, early returns included.
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    QPointer<TaskWorkspaceDebugPage> self(this);
    const QStringList uuids = co_await seedCurrentSpace();
    if (!self)
        co_return;

    // These two scenes show a task of another fixture, made for the detail page. The tasks seeded
    // above remain in the space.
    if (scene == u"detail" || scene == u"stop") {
        const TaskItemPagesDebugPage::Fixture fixture = co_await TaskItemPagesDebugPage::seedCurrentSpace();
        if (!self)
            co_return;
        auto *controller = new TaskDetailController(fixture.taskId, fixture.itemId);
        // The countdown of these scenes runs in a store of its own.
        _timerStore = std::make_unique<MemoryConfigService>();
        // Set before the page is built on the controller, so the page does not start out on
        // another store.
        controller->setTimerConfig(_timerStore.get());
        if (scene == u"stop") {
            // This controller is gone at the end of the block. What carries the countdown on is
            // what startTimer() leaves in _timerStore.
            ZorvTaskTimerController running(fixture.taskId, *_timerStore);
            running.startTimer();
        }
        auto *page = new TaskDetailPage(controller);
        controller->setParent(page);
        layout()->addWidget(page);
        QPointer<TaskDetailController> c(controller);
        const QString itemId = fixture.itemId;
        // Done when the task is loaded, the wanted item is selected and the controller has cleared
        // its initial item. Testing the task alone would let the next step run while that
        // selection is still pending.
        std::function<bool()> opened = [c, itemId] {
            if (!c || !c->task)
                return false;
            TaskNodeListController *tree = c->taskNodeListController();
            return tree->selectedNode && tree->selectedNode->uuid() == itemId && !c->initialTaskItemId;
        };
        co_await screenshotWaitUntil(this, opened);
        if (!self || !c)
            co_return;
        // Not awaited: the completion goes on while build() moves to its closing wait. The
        // countdown was started above, so the task is completed with a timer running.
        if (scene == u"stop") {
            fireAndForget(c->setTaskCompleted(true));
        } else {
            // The progress log: the task's activity newest first.
            c->animateItemTabTo(TaskDetailController::kTabCount - 1);
        }
    } else {
        auto *controller = new TaskController;
        // Every status, and the statistics' and heat map's loads before the capture.
        controller->statusTabController = new GlobalTabController(3, 0, controller);
        // Chosen before TaskPage is created, so the page is built with the cards from the start.
        if (scene == u"cards")
            controller->viewType = TaskViewType::card;
        auto *page = new TaskPage(controller);
        controller->setParent(page);
        layout()->addWidget(page);
        fireAndForget(controller->refresh());
        QPointer<TaskController> c(controller);
        // Rows must be there as well, because a list that has not begun to load is not loading
        // either. The seeding makes sure there are rows to wait for.
        std::function<bool()> loaded = [c] {
            return c && c->weekCompleteText && !c->pageController->isLoading() && !c->pageController->rows().isEmpty();
        };
        co_await screenshotWaitUntil(this, loaded);
        if (!self || !c)
            co_return;
        QPointer<TaskPage> shown(page);
        // Finds a cell by row and column key. Null means that the page is gone, the row has no
        // view yet or no column has this key, so it serves both as the test to wait on and as the
        // lookup.
        const std::function<QWidget *(int, const QString &)> cellOf = [shown](int row, const QString &key) -> QWidget * {
            if (!shown)
                return nullptr;
            ZorvTable *table = shown->table()->table();
            const auto &columns = table->columns();
            ZorvTableRowView *view = table->rowView(row);
            for (int i = 0; view && i < columns.size(); ++i)
                if (columns[i].key == key)
                    return view->cells().value(i);
            return nullptr;
        };
        if (scene == u"difficulty") {
            std::function<bool()> shownCell = [cellOf] { return cellOf(1, QStringLiteral("difficulty")) != nullptr; };
            co_await screenshotWaitUntil(this, shownCell);
            // Looked up again after the wait, since a load may have rebuilt the rows. A null
            // result also covers a deleted page, so page is not touched then.
            if (QWidget *cell = cellOf(1, QStringLiteral("difficulty")))
                fireAndForget(page->showDifficultyPopup(cell, 1));
        } else if (scene == u"tree") {
            std::function<bool()> shownCell = [cellOf] { return cellOf(0, QStringLiteral("progress")) != nullptr; };
            co_await screenshotWaitUntil(this, shownCell);
            // The popup gets the cell to open at and the task of the same row, both for row 0 of
            // the current order.
            if (QWidget *cell = cellOf(0, QStringLiteral("progress")))
                fireAndForget(page->showTaskNodeListPopup(cell, c->pageController->rows().value(0)));
        } else if (scene == u"create") {
            fireAndForget(showTaskCreateDialog(page));
        } else if (scene == u"edit") {
            // The seventh seeded task, a design review with six items and blank entries among its
            // tags. value() gives an empty id if the list is shorter, and the dialog opens only if
            // a task was found.
            std::optional<ZorvTask> task = co_await c->taskService().queryTask(uuids.value(6));
            if (self && task)
                fireAndForget(showTaskEditDialog(page, std::make_shared<ZorvTask>(*task)));
        }
    }
    // The scene may have ended during its last wait, and the wait below uses this.
    if (!self)
        co_return;
    // The popup or dialog laid out and painted.
    co_await screenshotWait(this, std::chrono::milliseconds(600));
}

} // namespace zorv
