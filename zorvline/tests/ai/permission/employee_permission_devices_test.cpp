// An employee's permission rules between two devices, each with its own agent database,
// over a real LAN hub on 127.0.0.1: a change on this device reaches the other device's
// store, the other device's newer record comes back on a load, and the device the
// employee runs on takes the record.
#include "../../service/service_fixture.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUuid>

using namespace zorv;

namespace {

QString devText(const char *s) { return QString::fromUtf8(s); }

class EmployeePermissionDevicesTest : public ServiceTest {
protected:
    // The hub has to be running before join(), which reads the hub's key and port. Port 0 lets the
    // system choose a free one, so parallel runs do not collide.
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        otherId = QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        here = &join(spaceId, hereDir.path());
        other = &join(otherId, otherDir.path());
        // Both directions are awaited, since one device listing the other does not show that the
        // reverse holds yet. The tests send records right away and need both online.
        ASSERT_TRUE(test::waitUntil([&] { return sees(*here, otherId) && sees(*other, spaceId); }));
    }
    void TearDown() override {
        // A pointer is still null when SetUp stopped before that device joined. The clients leave
        // while the hub is still running, and it is stopped after them.
        for (pilot::DeviceClient *c : {here, other})
            if (c)
                test::run(c->disconnect());
        test::run(hub->stop());
        ServiceTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        // The hub's key is stored under this client's own key name before connect(), so that the
        // client has it when it reaches the hub. Each device gets its own directory and therefore
        // its own agent database.
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                              QStringLiteral("权限")}));
        test::run(client.connect());
        return client;
    }
    static bool sees(pilot::DeviceClient &client, const QString &id) {
        for (const pilot::LanDeviceInfo &d : test::run(client.getOnlineDevices()))
            if (d.id == id)
                return true;
        return false;
    }
    static std::optional<pilot::AiEmployeeEntity> storedOn(pilot::DeviceClient &client, const QString &uuid) {
        return test::run(client.employeeManager().getEmployee(uuid));
    }
    static pilot::PermissionConfig rulesOn(pilot::DeviceClient &client, const QString &uuid) {
        // A missing employee and an employee without a configuration both end as an empty string
        // here, so a caller that must tell them apart checks storedOn() first.
        const std::optional<pilot::AiEmployeeEntity> e = storedOn(client, uuid);
        return pilot::PermissionConfig::fromJsonString(e ? e->permissionConfig.value_or(QString()) : QString());
    }
    QTemporaryDir hubFiles, hereDir, otherDir;
    // Declared after the directories, the hub is destroyed before them, so its files are not
    // removed while the object still exists.
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    QString otherId;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
};

} // namespace

// One employee's rules travel both ways. The controller saves on this device and the test reads
// the other store; then the other store is changed directly and the controller has to pick that up
// on its next load.
TEST_F(EmployeePermissionDevicesTest, RulesReachTheOtherDeviceAndItsNewerRecordComesBack) {
    pilot::AiEmployeeEntity e;
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.name = devText("跨设备助手");
    const pilot::AiEmployeeEntity created = test::run(here->employeeManager().createEmployee(e));
    // Creating the employee does not send it anywhere. This makes the later check meaningful: the
    // record can only have arrived through the saving of the rule.
    ASSERT_FALSE(storedOn(*other, created.uuid).has_value());

    EmployeePermissionController controller(created.uuid);
    test::run(controller.refreshData());
    EmployeePermissionRule rule;
    rule.tool = devText("command_execute");
    rule.arg = devText("command");
    // The group is optional, so the pattern takes "git" alone or "git" followed by white space:
    // "git status" matches, "gitk" does not.
    rule.pattern = devText("^git(\\s.*)?$");
    rule.mode = PermissionRuleMode::regex;
    test::run(controller.addWhitelistRule(rule));
    // The broadcast stored the new employee on the other device, with the rule the agent there reads.
    ASSERT_TRUE(storedOn(*other, created.uuid).has_value());
    EXPECT_EQ(storedOn(*other, created.uuid)->name, devText("跨设备助手"));
    pilot::PermissionConfig there = rulesOn(*other, created.uuid);
    ASSERT_EQ(there.whitelist.size(), 1);
    EXPECT_EQ(there.evaluate(devText("command_execute"), Json{{"command", "git status"}}), pilot::PermissionVerdict::allow);

    // A second change replaces the other device's older copy.
    test::run(controller.addBlacklistRule([] {
        EmployeePermissionRule r;
        r.tool = QStringLiteral("command_execute");
        r.arg = QStringLiteral("command");
        r.pattern = QStringLiteral("^rm .*");
        return r;
    }()));
    there = rulesOn(*other, created.uuid);
    EXPECT_EQ(there.blacklist.size(), 1);
    EXPECT_EQ(there.evaluate(devText("command_execute"), Json{{"command", "rm -rf x"}}), pilot::PermissionVerdict::deny);

    // The other device's agent remembers a rule; this device's next load takes the newer record.
    pilot::AiEmployeeEntity remote = *storedOn(*other, created.uuid);
    pilot::PermissionRule remembered;
    remembered.tool = devText("file_read");
    remembered.arg = devText("path");
    remembered.pattern = devText("^/数据/.*");
    remembered.mode = pilot::PermissionMatchMode::regex;
    pilot::AiEmployeeChanges changes;
    // The new rule is added to what the other device has stored, not to an empty configuration.
    // Its whitelist grows from one rule to two, which is the count expected here after the load.
    changes.permissionConfig = rulesOn(*other, created.uuid).addWhitelistRule(remembered).toJsonString();
    test::run(other->employeeManager().updateEmployee(remote.copyWith(changes)));
    // The change above went through the other device's employee manager and nothing was sent to
    // this device by the test. The load has to fetch the record itself.
    test::run(controller.refreshData());
    ASSERT_EQ(controller.getWhitelistRules(GlobalPermissionType::fileRead).size(), 1);
    EXPECT_EQ(controller.getWhitelistRules(GlobalPermissionType::fileRead)[0]->pattern, devText("^/数据/.*"));
    EXPECT_EQ(rulesOn(*here, created.uuid).whitelist.size(), 2) << "the merged record is stored here";
}

// First the two explicit transfers are tried, to a device and from one, with their failing cases;
// then the controller's own saves are followed to the device named as the employee's current one.
TEST_F(EmployeePermissionDevicesTest, TheDeviceTheEmployeeRunsOnTakesTheRecord) {
    pilot::AiEmployeeEntity e;
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.name = devText("远程助手");
    const pilot::AiEmployeeEntity created = test::run(here->employeeManager().createEmployee(e));
    // This names the other device as the one the employee runs on, which is what the page changes
    // at the end depend on.
    test::run(here->employeeManager().updateCurrentDeviceId(created.uuid, otherId));

    // Sent to a device explicitly: true once it took the record; to itself or not connected: false.
    EXPECT_TRUE(test::run(here->syncEmployeeToDevice(created.uuid, otherId)));
    // spaceId is the id this device joined with, so this asks it to send the record to itself. The
    // call below it fails for another reason: the employee does not exist.
    EXPECT_FALSE(test::run(here->syncEmployeeToDevice(created.uuid, spaceId)));
    EXPECT_FALSE(test::run(here->syncEmployeeToDevice(devText("no-such-employee"), otherId)));
    ASSERT_TRUE(storedOn(*other, created.uuid).has_value());

    // Asking for an employee no device has gives none; one the other device has comes back.
    EXPECT_FALSE(test::run(here->syncEmployeeFromDevice(devText("no-such-employee"))).has_value());
    pilot::AiEmployeeEntity onlyThere;
    onlyThere.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    onlyThere.name = devText("只在另一台设备");
    // Created through the other device's manager, the record is absent here until it is fetched.
    // The last check of this block shows that fetching also stores it.
    test::run(other->employeeManager().createEmployee(onlyThere));
    const std::optional<pilot::AiEmployeeEntity> fetched = test::run(here->syncEmployeeFromDevice(onlyThere.uuid));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->name, devText("只在另一台设备"));
    EXPECT_TRUE(storedOn(*here, onlyThere.uuid).has_value());

    // A page change is stored here, broadcast and sent to the running device.
    EmployeePermissionController controller(created.uuid);
    test::run(controller.refreshData());
    test::run(controller.allowAll());
    // Allowing all writes one whitelist rule for each of the 14 permission kinds.
    EXPECT_EQ(rulesOn(*other, created.uuid).whitelist.size(), 14);
    test::run(controller.clearAll());
    // The stored text is compared as a whole: clearing leaves both lists written out as empty
    // arrays, not a null or empty configuration.
    EXPECT_EQ(storedOn(*other, created.uuid)->permissionConfig, devText(R"({"whitelist":[],"blacklist":[]})"));
}
