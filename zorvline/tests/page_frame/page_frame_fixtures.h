#pragma once
// Shared pieces of the page frame tests: a real window, a space of its own made
// current, the route history recording its moves, and a window-manager channel
// over the test window.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"
#include "core/navigation/global_route_history_service.h"
#include "core/space/space_config_service.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/platform_registry.h"

#include <QWidget>

namespace zorv::page_frame_test {

// The locations the route history went to, in order.
struct RecordedMoves {
    QStringList locations;
    RecordedMoves() {
        GlobalRouteHistoryService::instance().reset();
        GlobalRouteHistoryService::instance().setNavigate(
            [this](QWidget *, const QString &location, const std::optional<QVariantMap> &) { locations.append(location); });
    }
    ~RecordedMoves() {
        GlobalRouteHistoryService::instance().setNavigate({});
        GlobalRouteHistoryService::instance().reset();
    }
};

// The host's window channel, acting on a test window: always-on-top is the window's own flag.
struct TestWindowManager {
    QWidget *window;
    QStringList calls;
    explicit TestWindowManager(QWidget *w) : window(w) {
        MethodTable table;
        auto record = [this](const char *name) {
            return [this, name](const Json &) -> QCoro::Task<Json> {
                calls.append(QString::fromLatin1(name));
                co_return Json();
            };
        };
        table.on(QStringLiteral("isAlwaysOnTop"), [this](const Json &) -> QCoro::Task<Json> {
                 calls.append(QStringLiteral("isAlwaysOnTop"));
                 co_return Json(bool(window->windowFlags() & Qt::WindowStaysOnTopHint));
             })
            .on(QStringLiteral("setAlwaysOnTop"), [this](const Json &a) -> QCoro::Task<Json> {
                const bool onTop = a.value("isAlwaysOnTop", false);
                calls.append(QStringLiteral("setAlwaysOnTop:") + (onTop ? QStringLiteral("true") : QStringLiteral("false")));
                window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
                window->show();
                co_return Json();
            })
            .on(QStringLiteral("isMaximized"), [this](const Json &) -> QCoro::Task<Json> {
                calls.append(QStringLiteral("isMaximized"));
                co_return Json(window->isMaximized());
            })
            .on(QStringLiteral("maximize"), record("maximize"))
            .on(QStringLiteral("unmaximize"), record("unmaximize"))
            .on(QStringLiteral("minimize"), record("minimize"))
            .on(QStringLiteral("startDragging"), record("startDragging"));
        PlatformRegistry::instance().registerChannel(QStringLiteral("window_manager"), table.handler(QStringLiteral("window_manager")));
    }
    ~TestWindowManager() { PlatformRegistry::instance().unregisterChannel(QStringLiteral("window_manager")); }
};

} // namespace zorv::page_frame_test

// A space of its own, made the current one.
class PageFrameSpaceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        zorv::configService().writeConfig(zorv::SpaceConfigService::kCurrentSpaceKey, spaceId);
    }
};
