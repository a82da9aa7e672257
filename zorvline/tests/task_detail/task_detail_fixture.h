#pragma once
// The task detail page over a real space database (the current space) in a real
// window: stored tasks with items and records, the assistant's context as its service tells its listeners,
// and finders of the buttons and titles of the dialogs it shows.
#include "../task_list/task_list_fixture.h"

#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/desktop/detail/pages/task_info_page.h"
#include "features/task/ui/detail/task_detail_controller.h"
#include "features/task/desktop/detail/task_detail_page.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/ai/service/impl/context_service.h"
#include "features/task/desktop/task_view_slots.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"

#include <QApplication>

namespace zorv::test::taskdetail {

using namespace std::chrono_literals;

// One context of the assistant's context service, as its listeners hear it.
struct TaskContextCall {
    QString kind; // "set" or "clear"
    std::optional<QString> description;
    QString taskId;
    QString title;
};

class TaskDetailTest : public tasklist::TaskListTest {
protected:
    void SetUp() override {
        TaskListTest::SetUp();
        ContextService::instance().resetForTests();
        ContextService::instance().addListener(this, [this](const std::optional<ChatContext> &context) {
            if (!context || context->type != ChatContextType::task) {
                contextCalls.append({QStringLiteral("clear"), {}, {}, {}});
                return;
            }
            const auto description = context->data.find("description");
            contextCalls.append({QStringLiteral("set"),
                                 description != context->data.end() && description->is_string()
                                     ? std::optional<QString>(description->get<QString>())
                                     : std::nullopt,
                                 context->entityId.value_or(QString()), context->entityTitle.value_or(QString())});
        });
    }
    void TearDown() override {
        // The countdown of one test never runs into the next.
        setTimerKeys(false, std::nullopt);
        closePopups();
        window.reset();
        pump(50ms);
        ContextService::instance().removeListener(this);
        ContextService::instance().resetForTests();
        TaskListTest::TearDown();
    }

    // A task with `count` items: every fifth a root, the others under the root before them.
    QList<ZorvTaskNode> storeItems(const ZorvTask &task, int count) {
        QList<ZorvTaskNode> out;
        QString root;
        for (int i = 0; i < count; ++i) {
            ZorvTaskNode n;
            n.taskId = task.uuid;
            n.name = QStringLiteral("任务项 %1").arg(i + 1);
            if (i % 5 != 0)
                n.puuid = root;
            n.orderIndex = i % 5;
            const ZorvTaskNode stored = run(tasks().createTaskNode(n));
            if (i % 5 == 0)
                root = stored.uuid;
            out << stored;
        }
        return out;
    }

    // The page of a new controller in a window, once its task and tree are loaded.
    TaskDetailPage *openDetail(TaskDetailController *controller, QSize size = QSize(1200, 800)) {
        detail = controller;
        page = new TaskDetailPage(controller);
        controller->setParent(page);
        window = std::make_unique<kit_test::KitWindow>(size);
        auto *layout = new QVBoxLayout(&window->window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->settle();
        waitUntil([controller] { return controller->tabController && (!controller->taskNodeListController()->task ||
                                                                       controller->taskNodeListController()->tree()); },
                  5s);
        window->settle();
        return page;
    }
    TaskDetailPage *openDetail(const QString &taskId, std::optional<QString> itemId = std::nullopt,
                               QSize size = QSize(1200, 800)) {
        auto *c = new TaskDetailController(taskId, itemId);
        openDetail(c, size);
        waitUntil([c] { return c->task != nullptr; }, 5s);
        window->settle();
        return page;
    }

    // The event types of a task's records, oldest first.
    QStringList eventTypes(const QString &taskId) {
        QList<ZorvTaskNodeRecord> all = run(records().queryTaskNodeRecordList(taskId));
        std::stable_sort(all.begin(), all.end(),
                         [](const ZorvTaskNodeRecord &a, const ZorvTaskNodeRecord &b) { return a.createTime < b.createTime; });
        QStringList out;
        for (const ZorvTaskNodeRecord &r : all)
            out << r.eventType.value_or(QString());
        return out;
    }
    static DesktopButton *dialogButton(const QString &label) {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *b = qobject_cast<DesktopButton *>(w); b && b->isVisible() && b->settings().label == label)
                return b;
        return nullptr;
    }
    static bool dialogShows(const QString &title) {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *t = qobject_cast<DesktopText *>(w); t && t->isVisible() && t->text() == title)
                return true;
        return false;
    }
    bool timerRunning() { return configService().readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false); }

    TaskDetailController *detail = nullptr;
    TaskDetailPage *page = nullptr;
    QList<TaskContextCall> contextCalls;
};

} // namespace zorv::test::taskdetail
