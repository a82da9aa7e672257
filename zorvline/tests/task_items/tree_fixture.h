/*
 * Lets a test store tasks and items through the real task service, show the tree page for a
 * controller, and check what the page displays, stores and asks of its surroundings. TaskTreeTest
 * supplies the database and the lookups; TreeWindow builds the page, either inside a view whose
 * controller is RecordingTaskDetail or on its own. The recording detail answers from plain fields
 * that a test may change and logs the other calls. The window takes ownership of the list
 * controller, so a test may use its pointer only while the TreeWindow lives.
 */
#pragma once
// A current space with a real task database for the item tree's tests, a task
// detail stand-in that records what the tree asks of it, and the page shown in a
// real window.
#include "../desktop_kit/kit_test_window.h"
#include "../status_bar/status_bar_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/task/ui/detail/task_detail_host.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "features/task/ui/detail/task_node_terminals.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/mvc_view.h"

#include <QVBoxLayout>

namespace zorv::tasktreetest {

// The enclosing task detail, recording the calls.
class RecordingTaskDetail : public ui::MvcController, public TaskDetailHost {
public:
    // The uuids in the order of the calls; opening the same item twice adds two entries.
    QStringList opened;
    int actualTimeRefreshes = 0;
    QList<bool> completedCalls;
    int toggles = 0;
    QList<int> tabs;
    bool withTabs = true;
    // Empty until a test sets it, so by default the detail reports no task.
    std::optional<QString> id;
    TaskNodeListController *list = nullptr;

    std::optional<QString> taskId() const override { return id; }
    void openTaskNode(const ZorvTaskNode &item) override { opened << item.uuid; }
    void refreshActualTime() override { ++actualTimeRefreshes; }
    // Notes the value and finishes without suspending. The stored task stays as it was, so a test
    // checks the request here and not in the database.
    QCoro::Task<> setTaskCompleted(bool value) override {
        completedCalls << value;
        co_return;
    }
    void toggleTaskTree() override { ++toggles; }
    TaskNodeListController *taskNodeListController() const override { return list; }
    bool hasItemTabs() const override { return withTabs; }
    void animateItemTabTo(int index) override { tabs << index; }
};

class TaskTreeTest : public statusbartest::StatusBarTest {
protected:
    bool withSyncServer() const override { return false; }
    void SetUp() override {
        StatusBarTest::SetUp();
        // The route history is one instance shared by the whole test program. It is cleared first
        // so that entries of an earlier test cannot mix with the starting route.
        GlobalRouteHistoryService::instance().reset();
        GlobalRouteHistoryService::instance().initializeWithRoute(QStringLiteral("/task/detail/x"));
    }
    void TearDown() override {
        // Puts back a default value, so that what a test installed here does not reach the next
        // one.
        TaskNodeTerminals::instance() = {};
        GlobalRouteHistoryService::instance().reset();
        StatusBarTest::TearDown();
    }
    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(space); }
    // Use the returned record, not a hand-made one: addItem() links its items by that record's
    // uuid.
    ZorvTask addTask(const QString &name, bool completed = false) {
        ZorvTask t;
        t.name = name;
        t.isCompleted = completed;
        return test::run(tasks().createTask(t));
    }
    // Without a parent the item is a root. Without an order its index stays unset, which is not
    // the same as 0.
    ZorvTaskNode addItem(const ZorvTask &task, const QString &name, std::optional<QString> parent = std::nullopt,
                         std::optional<std::int64_t> order = std::nullopt, bool done = false) {
        ZorvTaskNode n;
        n.taskId = task.uuid;
        n.name = name;
        n.puuid = parent;
        n.orderIndex = order;
        n.isCompleted = done;
        return test::run(tasks().createTaskNode(n));
    }
    QList<ZorvTaskNode> storedItems(const ZorvTask &task) {
        return test::run(tasks().queryTaskNodeListByTaskId(task.uuid));
    }
    ZorvTaskNode storedItem(const ZorvTask &task, const QString &uuid) {
        for (const ZorvTaskNode &n : storedItems(task))
            if (n.uuid == uuid)
                return n;
        // Marks the test as failed but lets it run on with an empty record, as this helper returns
        // a value and cannot use a fatal assertion.
        ADD_FAILURE() << "no item " << uuid.toStdString();
        return {};
    }
    // The names of the visible rows, "  " per depth level.
    static QStringList visibleNames(const TaskNodeListController &c) {
        QStringList out;
        for (TaskTreeNode *n : c.expandedNodes)
            out << QString(n->depth * 2, QLatin1Char(' ')) + n->item().name.value_or(QString());
        return out;
    }
    // Searches the whole tree in pre-order, collapsed branches included, and returns the first
    // match or null.
    static TaskTreeNode *byName(const TaskNodeListController &c, const QString &name) {
        TaskTreeNode *found = nullptr;
        for (TaskTreeNode *root : c.rootNodes)
            root->visit([&](TaskTreeNode &n) {
                // A false answer from the visitor skips only the subtree below a node, so siblings
                // are still visited after a match. This check keeps a later item of the same name
                // from replacing the first.
                if (!found && n.item().name == name)
                    found = &n;
                return !found;
            });
        return found;
    }
    static QVariantMap routeParams() {
        // No current entry and an entry without parameters both give an empty map.
        const auto &item = GlobalRouteHistoryService::instance().currentItem();
        return item && item->params ? *item->params : QVariantMap();
    }
};

// The page in a window, inside a view whose controller is the recording task detail
// (none: a popup without a task detail).
struct TreeWindow {
    kit_test::KitWindow w;
    RecordingTaskDetail *detail = nullptr;
    TaskNodeListController *controller;
    // Like the detail, the page belongs to the window's widget tree and is deleted with it.
    TaskNodeListPage *page = nullptr;

    TreeWindow(TaskNodeListController *c, bool inDetail, QSize size = QSize(400, 500),
               TaskNodeListPage::Settings settings = TaskNodeListPage::Settings(),
               Brightness brightness = Brightness::light)
        : w(size, brightness), controller(c) {
        auto *layout = new QVBoxLayout(&w.window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (inDetail) {
            detail = new RecordingTaskDetail;
            detail->setParent(&w.window);
            // Set before the view is created, so that the page can already reach the list through
            // its host while it is being built.
            detail->list = c;
            // The builder writes the page pointer through this, so the TreeWindow must stay at its
            // address while the view can still call it.
            auto *host = new ui::MvcView(detail, &w.window, [this, c, settings](QWidget *) -> QWidget * {
                page = new TaskNodeListPage(c, settings);
                return page;
            });
            layout->addWidget(host);
            host->show();
        } else {
            page = new TaskNodeListPage(c, settings, &w.window);
            layout->addWidget(page);
            page->show();
        }
        c->setParent(&w.window);
        // The view may build the page later than this constructor runs, so the pointer is tested
        // before it is used.
        test::waitUntil([this] { return page && page->isMounted(); });
        w.settle();
    }
    void settle() { w.settle(); }
};

} // namespace zorv::tasktreetest
