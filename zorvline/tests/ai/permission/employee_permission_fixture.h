/*
 * Gives each permission test a fresh employee in a temporary agent database and two ways to look
 * at it. Tests write configuration text through the employee manager with storeConfig() and read
 * it back through agentView(), which parses it with the agent's own rule type, so what a page
 * shows can be checked against what the agent would apply. SetUp selects the space before it asks
 * for that space's device client, and creates the employee before it subscribes to the events.
 */
#pragma once
// An AI employee with one whitelist rule in a real agent database of the current
// space's device client, and a count of the employee's update events.
#include "../../service/service_fixture.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QUuid>

namespace zorv {

inline QString svcText(const char *s) { return QString::fromUtf8(s); }

class EmployeePermissionTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        // The client is initialised but not connected, so these tests work on its local database.
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = svcText("翻译助手");
        e.permissionConfig = svcText(R"({"whitelist":[{"tool":"file_read","arg":"path","pattern":"^/w/.*","mode":"regex"}],"blacklist":[]})");
        employee = test::run(client->employeeManager().createEmployee(e));
        events = client->employeeManager().onEmployeeEvent().subscribe([this](const pilot::EmployeeChangeEvent &ev) {
            // Creation happened before the subscription, and other kinds of event are passed over.
            // As storeConfig() also updates the employee, a test compares the count before and
            // after its own step.
            if (ev.type == pilot::EmployeeChangeType::updated)
                ++updates;
        });
    }
    // The result is dereferenced unchecked, so the employee must still exist.
    pilot::AiEmployeeEntity stored() { return *test::run(client->employeeManager().getEmployee(employee.uuid)); }
    pilot::PermissionConfig agentView() { return pilot::PermissionConfig::fromJsonString(stored().permissionConfig.value_or(QString())); }
    static EmployeePermissionRule rule(const char *tool, const char *pattern, std::optional<QString> arg = std::nullopt) {
        EmployeePermissionRule r;
        r.tool = svcText(tool);
        r.pattern = svcText(pattern);
        r.arg = arg;
        r.mode = PermissionRuleMode::regex;
        return r;
    }
    // The agent database file of the device.
    QString agentDatabasePath() const {
        // The file is searched for by name below the temporary directory; an empty string means
        // that no database is there yet.
        QDirIterator it(agentDir.path(), {QStringLiteral("zorvpilot.db")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    void storeConfig(const QString &text) {
        pilot::AiEmployeeChanges changes;
        changes.permissionConfig = text;
        // The current record is read afresh and only its configuration replaced, so other fields
        // keep what was saved in the meantime. The text goes in as given, including an empty one.
        test::run(client->employeeManager().updateEmployee(stored().copyWith(changes)));
    }
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    pilot::AiEmployeeEntity employee;
    Subscription events;
    int updates = 0;
};


} // namespace zorv
