// The AI team page restored at start-up is built before the space's device client has
// finished starting: its conversation and employee lists start again once the client is ready.
#include "../../service/service_fixture.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace zorv {
namespace {

// Starts a conversation list and an employee list against a device client that exists but is not
// initialized, then initializes it and creates data through its managers. The lists are never told
// to reload, so whatever they show later must come from their own reaction to the client.
// test::run finishes an asynchronous call before the next step, while waitUntil polls for list
// changes that arrive on their own.
class ListsBeforeDeviceClientTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Neither controller is given a space id, so the current space is set to the one whose
        // client the test initializes.
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
    }
    pilot::AiEmployeeEntity addEmployee(pilot::DeviceClient &client, const QString &name) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.deviceId = spaceId;
        e.currentDeviceId = spaceId;
        return test::run(client.employeeManager().createEmployee(e));
    }
    QTemporaryDir agentDir;
};

TEST_F(ListsBeforeDeviceClientTest, ConversationAndEmployeeListsStartOnceTheDeviceClientIsReady) {
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    // If the client were already initialized, the test would pass without ever exercising the
    // early start.
    ASSERT_FALSE(client.isInitialized());
    SessionListController sessions;
    EmployeeListController employees;
    sessions.start();
    employees.start();
    // Waiting for a finished refresh makes sure the early load ended, and ended empty, before the
    // client is initialized.
    ASSERT_TRUE(test::waitUntil([&] { return sessions.completedRefreshes() >= 1; }));
    EXPECT_TRUE(sessions.employees().isEmpty());

    test::run(client.initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
    const auto writer = addEmployee(client, QStringLiteral("写作助手"));
    test::run(client.sessionManager().getOrCreateSession(writer.uuid));
    // Both lists load what the client holds and hear its changes from now on.
    EXPECT_TRUE(test::waitUntil([&] { return sessions.sessions().size() == 1 && employees.employees().size() == 1; }))
        << sessions.sessions().size() << " conversations, " << employees.employees().size() << " employees";
    // Added after both lists already showed one entry, so reaching two needs a further update and
    // not just the first load.
    const auto translator = addEmployee(client, QStringLiteral("翻译"));
    EXPECT_TRUE(test::waitUntil([&] { return employees.employees().size() == 2; }));
    test::run(client.sessionManager().getOrCreateSession(translator.uuid));
    EXPECT_TRUE(test::waitUntil([&] { return sessions.sessions().size() == 2; }));
}

} // namespace
} // namespace zorv
