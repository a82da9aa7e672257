/*
 * Drives a TaskController, with or without a TaskPage in a window, against rows that really are
 * stored. The first fixture class writes those rows in three ways: through the task service, as a
 * merge from another device, and as SQL run behind the services' backs. The second builds on it:
 * openPage() makes controller, page and window, waits for the first load, and leaves `page` and
 * `window` set for the helpers after it, which use both without a null check. Store calls are
 * driven to their end with run(), while effects that arrive through the event loop are awaited
 * with waitUntil().
 */
#pragma once
// The task list over a real space database (the current space): stored tasks with
// tags and items, the remembered controller forgotten around each test, and a store
// that can be told to refuse task updates.
#include "../task_items/outside_writers.h"
#include "../task_items/pages_fixture.h"

#include "core/config/config_service.h"
#include "core/space/space_util.h"
#include "features/task/desktop/task_controller.h"
#include "features/task/desktop/task_page.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "kit/layout/global_tab_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "kit/table/page_table.h"
#include "kit/table/table.h"

namespace zorv::test::tasklist {

using namespace std::chrono_literals;

class TaskListTest : public taskpages::TaskPagesTest {
protected:
    void SetUp() override {
        TaskPagesTest::SetUp();
        TaskController::clearCache();
    }
    // The order matters: the window takes the page down while the controller it works on still
    // exists, then a running load gets up to 5 s to end, then the controller is cleared, and the
    // base class comes last.
    void TearDown() override {
        closePopups();
        window.reset();
        // Loads still running end before the store closes.
        if (TaskController *c = TaskController::remembered())
            waitUntil([c] { return !c->pageController->isLoading(); }, 5s);
        pump(100ms);
        TaskController::clearCache();
        pump(20ms);
        TaskPagesTest::TearDown();
    }

    // Returns what the service gives back, so callers can use its uuid. Empty tags leave the field
    // untouched instead of storing an empty string, and the std::nullopt defaults keep the other
    // attributes missing. The estimate is in milliseconds: 5'400'000 is 90 minutes.
    ZorvTask storeFull(const QString &name, const QString &tags = {}, std::optional<bool> important = std::nullopt,
                       std::optional<bool> urgent = std::nullopt, std::optional<int> difficulty = std::nullopt,
                       std::optional<qint64> estimate = std::nullopt) {
        ZorvTask t;
        t.name = name;
        if (!tags.isEmpty())
            t.tags = tags;
        t.importance = important;
        t.urgency = urgent;
        t.difficulty = difficulty;
        t.estimatedTime = estimate;
        return run(tasks().createTask(t));
    }
    // Takes the task by value, so the caller's object keeps its old isCompleted.
    void complete(ZorvTask task) {
        task.isCompleted = true;
        run(tasks().updateTaskStatus(task));
    }
    std::optional<ZorvTask> stored(const QString &uuid) { return run(tasks().queryTask(uuid)); }
    // Whether the task's row is stored as deleted (a live row is found by stored()).
    bool storedDeleted(const QString &uuid) {
        const QString path = run(SpaceUtil::getDatabasePath(spaceId));
        auto database = run(LocalDatabase::getInstance(path));
        // True needs a row whose flag is 1; a uuid with no row at all gives false, the same as a
        // live row.
        const SqlRows rows = run(database->query(QStringLiteral("SELECT deleted FROM zorv_task WHERE uuid = ?"), sqlArgs(uuid)));
        return !rows.isEmpty() && rows.first().at(0).toInt() == 1;
    }
    // The task as another device changes it and sends it: the stored row changed, written later.
    void changeOnAnotherDevice(const QString &uuid, const std::function<void(ZorvTask &)> &change) {
        // The task must be stored already, since the optional is dereferenced straight away.
        ZorvTask row = *stored(uuid);
        change(row);
        // Moved after change() has run, so the callback still sees the stored time. A row stored
        // at 10:00:00 is sent as written at 10:00:30.
        row.updateTime = row.updateTime->addSeconds(30);
        outside::mergeFromAnotherDevice(spaceId, QStringLiteral("task"), {row.toJson()});
    }
    void renameOnAnotherDevice(const QString &uuid, const QString &name) {
        changeOnAnotherDevice(uuid, [&](ZorvTask &t) { t.name = name; });
    }
    void deleteOnAnotherDevice(const QString &uuid) {
        changeOnAnotherDevice(uuid, [](ZorvTask &t) {
            t.deleted = true;
            // t.updateTime is still the stored time here, so deleteTime ends equal to the
            // updateTime that is sent: with 10:00:00 stored, both become 10:00:30.
            t.deleteTime = t.updateTime->addSeconds(30);
        });
    }

    // A statement run straight on the space's database: no service sees it, no event tells of it.
    void executeDirectly(const QString &sql, const SqlArgs &args = {}) {
        const QString path = run(SpaceUtil::getDatabasePath(spaceId));
        auto database = run(LocalDatabase::getInstance(path));
        run(database->execute(sql, args));
    }
    // The store refuses every task update from now on.
    void refuseTaskUpdates() {
        // The trigger aborts each UPDATE on zorv_task with this error text; plain inserts, deletes
        // and reads do not fire it, so tasks can still be created and listed. It stays in the
        // schema, so rows that need an update must get it before this call.
        executeDirectly(QStringLiteral("CREATE TRIGGER refuse_task_update BEFORE UPDATE ON zorv_task "
                                       "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    }

    // A remembered controller whose first view made its status tabs, loaded.
    TaskController *loadedController(int status = 0) {
        TaskController *c = TaskController::makeRemembered();
        // No page exists to make the tab controller, so it is made by hand, before refresh() loads
        // the rows. `status` is the tab index it starts on.
        c->statusTabController = new GlobalTabController(3, status, c);
        run(c->refresh());
        return c;
    }
    // A null row, a missing key and a value that is not a string all read as an empty QString,
    // tested in that order so that nothing absent is dereferenced.
    static QString rowText(const ZorvPageRow &row, const char *key) {
        return row && row->contains(key) && (*row)[key].is_string() ? QString::fromStdString((*row)[key].get<std::string>())
                                                                    : QString();
    }
    // Searches the loaded rows, not the store: a task that is filtered out or on another page
    // gives -1. With equal names the first row wins.
    int rowIndexByName(TaskController *c, const QString &name) {
        const auto &rows = c->pageController->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rowText(rows[i], "name") == name)
                return i;
        return -1;
    }
    ZorvPageRow rowByName(TaskController *c, const QString &name) {
        const int i = rowIndexByName(c, name);
        return i < 0 ? nullptr : c->pageController->rows()[i];
    }
    void setTimerKeys(std::optional<bool> running, std::optional<QString> taskId) {
        ConfigService &config = configService();
        config.writeConfig<bool>(TaskTimerKeys::isRunning, running);
        config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
    }
};

// The task list page in a real window, its first load done.
class TaskPageTest : public TaskListTest {
protected:
    TaskPage *openPage(QSize size = QSize(1200, 800), int status = 0) {
        TaskController *c = TaskController::makeRemembered();
        page = new TaskPage(c);
        window = std::make_unique<kit_test::KitWindow>(size);
        auto *layout = new QVBoxLayout(&window->window);
        // Without margins the page is as wide as the window, which the layout cases count on when
        // they resize to exact widths.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->settle();
        // The tab controller is null until the page makes it, and "not loading" is also true
        // before a load begins, so the week figure is awaited as well. EXPECT is used because
        // ASSERT macros cannot stand in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return c->statusTabController && !c->pageController->isLoading() && c->weekCompleteText; },
                              30s))
            << "the page's first load";
        // When the wanted tab is already current no second load is run; otherwise the rows are
        // reloaded for the new tab before the page is handed out.
        if (status != c->statusIndex()) {
            c->statusTabController->setIndex(status);
            run(c->refresh());
        }
        window->settle();
        return page;
    }
    TaskController *controller() { return page->taskController(); }
    void resizeTo(int width, int height = 800) {
        window->window.resize(width, height);
        window->settle();
    }
    // The column is found by key, so cases do not depend on column order. An unknown key or a row
    // without a view gives nullptr.
    QWidget *cellOf(int row, const QString &key) {
        ZorvTable *table = page->table()->table();
        const auto &columns = table->columns();
        int column = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].key == key)
                column = i;
        ZorvTableRowView *view = table->rowView(row);
        return view && column >= 0 ? view->cells().value(column) : nullptr;
    }
    // Reads the cell's "cellText" property; a missing cell and a missing property both give an
    // empty string.
    QString cellText(int row, const QString &key) {
        QWidget *cell = cellOf(row, key);
        return cell ? cell->property("cellText").toString() : QString();
    }
    // Belongs to the window once it is in its layout. After window.reset() it points to a deleted
    // page and must be set anew before the helpers above are used.
    TaskPage *page = nullptr;
};

} // namespace zorv::test::tasklist
