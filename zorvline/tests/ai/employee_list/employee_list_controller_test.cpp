// The employee list over a real agent database: search, creation with and without a
// model configuration, deletion, failed loads and the pull after devices came online.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../service/service_fixture.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Sorted, so that a comparison checks which employees are present and does not depend on the order
// of the list.
QStringList names(const QList<pilot::AiEmployeeEntity> &list) {
    QStringList out;
    for (const auto &e : list)
        out << e.name;
    out.sort();
    return out;
}

// Keeps the agent database real and replaces only the two hooks that send employees to devices, so
// a test can count broadcasts and make one device fail.
class EmployeeListTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        // The hooks are static and outlive the test. They are saved here and put back in TearDown,
        // since the broadcast replacement holds a pointer to this fixture.
        savedBroadcast = EmployeeDeviceSync::broadcastEmployeeToAllDevices;
        savedToDevice = EmployeeDeviceSync::syncEmployeeToDevice;
        EmployeeDeviceSync::broadcastEmployeeToAllDevices = [this](QString id) -> QCoro::Task<> {
            broadcasts << id;
            co_return;
        };
        // Only the device named offline-phone fails. The exception leaves the coroutine at the
        // caller's co_await, which is how the controller learns that the sync failed.
        EmployeeDeviceSync::syncEmployeeToDevice = [](QString, QString device) -> QCoro::Task<> {
            if (device == u"offline-phone")
                throw std::runtime_error("设备不在线");
            co_return;
        };
    }
    void TearDown() override {
        // The controller goes while the replaced hooks are still in place, and while the clock and
        // the toast list it uses still exist.
        controller.reset();
        EmployeeDeviceSync::broadcastEmployeeToAllDevices = savedBroadcast;
        EmployeeDeviceSync::syncEmployeeToDevice = savedToDevice;
        ServiceTest::TearDown();
    }
    // The phone list: its creation also sends the new employee to every device.
    MobileEmployeeListController &make() {
        controller = std::make_unique<MobileEmployeeListController>(clock);
        controller->onToast = [this](const QString &t) { toasts << t; };
        controller->start();
        // Waits for the first load, so that the refresh counts a test reads later start from a
        // finished one. It is an EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(test::waitUntil([&] { return controller->completedRefreshes() >= 1; }));
        return *controller;
    }
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    // Time stands still until a test calls advance, so the delays can be checked to the
    // millisecond.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    std::unique_ptr<MobileEmployeeListController> controller;
    QStringList broadcasts, toasts;
    decltype(EmployeeDeviceSync::broadcastEmployeeToAllDevices) savedBroadcast;
    decltype(EmployeeDeviceSync::syncEmployeeToDevice) savedToDevice;
};

} // namespace

TEST_F(EmployeeListTest, CreatedEmployeesAreListedSearchedAndDeleted) {
    MobileEmployeeListController &list = make();
    AIConfigInfo config;
    config.uuid = QStringLiteral("cfg");
    config.providerType = AIProviderType::anthropic;
    config.model = QStringLiteral("claude-x");
    config.apiKey = QStringLiteral("sk-test");
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    // This employee has a model configuration and no target device, and the next one has a target
    // device and no configuration.
    test::run(list.createEmployee(std::nullopt, QStringLiteral("把中文翻成 English"), config, QStringLiteral("翻译助手")));
    test::run(list.createEmployee(QStringLiteral("offline-phone"), QString(), std::nullopt, QStringLiteral("Code Helper")));
    // Two creations give three toasts. The second employee reports the failed sync and then
    // success, so a device out of reach does not undo the creation.
    EXPECT_EQ(toasts, (QStringList{"员工创建成功", "员工已创建，但同步到目标设备失败", "员工创建成功"}));
    ASSERT_EQ(names(list.employees()), (QStringList{"Code Helper", "翻译助手"}));
    // The employee whose direct sync failed is broadcast as well.
    EXPECT_EQ(broadcasts.size(), 2);

    // A missing name gives a default entity, so the field checks below fail instead of the test
    // crashing.
    const auto byName = [&](const char *name) {
        for (const auto &e : list.employees())
            if (e.name == QString::fromUtf8(name))
                return e;
        return pilot::AiEmployeeEntity();
    };
    const auto translator = byName("翻译助手");
    EXPECT_EQ(translator.provider, QStringLiteral("anthropic"));
    EXPECT_EQ(translator.model, QStringLiteral("claude-x"));
    EXPECT_EQ(translator.enableTools, 1);
    EXPECT_EQ(translator.enableMcp, 0);
    const auto helper = byName("Code Helper");
    // Without a configuration these fields stay unset.
    EXPECT_FALSE(helper.provider);
    EXPECT_FALSE(helper.apiKey);
    EXPECT_EQ(helper.currentDeviceId, QStringLiteral("offline-phone"));

    // The search ignores case and covers the description too: ENGLISH finds the translator through
    // "把中文翻成 English". An empty keyword lists everyone.
    struct Case {
        const char *keyword;
        QStringList found;
    } cases[] = {{"code", {"Code Helper"}}, {"ENGLISH", {"翻译助手"}}, {"助手", {"翻译助手"}}, {"nobody", {}}, {"", {"Code Helper", "翻译助手"}}};
    for (const Case &c : cases) {
        list.setSearchKeyword(QString::fromUtf8(c.keyword));
        EXPECT_EQ(names(list.filteredEmployees()), c.found) << c.keyword;
    }

    test::run(list.deleteEmployee(translator.uuid));
    EXPECT_EQ(names(list.employees()), QStringList{"Code Helper"}) << "gone before the reload";
    // Read after the deletion has returned, so the wait needs one more finished refresh, and that
    // reload must not bring the employee back.
    const int before = list.completedRefreshes();
    ASSERT_TRUE(test::waitUntil([&] { return list.completedRefreshes() > before; }));
    EXPECT_EQ(names(list.employees()), QStringList{"Code Helper"});
}

TEST_F(EmployeeListTest, DevicesComingOnlineWithinASecondGiveOnePullAndEventsOneRefresh) {
    MobileEmployeeListController &list = make();
    int delivered = 0;
    // Events do not arrive during send. The test counts deliveries and moves the clock only once
    // they are in, or the delay would be measured from the wrong moment.
    zorv::Subscription seen = DeviceManagerService::instance().onDeviceEvent().subscribe([&](const pilot::DeviceEvent &) { ++delivered; });
    auto &events = DeviceManagerService::instance().onDeviceEvent();
    events.send(pilot::DeviceEvent{pilot::DeviceEventType::online});
    ASSERT_TRUE(test::waitUntil([&] { return delivered == 1; }));
    clock->advance(600ms);
    events.send(pilot::DeviceEvent{pilot::DeviceEventType::online});
    events.send(pilot::DeviceEvent{pilot::DeviceEventType::offline});
    ASSERT_TRUE(test::waitUntil([&] { return delivered == 3; }));
    // The second online event at 600 ms starts the second anew. Had the first one's delay kept
    // running, the pull would have come 400 ms into this step. At 999 ms there is still none, and
    // the next millisecond brings it.
    clock->advance(999ms);
    EXPECT_EQ(list.employeePulls(), 0);
    clock->advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return list.employeePulls() == 1; }));
    // Five more seconds show that the two events left no second pull behind.
    clock->advance(5s);
    EXPECT_EQ(list.employeePulls(), 1);

    // Employee changes in a burst: one refresh 300 ms after the last.
    const int before = list.completedRefreshes();
    pilot::AiEmployeeEntity e;
    e.uuid = QStringLiteral("e-1");
    e.name = QStringLiteral("新员工");
    test::run(client->employeeManager().createEmployee(e));
    e.name = QStringLiteral("新员工2");
    test::run(client->employeeManager().updateEmployee(e));
    // The changes must have armed the timer before the clock moves, or the 300 ms would pass with
    // nothing waiting.
    ASSERT_TRUE(test::waitUntil([&] { return clock->activeTimers() > 0; }));
    clock->advance(300ms);
    ASSERT_TRUE(test::waitUntil([&] { return list.completedRefreshes() == before + 1; }));
    // Both changes concern the same uuid, so the single refresh shows one employee under the later
    // name.
    EXPECT_EQ(names(list.employees()), QStringList{"新员工2"});
}

TEST_F(EmployeeListTest, TheCreateDialogsResourcesLoadAndEveryRefreshEnds) {
    MobileEmployeeListController &list = make();
    test::run(list.createEmployee(std::nullopt, QString(), std::nullopt, QStringLiteral("甲")));
    ASSERT_EQ(list.employees().size(), 1);
    test::run(list.loadCreateEmployeeResources());
    EXPECT_TRUE(list.aiConfigs().isEmpty());
    const int before = list.completedRefreshes();
    test::run(list.refresh());
    // The count has already risen when the awaited refresh returns, so no further wait is needed.
    EXPECT_EQ(list.completedRefreshes(), before + 1);
}
