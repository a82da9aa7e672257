/*
 * Takes a test through a fixed order: start sets the space, brings up the devices and makes the
 * router, then open puts the router's view into a window, and the remaining helpers read or
 * prepare what the pages show. Device calls are coroutines that test::run carries to their end, so
 * one step has finished before the next begins. The device clients come from
 * DeviceClient::getInstance and are held as plain pointers, while the hub, the router and the
 * window belong to the fixture. TearDown takes things apart in an order that depends on these
 * ties.
 */
#pragma once
// The phone's employee pages behind their routes on a real window, over a real agent
// database joined to a LAN hub on 127.0.0.1 with a second device.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../desktop_kit/kit_test_window.h"
#include "../../service/service_fixture.h"
#include "testsupport/device_work_wait.h"
#include "core/route/routes.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/mobile/employee/mobile_employee_routes.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorv_ui/toast_overlay.h"

#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace zorv::mobile_test {

// start must come before open and employee, which use the router and the first device.
// buttonLabelled and capture need the window that open makes, while page and toasts also cope
// without one.
class MobileEmployeeTest : public ServiceTest {
protected:
    // `withHub`: this device joins a hub with a second device; otherwise it stays alone.
    void start(bool withHub, const QString &location = QStringLiteral("/mobile/ai/employee/list")) {
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        if (withHub) {
            hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
            // Port 0 lets the system choose a free port, so join has to ask the running hub for
            // it.
            test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
            here = &join(spaceId, hereDir.path());
            // Derived from the space: abcdefgh-1 gives other-abcdefgh, which differs from the
            // first device's id.
            otherId = QStringLiteral("other-") + spaceId.left(8);
            other = &join(otherId, otherDir.path());
        } else {
            here = &pilot::DeviceClient::getInstance(spaceId);
            test::run(here->initialize(pilot::DeviceClientConfig{hereDir.path(), QString(), 9090, std::nullopt}));
        }
        // The routes are in place before the router is made with one of them as its starting
        // location.
        installMobileEmployeeRoutes();
        router = std::make_unique<Router>(location);
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
    }
    void TearDown() override {
        // The router's view is a child of this window and goes with it, so the window is destroyed
        // while the router still exists.
        window.reset();
        router.reset();
        // The devices end as the program's exit ends them: the pages' loads and read marks, the
        // connects' pulls and the disconnects' offline marking end, and the agent databases close.
        QStringList devices;
        // Either pointer may be null, as other is when no hub was asked for.
        for (pilot::DeviceClient *c : {other, here})
            if (c) {
                if (c->isConnected())
                    test::run(c->disconnect());
                // A device that never connected is listed too, since its work and its database
                // have to end as well.
                devices << c->deviceId();
            }
        EXPECT_TRUE(test::endDevicesAsTheProgramDoes(devices)) << "the devices' work outlived the case";
        // The hub stops last, after its clients have disconnected from it.
        if (hub)
            test::run(hub->stop());
        ServiceTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        // The hub's key is stored under this client's key name first, so that it is there when the
        // client connects.
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("员工")}));
        test::run(client.connect());
        return client;
    }
    bool deviceListed(const QString &id) {
        // The list is fetched again on each try, because a joined device may appear in it with a
        // delay.
        return test::waitUntil([&] {
            for (const auto &d : test::run(here->getOnlineDevices()))
                if (d.id == id)
                    return true;
            return false;
        });
    }
    void open(QSize size = QSize(390, 844), Brightness brightness = Brightness::light) {
        window = std::make_unique<kit_test::KitWindow>(size, brightness);
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        // Owned by the window through Qt's parent relation, so the bare new does not leak.
        new ui::ToastOverlay(&window->window);
        window->settle();
    }
    template <typename P>
    P *page() const {
        // Null when there is no router or view, or when the current page is of another type, so a
        // test can also use it to ask which page is open.
        return router && router->view() ? qobject_cast<P *>(router->view()->currentPage()) : nullptr;
    }
    pilot::AiEmployeeEntity employee(const QString &name, const std::optional<QString> &description = std::nullopt) {
        // Uses the controller's own record builder but writes straight to the first device's
        // employee manager, without a controller's createEmployee.
        pilot::AiEmployeeEntity e = BaseEmployeeListController::newEmployeeRecord(std::nullopt, description, std::nullopt, name);
        return test::run(here->employeeManager().createEmployee(e));
    }
    QStringList toasts() const {
        QStringList out;
        if (window)
            for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
                out << l->text();
        return out;
    }
    DesktopButton *buttonLabelled(const QString &label) const {
        // Hidden buttons are passed over, so one with the same label on a covered page is not
        // returned by mistake.
        for (DesktopButton *b : window->window.findChildren<DesktopButton *>())
            if (b->isVisible() && b->settings().label == label)
                return b;
        return nullptr;
    }
    void capture(const QString &name) {
        const QString dir = QDir::tempPath() + QStringLiteral("/mobile-employee-captures");
        QDir().mkpath(dir);
        window->window.grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }

    // Declared first and therefore destroyed last, after the hub, the router and the window.
    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    QString otherId;
    std::unique_ptr<Router> router;
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace zorv::mobile_test
