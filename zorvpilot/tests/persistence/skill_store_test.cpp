/*
 * Covers two separate tables: the skills of one employee, reached through SkillStore, and the
 * global skills, reached through GlobalSkillStore and a manager that stamps times and announces
 * changes. The two differ in what a delete does to the update time and in their default type, so
 * an expectation for one does not carry over to the other. Further tests check saving to an older
 * table layout, the order of lists, and that the configuration text, which can hold credentials,
 * stays out of the log.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/global_skill_store.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/service/global_skill_manager.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class SkillStoreTest : public TwoDeviceStoreTest {
protected:
    GlobalSkillManager &globals() { return GlobalSkillManager::getInstance(idA()); }
};

// Fills every newer column and a configuration with a header value; the log tests search the
// captured lines for that value. The fixed times 10 and 20 let a test see whether an operation
// touched them.
AiEmployeeSkillEntity employeeSkill(const QString &uuid, const QString &employee, std::int64_t sortOrder = 0) {
    AiEmployeeSkillEntity s;
    s.uuid = uuid;
    s.employeeId = employee;
    s.name = QStringLiteral("技能 ") + uuid;
    s.config = QStringLiteral(R"([{"name":"srv","transportType":"http","url":"https://mcp.example","headers":{"Authorization":"Bearer hdr-secret"}}])");
    s.globalSkillId = QStringLiteral("g1");
    s.originName = QStringLiteral("folder-a");
    s.sortOrder = sortOrder;
    s.createTime = Moment::fromMillisecondsSinceEpoch(10);
    s.updateTime = Moment::fromMillisecondsSinceEpoch(20);
    return s;
}

// The given time serves as both creation and update time, so a test controls the list order
// through sortOrder and createdMs alone.
GlobalSkillEntity globalSkill(const QString &uuid, std::int64_t sortOrder, std::int64_t createdMs) {
    GlobalSkillEntity s;
    s.uuid = uuid;
    s.name = uuid;
    s.sortOrder = sortOrder;
    s.createTime = Moment::fromMillisecondsSinceEpoch(createdMs);
    s.updateTime = s.createTime;
    return s;
}

} // namespace

TEST_F(SkillStoreTest, EmployeeSkillsListsAndSoftDelete) {
    SkillStore store(deviceA());
    test::run(store.save(employeeSkill(QStringLiteral("b"), QStringLiteral("e1"), 2)));
    test::run(store.save(employeeSkill(QStringLiteral("a"), QStringLiteral("e1"), 1)));
    test::run(store.save(employeeSkill(QStringLiteral("o"), QStringLiteral("e2"), 0)));
    // Compares the whole entity, so a column lost or changed on the way through the database shows
    // up here.
    EXPECT_EQ(*test::run(store.find(QStringLiteral("a"))), employeeSkill(QStringLiteral("a"), QStringLiteral("e1"), 1));
    test::run(store.remove(QStringLiteral("b")));
    const AiEmployeeSkillEntity deleted = *test::run(store.findIncludingDeleted(QStringLiteral("b")));
    EXPECT_EQ(deleted.deleted, 1);
    EXPECT_TRUE(deleted.deleteTime);
    // Deleting an employee skill sets the flag and the deletion time but not the update time. A
    // global skill gets both times equal, as checked further down.
    EXPECT_EQ(deleted.updateTime.millisecondsSinceEpoch(), 20); // left as it was
    EXPECT_FALSE(test::run(store.find(QStringLiteral("b"))));
    // Of the two skills of e1 only a is live. findAll below still counts the deleted b, which
    // gives three.
    EXPECT_EQ(test::run(store.findByEmployee(QStringLiteral("e1"))).size(), 1);
    EXPECT_EQ(test::run(store.findAll()).size(), 3);
    // Device B has a database of its own, so a skill saved for device A is not found there.
    EXPECT_FALSE(test::run(SkillStore(deviceB()).find(QStringLiteral("a"))));
}

// A file whose skills table predates the two newer columns.
TEST(SkillStoreCompatibility, WritesTheOlderColumnsOnAnOlderTable) {
    QTemporaryDir dir;
    // A device id and directory of its own, because the test changes the table layout and
    // getInstance would hand the same manager to any other user of that id.
    DatabaseManager &manager = DatabaseManager::getInstance(uniqueDeviceId());
    zorv::test::run(manager.initialize(dir.path()));
    zorv::test::run(manager.db()->execute(QStringLiteral("ALTER TABLE skills DROP COLUMN origin_name")));
    zorv::test::run(manager.db()->execute(QStringLiteral("ALTER TABLE skills DROP COLUMN global_skill_id")));
    SkillStore store(manager);
    test::LogCapture log;
    zorv::test::run(store.save(employeeSkill(QStringLiteral("s1"), QStringLiteral("e1"))));
    zorv::test::run(store.save(employeeSkill(QStringLiteral("s2"), QStringLiteral("e1"))));
    const QStringList lines = taggedMessages(log.lines(), QStringLiteral("SkillStore"));
    // One line per save: the second save meets the missing columns again and reports them again.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("save: skills 表缺少新列，使用兼容模式写入"),
                                  QStringLiteral("save: skills 表缺少新列，使用兼容模式写入")}));
    const AiEmployeeSkillEntity read = *zorv::test::run(store.find(QStringLiteral("s1")));
    // The two values have no column to go to, so they read back as absent while the rest of the
    // skill is kept.
    EXPECT_FALSE(read.globalSkillId);
    EXPECT_FALSE(read.originName);
    EXPECT_EQ(read.name, QStringLiteral("技能 s1"));
    EXPECT_FALSE(log.contains(QStringLiteral("hdr-secret")));
}

TEST_F(SkillStoreTest, ARowThatDoesNotReadIsLoggedWithoutItsConfiguration) {
    SkillStore store(deviceA());
    test::run(store.save(employeeSkill(QStringLiteral("s"), QStringLiteral("e1"))));
    // Stores a blob where text is expected. SQLite accepts it, and the entity refuses it when the
    // row is read.
    execA(QStringLiteral("UPDATE skills SET name = x'6869' WHERE uuid = 's'"));
    test::LogCapture log;
    EXPECT_THROW(test::run(store.find(QStringLiteral("s"))), std::invalid_argument);
    const QStringList lines = taggedMessages(log.lines(), QStringLiteral("SkillStore"));
    ASSERT_EQ(lines.size(), 1);
    // The log line shows the row's other values to help find it, but the configuration only as a
    // placeholder.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("_rowToEntity 失败: row={uuid: \"s\"")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("config: <hidden>")));
    EXPECT_FALSE(log.contains(QStringLiteral("hdr-secret")));
}

// Mixes calls through the manager with saves made directly in the store; only the former are
// announced, so the direct saves are missing from the event list.
TEST_F(SkillStoreTest, GlobalSkillsThroughTheirManager) {
    EventRecorder<GlobalSkillChangeEvent> events(globals().onSkillChanged());
    const Moment before = Moment::now();
    // The skill is passed in with time 1, and the manager replaces it with the current time.
    GlobalSkillEntity created = test::run(globals().createSkill(globalSkill(QStringLiteral("g1"), 0, 1)));
    EXPECT_GE(created.createTime.millisecondsSinceEpoch(), before.millisecondsSinceEpoch());
    EXPECT_EQ(created.createTime, created.updateTime);
    GlobalSkillStore store(deviceA());
    // Saved past the manager, so the given time is kept. It lies far in the future, which puts g2
    // before g1 at the same sortOrder; g3 comes first through its sortOrder of -1 despite its
    // early time.
    test::run(store.save(globalSkill(QStringLiteral("g2"), 0, 5000000000000)));
    test::run(store.save(globalSkill(QStringLiteral("g3"), -1, 1)));
    QStringList order;
    for (const GlobalSkillEntity &s : test::run(globals().getAllSkills()))
        order.append(s.uuid);
    EXPECT_EQ(order, (QStringList{QStringLiteral("g3"), QStringLiteral("g2"), QStringLiteral("g1")}));

    test::run(globals().setSkillEnabled(QStringLiteral("g1"), false));
    EXPECT_EQ(test::run(globals().getSkill(QStringLiteral("g1")))->enabled, 0);
    test::run(globals().deleteSkill(QStringLiteral("g1")));
    const GlobalSkillEntity deleted = *test::run(globals().getSkillIncludingDeleted(QStringLiteral("g1")));
    EXPECT_EQ(deleted.deleted, 1);
    EXPECT_EQ(deleted.deleteTime, deleted.updateTime);
    // Deleting a second time and enabling an unknown id both have no effect and raise no event, so
    // the list below has three entries for five calls.
    test::run(globals().deleteSkill(QStringLiteral("g1")));
    test::run(globals().setSkillEnabled(QStringLiteral("missing"), true));
    EXPECT_EQ(test::run(globals().getAllSkills()).size(), 2);
    EXPECT_EQ(test::run(globals().getAllSkillsIncludingDeleted()).size(), 3);
    QList<GlobalSkillChangeType> types;
    for (const GlobalSkillChangeEvent &e : events.events())
        types.append(e.type);
    EXPECT_EQ(types, (QList<GlobalSkillChangeType>{GlobalSkillChangeType::created, GlobalSkillChangeType::updated,
                                                   GlobalSkillChangeType::deleted}));
    // An update is announced even when the entity passed in is marked as deleted.
    test::run(globals().updateSkill(deleted));
    EXPECT_EQ(events.events().last().type, GlobalSkillChangeType::updated);
    EXPECT_EQ(&GlobalSkillManager::getInstance(idA()), &globals());
}

// Skills made in one millisecond (a run of imports) are listed newest first as well: the table
// keeps them in the order they were written, which put the oldest of them on top.
TEST_F(SkillStoreTest, GlobalSkillsOfOneTimeAreListedNewestFirst) {
    GlobalSkillStore store(deviceA());
    for (const char *uuid : {"s1", "s2", "s3"})
        test::run(store.save(globalSkill(QString::fromLatin1(uuid), 0, 1000)));
    // Written last but with an earlier time, so it must come last: the time is compared first, and
    // the order of writing only decides between equal times.
    test::run(store.save(globalSkill(QStringLiteral("older"), 0, 999)));
    // The same order is needed in both lists, as each is read by its own call.
    for (const auto &list : {test::run(store.findAll()), test::run(store.findAllIncludingDeleted())}) {
        QStringList order;
        for (const GlobalSkillEntity &s : list)
            order.append(s.uuid);
        EXPECT_EQ(order, (QStringList{QStringLiteral("s3"), QStringLiteral("s2"), QStringLiteral("s1"), QStringLiteral("older")}));
    }
}

TEST(SkillEntityMap, KeysDefaultsAndCopies) {
    AiEmployeeSkillEntity s = employeeSkill(QStringLiteral("mcp_fs_1"), QStringLiteral("e1"));
    // The fixture holds an empty configuration, so the helper's is replaced before the maps are
    // compared.
    s.config = QStringLiteral("[]");
    EXPECT_EQ(s.toMap().dump(), recordFixture(QStringLiteral("employee_skill.json")).dump());
    EXPECT_EQ(AiEmployeeSkillEntity::fromMap(s.toMap()), s);
    GlobalSkillEntity g = globalSkill(QStringLiteral("g1"), 1, 1700000000000);
    g.description = QStringLiteral("全局");
    EXPECT_EQ(g.toMap().dump(), recordFixture(QStringLiteral("global_skill.json")).dump());
    EXPECT_EQ(GlobalSkillEntity::fromMap(g.toMap()), g);

    // With no skillType in the map the two entities fall back to different types: mcp for an
    // employee's skill, config for a global one.
    EXPECT_EQ(AiEmployeeSkillEntity::fromMap(Json{{"uuid", "u"}, {"employeeId", "e"}, {"name", "n"}}).skillType,
              QStringLiteral("mcp"));
    EXPECT_EQ(GlobalSkillEntity::fromMap(Json{{"uuid", "u"}, {"name", "n"}}).skillType, QStringLiteral("config"));
    // An employee skill without employeeId is refused, while a global skill needs only the uuid
    // and name given above.
    EXPECT_THROW(AiEmployeeSkillEntity::fromMap(Json{{"uuid", "u"}, {"name", "n"}}), std::invalid_argument);
    EXPECT_EQ(s.toString(), QStringLiteral("AiEmployeeSkillEntity(uuid: mcp_fs_1, name: 技能 mcp_fs_1, skillType: mcp)"));

    SkillChanges changes;
    // The outer optional says that the field is to be changed and the inner one holds the new
    // value, which may be none.
    changes.deleteTime = std::optional<Moment>(Moment::fromMillisecondsSinceEpoch(3));
    changes.name = QStringLiteral("新名");
    const GlobalSkillEntity changed = g.copyWith(changes);
    EXPECT_EQ(changed.deleteTime->millisecondsSinceEpoch(), 3);
    EXPECT_EQ(changed.name, QStringLiteral("新名"));
    // Starts again from no changes, so the copy below differs only in the deletion time, which is
    // set to nothing.
    changes = {};
    changes.deleteTime = std::optional<Moment>();
    EXPECT_FALSE(changed.copyWith(changes).deleteTime);
}
