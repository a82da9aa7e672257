#pragma once
// The notes tab's task segment over a real space in a 390 x 844 window with a router: the
// segment's controllers started as the notes tab starts them, stand-ins recording the routes
// the segment opens, and the countdown's keys written as the timer controller writes them.
#include "../mobile_task/mobile_task_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/task_list_controller.h"
#include "features/task/ui/timer/task_countdown.h"
#include "zorv_ui/toast_overlay.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <vector>

namespace zorv::test::mobilenotetask {

using namespace std::chrono_literals;

class MobileNoteTaskTest : public mobiletask::MobileTaskTest {
protected:
    void SetUp() override {
        MobileTaskTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
    }
    void TearDown() override {
        TaskCountdown::setClockForTests(nullptr);
        closePopups();
        if (taskCtl) {
            waitUntil([this] { return !taskCtl->listController || !taskCtl->listController->isLoading(); }, 5s);
            pump(50ms);
        }
        router.reset();
        window.reset();
        if (taskCtl) {
            taskCtl->onDispose();
            delete taskCtl.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        GlobalRouteHistoryService::instance().reset();
        MobileTaskTest::TearDown();
    }

    // The phone window with a router showing `make`'s page.
    QWidget *openPage(std::function<QWidget *()> make, Brightness brightness = Brightness::light, QSize size = QSize(390, 844)) {
        window = std::make_unique<kit_test::KitWindow>(size, brightness);
        new ui::ToastOverlay(&window->window);
        router = std::make_unique<Router>(QStringLiteral("/mobile/root"));
        router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        window->settle();
        std::function<QWidget *(QWidget *)> build = [make](QWidget *) -> QWidget * { return make(); };
        pending.push_back(router->pushPage(std::move(build)));
        window->settle();
        return router->view()->currentPage();
    }
    // The segment's controller after its first loads, as the notes tab starts it.
    MobileTaskController *startTasks() {
        taskCtl = new MobileTaskController;
        taskCtl->onInitState(nullptr, nullptr);
        waitUntil([this] { return taskCtl->listController && !taskCtl->listController->isLoading() && taskCtl->weekTotalText; }, 10s);
        pump(50ms);
        return taskCtl;
    }
    void reloadTasks() {
        run(taskCtl->refresh());
        pump(30ms);
        if (window)
            window->settle();
    }

    // Routes whose pages are stand-ins that record what opened them.
    void standIn(const QStringList &patterns) {
        for (const QString &pattern : patterns) {
            const Routes::Builder *b = Routes::builder(pattern);
            if (!savedRoutes.count(pattern))
                savedRoutes[pattern] = b ? *b : Routes::Builder();
            Routes::setBuilder(pattern, [this, pattern](QWidget *, const RouteState &state) -> QWidget * {
                opened << state.path;
                openedArguments << state.arguments;
                return new QLabel(pattern);
            });
        }
    }
    // The texts of the toasts shown now.
    QStringList toastTexts() const {
        QStringList out;
        for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    }
    // Touches the middle of a widget (a press and a release in place).
    void tap(QWidget *w) {
        const QPoint at = inWindow(w, w->rect().center());
        touchPress(at);
        touchRelease(at);
        pump(30ms);
    }
    void writeCountdown(bool running, std::optional<QString> taskId, qint64 lengthMs = 25 * 60'000,
                        std::optional<qint64> startMs = std::nullopt) {
        ConfigService &config = configService();
        config.writeConfig<qint64>(TaskTimerKeys::maxDuration, lengthMs);
        config.writeConfig<qint64>(TaskTimerKeys::totalDuration, 0);
        config.writeConfig<qint64>(TaskTimerKeys::lastTime, startMs);
        config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
        config.writeConfig<bool>(TaskTimerKeys::isRunning, running);
    }

    QPointer<MobileTaskController> taskCtl;
    std::unique_ptr<Router> router;
    std::map<QString, Routes::Builder> savedRoutes;
    QStringList opened;
    QList<QVariantMap> openedArguments;
    static inline std::vector<QCoro::Task<QVariant>> pending;
};

} // namespace zorv::test::mobilenotetask
