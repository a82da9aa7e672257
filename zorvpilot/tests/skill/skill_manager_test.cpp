// The skill rows of a device's employees in a real agent database, and their events.
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/skill/skill_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// Checks that SkillManager keeps the skill rows of each device in that device's own database and
// announces changes to whoever listens at the time. Rows made by the helper go in through
// createSkill, are changed, switched and deleted through the manager, and are read back through
// its getters. Deletion only marks a row, so the tests use the getter that includes deleted rows
// to see what became of it. An EventRecorder and a log capture have to be set up before the calls
// they are meant to observe.
AiEmployeeSkillEntity managedSkill(const QString &uuid, const QString &employee, std::int64_t order) {
    AiEmployeeSkillEntity skill;
    skill.uuid = uuid;
    skill.employeeId = employee;
    skill.deviceId = QStringLiteral("dev");
    skill.name = QStringLiteral("技能 ") + uuid;
    skill.skillType = QStringLiteral("config");
    skill.config = QStringLiteral("{}");
    skill.sortOrder = order;
    // The two times differ on purpose. A test that finds them equal after createSkill knows that
    // the manager set its own.
    skill.createTime = Moment::fromMillisecondsSinceEpoch(1000);
    skill.updateTime = Moment::fromMillisecondsSinceEpoch(2000);
    return skill;
}

class SkillManagerTest : public TwoDeviceStoreTest {
protected:
    SkillManager &managerA() { return SkillManager::getInstance(idA()); }
    SkillManager &managerB() { return SkillManager::getInstance(idB()); }
};

TEST_F(SkillManagerTest, OneManagerPerDeviceOverItsOwnDatabase) {
    EXPECT_EQ(&managerA(), &SkillManager::getInstance(idA()));
    EXPECT_NE(&managerA(), &managerB());
    const Moment before = Moment::now();
    const AiEmployeeSkillEntity stored = test::run(managerA().createSkill(managedSkill(QStringLiteral("s1"), QStringLiteral("e1"), 2)));
    EXPECT_EQ(stored.createTime, stored.updateTime);
    // Both sides are cut to milliseconds, so a lost fraction does no harm: 1500900 µs before and
    // 1500000 µs stored both give 1500.
    EXPECT_GE(stored.createTime.microsecondsSinceEpoch() / 1000, before.microsecondsSinceEpoch() / 1000);
    EXPECT_EQ(test::run(managerA().getSkillIncludingDeleted(QStringLiteral("s1")))->createTime.microsecondsSinceEpoch() / 1000,
              stored.createTime.microsecondsSinceEpoch() / 1000);
    EXPECT_TRUE(test::run(managerB().getAllSkills()).isEmpty());

    // s0 is created after s1 but has the lower sort order, 1 against 2, so the list below shows
    // sorting and not insertion order. "other" has order 0 and would come first if the employee
    // were not filtered.
    test::run(managerA().createSkill(managedSkill(QStringLiteral("s0"), QStringLiteral("e1"), 1)));
    test::run(managerA().createSkill(managedSkill(QStringLiteral("other"), QStringLiteral("e2"), 0)));
    QStringList order;
    for (const auto &skill : test::run(managerA().getSkills(QStringLiteral("e1"))))
        order.append(skill.uuid);
    EXPECT_EQ(order, (QStringList{QStringLiteral("s0"), QStringLiteral("s1")}));
}

TEST_F(SkillManagerTest, ChangesAreAnnouncedAfterTheCallAndOnlyToListenersPresent) {
    // Made before the recorder exists; no event for e0 may show up at the end.
    test::run(managerA().createSkill(managedSkill(QStringLiteral("early"), QStringLiteral("e0"), 0)));
    EventRecorder<SkillChangeEvent> recorder(managerA().onSkillChanged());
    test::LogCapture log;
    test::run(managerA().createSkill(managedSkill(QStringLiteral("s1"), QStringLiteral("e1"), 0)));
    AiEmployeeSkillEntity changed = managedSkill(QStringLiteral("s1"), QStringLiteral("e1"), 0);
    changed.name = QStringLiteral("新名字");
    test::run(managerA().updateSkill(changed));
    test::run(managerA().setSkillEnabled(QStringLiteral("s1"), true)); // unchanged, still announced
    test::run(managerA().setSkillEnabled(QStringLiteral("s1"), false));
    EXPECT_EQ(test::run(managerA().getSkillIncludingDeleted(QStringLiteral("s1")))->enabled, 0);
    // An unknown uuid is logged and otherwise ignored: no exception and no event.
    test::run(managerA().deleteSkill(QStringLiteral("nobody")));
    EXPECT_TRUE(log.contains(QStringLiteral("deleteSkill: 技能不存在, uuid=nobody")));
    test::run(managerA().deleteSkill(QStringLiteral("s1")));
    EXPECT_TRUE(log.contains(QStringLiteral("deleteSkill: 删除成功, uuid=s1, name=新名字")));
    const auto deleted = test::run(managerA().getSkillIncludingDeleted(QStringLiteral("s1")));
    ASSERT_TRUE(deleted && deleted->deleteTime);
    EXPECT_EQ(deleted->deleted, 1);
    EXPECT_TRUE(test::run(managerA().getSkills(QStringLiteral("e1"))).isEmpty());
    // getAllSkills counts the deleted s1 next to "early", while getSkills leaves deleted rows out.
    EXPECT_EQ(test::run(managerA().getAllSkills()).size(), 2);
    // A deleted row is not switched on; deleting it again moves its times and tells again.
    test::run(managerA().setSkillEnabled(QStringLiteral("s1"), true));
    EXPECT_EQ(test::run(managerA().getSkillIncludingDeleted(QStringLiteral("s1")))->enabled, 0);
    test::run(managerA().deleteSkill(QStringLiteral("s1")));
    const auto again = test::run(managerA().getSkillIncludingDeleted(QStringLiteral("s1")));
    // Equality is allowed, as both deletions may fall on the same clock tick.
    EXPECT_GE(again->updateTime, deleted->updateTime);

    using T = SkillChangeType;
    const QString e1 = QStringLiteral("e1");
    // Six events: the creation, the renaming, the two switches while the row was live, and the two
    // deletions. Deleting "nobody" and switching on the deleted row add none.
    EXPECT_EQ(recorder.events(), (QList<SkillChangeEvent>{{T::created, e1}, {T::updated, e1}, {T::updated, e1},
                                                          {T::updated, e1}, {T::deleted, e1}, {T::deleted, e1}}));
}

TEST_F(SkillManagerTest, AFailedDeleteIsLoggedReachesTheCallerAndIsNotAnnounced) {
    test::run(managerA().createSkill(managedSkill(QStringLiteral("s1"), QStringLiteral("e1"), 0)));
    // The trigger refuses an insert with deleted = 1, so it relies on a deletion being saved by
    // inserting the row anew. The row itself was created before the trigger was there.
    execA(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON skills WHEN NEW.deleted = 1 "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EventRecorder<SkillChangeEvent> recorder(managerA().onSkillChanged());
    test::LogCapture log;
    EXPECT_ANY_THROW(test::run(managerA().deleteSkill(QStringLiteral("s1"))));
    EXPECT_TRUE(log.contains(QStringLiteral("deleteSkill: 保存失败, uuid=s1, name=技能 s1")));
    // The event may only follow a successful save; sent earlier, it would tell listeners of a
    // deletion that did not happen.
    EXPECT_TRUE(recorder.events().isEmpty());
    // The failed save left the old row in place, still live.
    EXPECT_EQ(test::run(managerA().getSkills(QStringLiteral("e1"))).size(), 1);
}

} // namespace
