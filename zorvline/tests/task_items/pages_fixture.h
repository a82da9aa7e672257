#pragma once
// The item pages of a task over a real space database (the current space),
// shown in a real window: stored tasks and items, the pages' toasts recorded,
// and helpers to find and close the dialogs on the window's popup layer.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/space/space_config_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_ui/popup_overlay.h"

#include <QVBoxLayout>

#include <memory>

namespace zorv::test::taskpages {

using namespace std::chrono_literals;

// The texts of a block-editor document's blocks, joined by "|" (the stored JSON's
// layout is the codec's business).
inline QString blockTexts(const QString &json) {
    const auto doc = editor::jsonToYDoc(json);
    QStringList out;
    for (const auto &element : editor::yDocToZovElements(*doc))
        out << element->getText();
    return out.join(u'|');
}

class TaskPagesTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        savedToast = TaskNodePageSupport::toast;
        TaskNodePageSupport::toast = [this](QWidget *, const QString &text) { toasts << text; };
    }
    void TearDown() override {
        closePopups();
        window.reset();
        pump(20ms);
        TaskNodePageSupport::toast = savedToast;
        ServiceTest::TearDown();
    }

    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(spaceId); }
    TaskRecordsServiceImpl &records() { return TaskRecordsServiceImpl::getInstance(spaceId); }

    ZorvTask storeTask(const QString &name = QStringLiteral("任务")) {
        ZorvTask t;
        t.name = name;
        return run(tasks().createTask(t));
    }
    ZorvTaskNode storeNode(const ZorvTask &task, const QString &name, std::optional<QString> parent = std::nullopt) {
        ZorvTaskNode n;
        n.taskId = task.uuid;
        n.name = name;
        n.puuid = parent;
        n.orderIndex = 0;
        return run(tasks().createTaskNode(n));
    }
    std::optional<ZorvTaskNode> storedNode(const ZorvTaskNode &node) {
        for (const ZorvTaskNode &n : run(tasks().queryTaskNodeListByTaskId(node.taskId.value_or(QString()))))
            if (n.uuid == node.uuid)
                return n;
        return std::nullopt;
    }
    void storeRecord(const ZorvTask &task, const std::optional<QString> &node, const QString &type,
                     std::optional<qint64> actual, std::optional<Moment> at = std::nullopt,
                     std::optional<QString> data = std::nullopt) {
        ZorvTaskNodeRecord r;
        r.taskId = task.uuid;
        r.taskNodeId = node;
        r.eventType = type;
        r.eventTime = at;
        r.eventData = data;
        r.actualTime = actual;
        run(records().createTaskNodeRecord(r));
    }

    // Shows the view alone in a real window.
    template <class View>
    View *show(View *view) {
        if (!window)
            window = std::make_unique<kit_test::KitWindow>(QSize(1000, 720));
        auto *layout = window->window.layout() ? window->window.layout() : new QVBoxLayout(&window->window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window->settle();
        return view;
    }
    // The dialog of that type open on the window's popup layer, after it appeared.
    template <class Dialog>
    Dialog *openDialog() {
        Dialog *found = nullptr;
        waitUntil([&] {
            found = window ? window->window.findChild<Dialog *>() : nullptr;
            return found && found->isVisible();
        }, 5s);
        return found;
    }
    void closePopups() {
        if (!window)
            return;
        for (int round = 0; round < 5; ++round) {
            bool any = false;
            for (ui::PopupWindowWidget *popup : window->window.findChildren<ui::PopupWindowWidget *>())
                if (popup->isOpen()) {
                    popup->close();
                    any = true;
                }
            pump(30ms);
            if (!any)
                break;
        }
    }

    QStringList toasts;
    std::unique_ptr<kit_test::KitWindow> window;
    std::function<void(QWidget *, const QString &)> savedToast;
};

} // namespace zorv::test::taskpages
