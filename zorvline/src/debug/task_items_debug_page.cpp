/*
 * Shows the task tree over a made-up task, either beside the item pages or in a popup panel. A
 * view takes a capture hold and awaits ensureTaskItemsFixture(), which seeds a transient space
 * that the views of the process share. fill() then builds the list, refreshes it, selects the
 * deepest item and drops the hold. In the tree scene the right side comes from the itemPages()
 * hook, and TaskItemsDebugDetail passes the item opened in the tree on to it.
 */
#include "debug/task_items_debug_page.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/task_detail_host.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "debug/debug_fixture_space.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

namespace zorv {

namespace {

struct TaskItemsDebugFixture {
    // Held for the whole seeding, so a second view opened meanwhile waits and then finds the
    // finished fixture.
    AsyncMutex making;
    QTemporaryDir *folder = nullptr;
    QString spaceId;
    std::optional<ZorvTask> task;
};

TaskItemsDebugFixture &taskItemsDebugFixture() {
    static TaskItemsDebugFixture fixture;
    return fixture;
}

// The fixture's items: name, parent (index into this list, -1 for a root), completed.
struct TaskItemsDebugItem {
    const char *name;
    int parent;
    bool done;
};

// A parent has to stand before its children, because the seeding looks up its uuid among the items
// already stored. The longest path is 4, 6, 7, 8, 9, 10; fill() finds its last item by name, so
// that name has to be changed in both places.
const std::vector<TaskItemsDebugItem> &taskItemsDebugItems() {
    static const std::vector<TaskItemsDebugItem> items = {
        {"需求梳理", -1, true},            // 0
        {"访谈三位核心用户", 0, false},     // 1
        {"整理问题清单 📋", 0, true},        // 2
        {"竞品对比", 0, false},             // 3
        {"架构设计", -1, false},            // 4
        {"数据模型", 4, true},              // 5
        {"同步协议草案", 4, false},         // 6
        {"冲突合并规则", 6, false},         // 7
        {"行级合并", 7, false},             // 8
        {"字段级时间戳", 8, false},         // 9
        {"边界情况：时钟回拨", 9, false},    // 10
        {"接口评审", 4, false},             // 11
        {"开发", -1, false},                // 12
        {"任务树组件", 12, true},           // 13
        {"拖放排序", 13, true},             // 14
        {"输入行 Enter / Tab", 13, false},  // 15
        {"进度统计", 12, false},            // 16
        {"倒计时联动", 12, false},          // 17
        {"终端按钮", 12, false},            // 18
        {"", 12, false},                    // 19 an empty name
        {"测试", -1, false},                // 20
        {"单元测试", 20, false},            // 21
        {"界面截图：浅色与深色", 20, false}, // 22
        {"性能基准 2,000 项", 20, false},   // 23
        {"发布", -1, false},                // 24
        {"撰写发布说明", 24, false},        // 25
        {"打包 Debian 12", 24, false},      // 26
        {"灰度 10%", 24, false},            // 27
        {"全量发布 🚀", 24, false},          // 28
    };
    return items;
}

QCoro::Task<> ensureTaskItemsFixture() {
    TaskItemsDebugFixture &fixture = taskItemsDebugFixture();
    auto locking = fixture.making.lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!fixture.spaceId.isEmpty() || fixture.folder)
        co_return; // made, or failed once
    try {
        const QString spaceId = addTransientDebugSpace(fixture.folder, QStringLiteral("任务项示例空间"));
        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
        ZorvTask t;
        t.name = QStringLiteral("Zorvline 2.0 发布计划");
        t.difficulty = 4;
        const ZorvTask task = co_await tasks.createTask(t);
        QList<QString> uuids;
        // Next order index per parent, with -1 for the roots; a new key starts at 0. Items 1, 2
        // and 3 under item 0 get 0, 1 and 2, while the roots 0, 4, 12, 20 and 24 get 0 to 4.
        QHash<int, int> siblingCount;
        const auto &items = taskItemsDebugItems();
        for (const TaskItemsDebugItem &item : items) {
            ZorvTaskNode n;
            n.taskId = task.uuid;
            n.name = QString::fromUtf8(item.name);
            if (item.parent >= 0)
                n.puuid = uuids[item.parent];
            n.orderIndex = siblingCount[item.parent]++;
            n.isCompleted = item.done;
            const ZorvTaskNode stored = co_await tasks.createTaskNode(n);
            uuids.append(stored.uuid);
        }
        // Eleven more roots to make forty, the last ones to scroll to.
        for (int i = 0; int(uuids.size()) < 40; ++i) {
            // The loop counts stored items, not i: 29 come from the list, so i runs from 0 to 10.
            // The order goes on after the five roots above, from 5 to 15.
            ZorvTaskNode n;
            n.taskId = task.uuid;
            n.name = QStringLiteral("收尾事项 %1").arg(i + 1);
            n.orderIndex = siblingCount[-1]++;
            n.isCompleted = i % 3 == 0;
            const ZorvTaskNode stored = co_await tasks.createTaskNode(n);
            uuids.append(stored.uuid);
        }
        // Set only now, after the last await, so that an exception on the way leaves both empty
        // and no view works with a half-made tree.
        fixture.task = task;
        fixture.spaceId = spaceId;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[TaskItemsDebugPage] fixture failed: ") + QString::fromUtf8(e.what()));
    }
}

// The stand-in task detail: opens the tree's item in the item pages.
class TaskItemsDebugDetail : public ui::MvcController, public TaskDetailHost {
public:
    std::optional<QString> id;
    TaskNodeListController *list = nullptr;
    // Can be empty, as when no hook supplies the pages, hence the test before the call.
    std::function<void(const ZorvTaskNode &)> open;

    std::optional<QString> taskId() const override { return id; }
    void openTaskNode(const ZorvTaskNode &item) override {
        if (open)
            open(item);
    }
    void refreshActualTime() override {}
    QCoro::Task<> setTaskCompleted(bool value) override {
        if (list)
            co_await list->setTaskCompleted(value);
    }
    void toggleTaskTree() override {}
    TaskNodeListController *taskNodeListController() const override { return list; }
    bool hasItemTabs() const override { return false; }
    void animateItemTabTo(int) override {}
};

class TaskItemsDebugView : public QWidget {
public:
    TaskItemsDebugView(bool popup, const QString &brightness) : _popup(popup), _brightness(brightness) {
        setObjectName(QStringLiteral("TaskItemsDebugPage"));
        _layout = new QHBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(0);
        // Taken before the coroutine starts, since fill() leads to its release and can run within
        // this constructor if nothing has to be waited for. The layout is built earlier for the
        // same reason.
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<TaskItemsDebugView> self(this);
        // The lambda captures nothing and gets the pointer as an argument: it is a temporary gone
        // after this statement, while arguments are copied into the coroutine's frame and last
        // through its suspensions.
        fireAndForget([](QPointer<TaskItemsDebugView> self) -> QCoro::Task<> {
            co_await ensureTaskItemsFixture();
            if (self)
                self->fill();
        }(self));
    }
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const DesktopTheme &t = currentDesktopTheme();
        p.fillRect(rect(), _popup ? DesktopLayoutTokens::neutralBackgroundColor(t)
                                  : DesktopLayoutTokens::neutralSurfaceColor(t));
        // right() is the last column inside the tree: at x 0 and 420 wide it is 419, so the line
        // is drawn at 420, just outside.
        if (!_popup && _tree)
            p.fillRect(QRect(_tree->geometry().right() + 1, 0, 1, height()), DesktopLayoutTokens::line(t));
    }

private:
    void fill() {
        const TaskItemsDebugFixture &fixture = taskItemsDebugFixture();
        // Without a task there is nothing to show, but the hold still has to go, or the capture
        // would wait on an empty page.
        if (!fixture.task) {
            _hold.reset();
            return;
        }
        auto *controller = new TaskNodeListController(fixture.spaceId, this);
        if (_popup) {
            TaskNodeListPage::Settings s;
            s.hideRefresh = true;
            s.onClose = [] {};
            s.onOpenTaskDetail = [] {};
            s.onStopTimer = []() -> QCoro::Task<> { co_return; };
            auto *page = new TaskNodeListPage(controller, s);
            auto *panel = new DesktopPopupPanel(page, 400, 500);
            panel->setFixedSize(400, 500);
            // Equal stretches on both sides centre the panel, and the column keeps it 60 pixels
            // from the top.
            _layout->addStretch(1);
            auto *column = new QVBoxLayout;
            column->addSpacing(60);
            column->addWidget(panel);
            column->addStretch(1);
            _layout->addLayout(column);
            _layout->addStretch(1);
        } else {
            auto *detail = new TaskItemsDebugDetail;
            detail->setParent(this);
            detail->id = fixture.task->uuid;
            detail->list = controller;
            auto &pages = TaskItemsDebugPage::itemPages();
            TaskItemsDebugPage::ItemPages made;
            // The hook is optional. When it gives a view, the tree takes 360 pixels and the view
            // the rest; otherwise the tree is 420 wide with empty space beside it.
            if (pages)
                made = pages(fixture.spaceId, *fixture.task, detail);
            detail->open = made.openTaskNode;
            auto *host = new ui::MvcView(detail, this, [controller](QWidget *) -> QWidget * {
                return new TaskNodeListPage(controller);
            });
            host->setFixedWidth(made.view ? 360 : 420);
            _tree = host;
            _layout->addWidget(host);
            if (made.view)
                _layout->addWidget(made.view, 1);
            else
                _layout->addStretch(1);
        }
        // refresh() takes no argument, so the task has to be in the controller before the
        // coroutine below starts.
        controller->task = fixture.task;
        QPointer<TaskItemsDebugView> self(this);
        fireAndForget([](QPointer<TaskItemsDebugView> self, QPointer<TaskNodeListController> c) -> QCoro::Task<> {
            if (c) {
                co_await c->refresh();
                // The deepest item opened and selected, as a user leaves it.
                TaskTreeNode *deep = nullptr;
                // The view, and with it the controller, can be deleted during refresh(), so c is
                // tested again. The visitor answers false once the item is found.
                if (c)
                    for (TaskTreeNode *root : c->rootNodes)
                        root->visit([&](TaskTreeNode &n) {
                            if (n.item().name == QStringLiteral("边界情况：时钟回拨"))
                                deep = &n;
                            return !deep;
                        });
                // deep points into the controller's tree, so it is used at once, with no await
                // between finding and selecting it.
                if (deep) {
                    c->setNodeParentExpanded(deep);
                    c->updateExpandedNodes();
                    c->setSelectedNode(deep);
                }
            }
            // Outside the test of c, so the hold is dropped whether or not the item was found.
            if (self)
                self->_hold.reset();
        }(self, controller));
        // _tree is set by now in the tree scene, and paintEvent() needs it for the line beside the
        // tree.
        update();
    }

    bool _popup;
    DebugBrightness _brightness;
    QHBoxLayout *_layout;
    QPointer<QWidget> _tree;
    std::shared_ptr<void> _hold;
};

} // namespace

// Answers a reference to one function-local static, so callers assign the hook through it. fill()
// reads it for each tree view, and a hook set later doesn't change a view already filled.
std::function<TaskItemsDebugPage::ItemPages(QString, ZorvTask, TaskDetailHost *)> &TaskItemsDebugPage::itemPages() {
    static std::function<ItemPages(QString, ZorvTask, TaskDetailHost *)> pages;
    return pages;
}

// Empty until the fixture is made, and still empty if making it failed; calling this doesn't start
// the seeding.
QString TaskItemsDebugPage::fixtureSpaceId() { return taskItemsDebugFixture().spaceId; }

void TaskItemsDebugPage::registerRoutes() {
    const QString brightnessRoute = route + QStringLiteral("/:brightness");
    const QString popupBrightnessRoute = popupRoute + QStringLiteral("/:brightness");
    // The popup's routes first: "/popup" would otherwise read as a brightness.
    for (const QString &r : {popupRoute, popupBrightnessRoute, route, brightnessRoute})
        RouteTable::addExtraRoute(r);
    Routes::setBuilder(popupRoute, [](QWidget *, const RouteState &) -> QWidget * {
        return new TaskItemsDebugView(true, QString());
    });
    Routes::setBuilder(popupBrightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new TaskItemsDebugView(true, state.pathParameters.value(QStringLiteral("brightness")));
    });
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * {
        return new TaskItemsDebugView(false, QString());
    });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new TaskItemsDebugView(false, state.pathParameters.value(QStringLiteral("brightness")));
    });
}

} // namespace zorv
