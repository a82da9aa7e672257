/*
 * Checks that each device id has one DeviceStateHolder, that its streams hand an event to the
 * listeners attached at that moment, and that writes through the per-device managers surface on
 * the matching holder. A Drained collects what a stream sends from its construction on, so the
 * tests attach first, then send or save, then compare the collected values. The first test sends
 * by hand; the second lets the managers produce the events.
 */
#include "device/device_fixture.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/session_manager.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class DeviceStateHolderTest : public TwoDeviceStoreTest {};

TEST_F(DeviceStateHolderTest, OneHolderPerDeviceAndEveryListenerGetsLaterEvents) {
    DeviceStateHolder &holder = DeviceStateHolder::getInstance(idA());
    EXPECT_EQ(&DeviceStateHolder::getInstance(idA()), &holder);
    EXPECT_NE(&DeviceStateHolder::getInstance(idB()), &holder);
    EXPECT_EQ(holder.deviceId(), idA());

    holder.onDeviceEvent().send(DeviceEvent{DeviceEventType::online}); // nobody listens: lost
    // Both listeners attach after the online event and before the next two, so each must end with
    // exactly offline and infoChanged, in that order. Attaching one of them later would shorten
    // its list.
    Drained<DeviceEvent> first(holder.onDeviceEvent());
    Drained<DeviceEvent> second(holder.onDeviceEvent());
    holder.onDeviceEvent().send(DeviceEvent{DeviceEventType::offline});
    holder.onDeviceEvent().send(DeviceEvent{DeviceEventType::infoChanged});
    const QList<DeviceEvent> expected{{DeviceEventType::offline}, {DeviceEventType::infoChanged}};
    EXPECT_EQ(first.values(), expected);
    EXPECT_EQ(second.values(), expected);

    Drained<DeviceConnectionState> states(holder.onConnectionStateChanged());
    holder.onConnectionStateChanged().send(DeviceConnectionState::connecting);
    holder.onConnectionStateChanged().send(DeviceConnectionState::connected);
    EXPECT_EQ(states.values(),
              (QList<DeviceConnectionState>{DeviceConnectionState::connecting, DeviceConnectionState::connected}));
    EXPECT_EQ(deviceConnectionStateName(DeviceConnectionState::reconnecting), QStringLiteral("reconnecting"));
    EXPECT_EQ(deviceEventTypeName(DeviceEventType::infoChanged), QStringLiteral("infoChanged"));
}

TEST_F(DeviceStateHolderTest, RecordChangesReachOnlyTheirDevicesHolder) {
    // Attach before any save: a stream keeps nothing for late listeners, so a change written first
    // would be missed.
    Drained<EmployeeChangeEvent> employeesA(DeviceStateHolder::getInstance(idA()).onEmployeeEvent());
    Drained<EmployeeChangeEvent> employeesB(DeviceStateHolder::getInstance(idB()).onEmployeeEvent());
    Drained<SessionChangeEvent> sessionsA(DeviceStateHolder::getInstance(idA()).onSessionEvent());
    Drained<GlobalSkillChangeEvent> skillsB(DeviceStateHolder::getInstance(idB()).onGlobalSkillEvent());

    // The employee, its session and the skill go through managers of different devices: A gets the
    // first two, B only the skill.
    const AiEmployeeEntity e = deviceEmployee(QStringLiteral("员工-a"), idA(), idA());
    test::run(EmployeeManager::getInstance(idA()).saveEmployee(e));
    test::run(SessionManager::getInstance(idA()).getOrCreateSession(QStringLiteral("员工-a")));
    GlobalSkillEntity skill;
    skill.uuid = QStringLiteral("skill-b");
    skill.name = QStringLiteral("技能");
    test::run(GlobalSkillManager::getInstance(idB()).createSkill(skill));

    // Waiting first keeps the checks from racing the delivery, and the ASSERTs end the test before
    // seen[0] could index an empty list.
    ASSERT_TRUE(employeesA.waitForCount(1));
    const QList<EmployeeChangeEvent> seen = employeesA.values();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].type, EmployeeChangeType::created);
    EXPECT_EQ(seen[0].employeeId, QStringLiteral("员工-a"));
    EXPECT_TRUE(employeesB.values().isEmpty());
    ASSERT_TRUE(sessionsA.waitForCount(1));
    EXPECT_EQ(sessionsA.values().first().employeeId, QStringLiteral("员工-a"));
    ASSERT_TRUE(skillsB.waitForCount(1));
    EXPECT_EQ(skillsB.values().first().type, GlobalSkillChangeType::created);
}

} // namespace
