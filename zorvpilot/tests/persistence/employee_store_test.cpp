/*
 * Checks employee records from the SQL text of a list query up to the events a change sends out.
 * Most tests go through the EmployeeManager of device A and read the row back; those about
 * deletion use EmployeeStore directly, to see deleted rows and the times written to them. A rule
 * that runs through several tests is that a change gets a time later than the one in the row, even
 * if that time lies in the future. Raw SQL is used where a cell must hold something the entity
 * would not write.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "zorvpilot/service/employee_config_service.h"
#include "zorvpilot/service/employee_manager.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class EmployeeStoreTest : public TwoDeviceStoreTest {
protected:
    // The manager is a shared instance found by device id, while store() builds a new store at
    // each call.
    EmployeeManager &manager() { return EmployeeManager::getInstance(idA()); }
    EmployeeStore store() { return EmployeeStore(deviceA()); }
};

// The times are 1 and 2 ms after the epoch, far in the past and unlike each other. A stamp taken
// from the clock is therefore later than both, and a test can tell when creation has made the two
// times equal.
AiEmployeeEntity employeeRecord(const QString &uuid, const QString &name, std::optional<QString> device = std::nullopt) {
    AiEmployeeEntity e;
    e.uuid = uuid;
    e.name = name;
    e.deviceId = std::move(device);
    e.createTime = Moment::fromMillisecondsSinceEpoch(1);
    e.updateTime = Moment::fromMillisecondsSinceEpoch(2);
    return e;
}

// Keeps the order of the list, so comparing names checks the sorting too.
QStringList employeeNames(const QList<AiEmployeeEntity> &list) {
    QStringList names;
    for (const AiEmployeeEntity &e : list)
        names.append(e.name);
    return names;
}

QList<EmployeeChangeType> employeeChangeTypes(const QList<EmployeeChangeEvent> &events) {
    QList<EmployeeChangeType> types;
    for (const EmployeeChangeEvent &e : events)
        types.append(e.type);
    return types;
}

} // namespace

TEST(EmployeeStoreQuery, TheStatementOfEachListCase) {
    // The field arguments is the number of values bound to the question marks in sql.
    struct Case {
        const char *name;
        EmployeeQuery query;
        const char *sql;
        int arguments;
    };
    const Case cases[] = {
        {"this device", {QStringLiteral("dev"), std::nullopt, std::nullopt, false},
         "SELECT * FROM employees WHERE deleted = 0 AND device_id = ? ORDER BY is_pinned DESC, sort_order ASC", 1},
        {"all devices, deleted too", {std::nullopt, std::nullopt, std::nullopt, true},
         "SELECT * FROM employees WHERE 1=1 ORDER BY is_pinned DESC, sort_order ASC", 0},
        {"an empty device id is a device", {QString(), std::nullopt, std::nullopt, true},
         "SELECT * FROM employees WHERE device_id = ? ORDER BY is_pinned DESC, sort_order ASC", 1},
        {"an empty keyword is no condition", {std::nullopt, QString(), QStringLiteral("active"), false},
         "SELECT * FROM employees WHERE deleted = 0 AND status = ? ORDER BY is_pinned DESC, sort_order ASC", 1},
        {"a keyword", {std::nullopt, QStringLiteral("50%_"), std::nullopt, false},
         "SELECT * FROM employees WHERE deleted = 0 AND (name LIKE ? ESCAPE '\\' OR description LIKE ? ESCAPE '\\') "
         "ORDER BY is_pinned DESC, sort_order ASC",
         2},
    };
    for (const Case &c : cases) {
        // Builds the statement without opening a database, which is why this test needs no
        // fixture.
        const SqlStatement statement = EmployeeStore::findAllStatement(c.query);
        EXPECT_EQ(statement.sql, QString::fromUtf8(c.sql)) << c.name;
        // A keyword counts twice, once for the name and once for the description.
        EXPECT_EQ(statement.args.size(), c.arguments) << c.name;
    }
    // The wildcards in the keyword are escaped first and the outer ones added after: 50%_ becomes
    // 50\%\_ and then %50\%\_%. The other way round, the outer ones would be escaped too and match
    // only themselves.
    EXPECT_EQ(EmployeeStore::findAllStatement({std::nullopt, QStringLiteral("50%_"), std::nullopt, false}).args.first().toText(),
              QStringLiteral("%50\\%\\_%"));
}

TEST_F(EmployeeStoreTest, ListsOfTheDeviceAndKeywordSearch) {
    AiEmployeeEntity pinned = employeeRecord(QStringLiteral("1"), QStringLiteral("置顶"), idA());
    pinned.isPinned = 1;
    // A high sort order on the pinned record: it still has to come first, because is_pinned is
    // sorted before sort_order.
    pinned.sortOrder = 9;
    AiEmployeeEntity first = employeeRecord(QStringLiteral("2"), QStringLiteral("50% 助手"), idA());
    AiEmployeeEntity second = employeeRecord(QStringLiteral("3"), QStringLiteral("500 助手"), idA());
    second.sortOrder = 1;
    // The only underscore in the records, and it is in a description, so finding it shows that the
    // keyword search covers that column.
    second.description = QStringLiteral("a_b");
    AiEmployeeEntity deleted = employeeRecord(QStringLiteral("4"), QStringLiteral("已删除"), idA());
    // Saved as already deleted, without going through deleteEmployee.
    deleted.deleted = 1;
    AiEmployeeEntity elsewhere = employeeRecord(QStringLiteral("5"), QStringLiteral("别处"), idB());
    for (const AiEmployeeEntity &e : {pinned, first, second, deleted, elsewhere})
        test::run(manager().saveEmployee(e));

    EXPECT_EQ(employeeNames(test::run(manager().getEmployees())),
              (QStringList{QStringLiteral("置顶"), QStringLiteral("50% 助手"), QStringLiteral("500 助手")}));
    // With both flags set the list also takes in the deleted record and the one of device B: 3 + 1
    // + 1 = 5.
    EXPECT_EQ(test::run(manager().getEmployees({true, true, std::nullopt, std::nullopt})).size(), 5);
    EXPECT_EQ(test::run(manager().getEmployees({false, false, QString(), std::nullopt})).size(), 3);
    // Without escaping, the percent sign would match any text and "500 助手" would be found as well,
    // since it contains a 0.
    EXPECT_EQ(employeeNames(test::run(manager().getEmployees({false, false, QStringLiteral("0%"), std::nullopt}))),
              QStringList{QStringLiteral("50% 助手")});
    // An unescaped underscore stands for any one character in LIKE and would match all three live
    // records.
    EXPECT_EQ(employeeNames(test::run(manager().getEmployees({false, false, QStringLiteral("_"), std::nullopt}))),
              QStringList{QStringLiteral("500 助手")});
    EXPECT_EQ(employeeNames(test::run(manager().getEmployees({false, false, QStringLiteral("助手"), std::nullopt}))).size(), 2);
    EXPECT_TRUE(test::run(manager().getEmployeeIncludingDeleted(QStringLiteral("4"))));
    EXPECT_FALSE(test::run(manager().getEmployee(QStringLiteral("4"))));
}

TEST_F(EmployeeStoreTest, EveryMemberReadsBackAndCellsOfTheWrongTypeFailAsTheMapFormDoes) {
    // Where a default is known from the checks below, the value here differs from it (role,
    // status, enableTools), so a column that was not written or not read would show in the
    // comparison.
    AiEmployeeEntity full = employeeRecord(QStringLiteral("full"), QStringLiteral("全员 👩‍💻"), idA());
    full.avatar = QStringLiteral("https://127.0.0.1/a.png");
    full.role = QStringLiteral("reviewer");
    full.status = QStringLiteral("paused");
    full.description = QStringLiteral("描述");
    full.systemPrompt = QStringLiteral("提示");
    full.provider = QStringLiteral("openai");
    full.model = QStringLiteral("m");
    full.apiBaseUrl = QStringLiteral("http://127.0.0.1:1/v1");
    full.modelConfig = QStringLiteral("{}");
    full.projectUuid = QStringLiteral("p");
    full.projectName = QStringLiteral("项目");
    full.projectContext = QStringLiteral("ctx");
    full.workPath = QStringLiteral("/tmp/w");
    full.enableTools = 0;
    full.enableMcp = 1;
    full.mcpConfig = QStringLiteral("[]");
    full.permissionConfig = QStringLiteral("{}");
    full.currentDeviceId = idB();
    full.autoApprove = 1;
    full.sortOrder = 7;
    full.isPinned = 1;
    // A deleted time alone does not hide a record. The deleted flag is not touched here, and
    // getEmployee still finds the row.
    full.deletedTime = Moment::fromMillisecondsSinceEpoch(3);
    test::run(manager().saveEmployee(full));
    test::run(manager().saveEmployee(employeeRecord(QStringLiteral("bare"), QStringLiteral("空"), idA())));
    EXPECT_EQ(*test::run(manager().getEmployee(QStringLiteral("full"))), full);
    EmployeeListOptions shown;
    // The record full has no apiKey, so a list read without the keys can be compared with it as a
    // whole.
    shown.withApiKeys = false;
    const QList<AiEmployeeEntity> listed = test::run(manager().getEmployees(shown));
    ASSERT_EQ(listed.size(), 2);
    // The pinned record comes first, which leaves bare at index 1 for the checks further down.
    EXPECT_EQ(listed[0], full);
    // NULL cells read as the map form's defaults.
    execA(QStringLiteral("UPDATE employees SET role = NULL, status = NULL, enable_tools = NULL WHERE uuid = 'bare'"));
    const AiEmployeeEntity bare = *test::run(manager().getEmployee(QStringLiteral("bare")));
    EXPECT_EQ(bare.role, QStringLiteral("assistant"));
    EXPECT_EQ(bare.status, QStringLiteral("active"));
    EXPECT_EQ(bare.enableTools, 1);

    // The field set is the assignment put into the UPDATE; message is the exact error text, or
    // null where the row must still read.
    const struct {
        const char *set;
        const char *message;
    } cases[] = {
        {"enable_tools = 'yes'", "AiEmployeeEntity: \"enableTools\" must be an integer"},
        {"name = X'41'", "AiEmployeeEntity: \"name\" must be a text"},
        {"avatar = X'41'", nullptr},
        {"create_time = 9000000000000000", "AiEmployeeEntity: \"createTime\" must be a date-time within range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        // The assignment names a column, which cannot be a bound value, so it is spliced into the
        // text. X'41' is a blob literal, and SQLite keeps a blob as a blob whatever the column's
        // declared type.
        execA(QStringLiteral("UPDATE employees SET %1 WHERE uuid = 'bare'").arg(QLatin1String(c.set)));
        // The lists with and without API keys must treat a damaged cell alike.
        for (const bool withKeys : {true, false}) {
            EmployeeListOptions options;
            options.withApiKeys = withKeys;
            try {
                const QList<AiEmployeeEntity> read = test::run(manager().getEmployees(options));
                // Reached only if the read did not throw, which is right just for the case without
                // a message.
                EXPECT_FALSE(c.message) << "read";
                // A blob reads as absent, as in the map form.
                EXPECT_EQ(read.size(), 2);
                EXPECT_FALSE(read.value(1).avatar);
            } catch (const std::invalid_argument &error) {
                EXPECT_TRUE(c.message);
                EXPECT_STREQ(error.what(), c.message ? c.message : "");
            }
        }
        // Puts back every column the cases touch, whichever one was changed, so that the next case
        // starts from a readable row. The list read after it confirms that the error does not
        // outlast the bad cell.
        execA(QStringLiteral("UPDATE employees SET enable_tools = 1, name = '空', avatar = NULL, create_time = 1 WHERE uuid = 'bare'"));
        EXPECT_EQ(test::run(manager().getEmployees(shown)).size(), 2);
    }
}

TEST_F(EmployeeStoreTest, CreationFillsTheDevices) {
    // An absent deviceId becomes the manager's own device. An absent currentDeviceId becomes the
    // record's deviceId after that step, not the manager's: with "owner" given and no current
    // device, both end as "owner".
    struct Case {
        std::optional<QString> deviceId, currentDeviceId;
        QString expectedDevice, expectedCurrent;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, idA(), idA()},
        {QStringLiteral("owner"), std::nullopt, QStringLiteral("owner"), QStringLiteral("owner")},
        {std::nullopt, QStringLiteral("runner"), idA(), QStringLiteral("runner")},
        {QStringLiteral("owner"), QStringLiteral("runner"), QStringLiteral("owner"), QStringLiteral("runner")},
    };
    int n = 0;
    for (const Case &c : cases) {
        AiEmployeeEntity e = employeeRecord(QStringLiteral("c%1").arg(n++), QStringLiteral("新员工"), c.deviceId);
        e.currentDeviceId = c.currentDeviceId;
        const AiEmployeeEntity created = test::run(manager().createEmployee(e));
        EXPECT_EQ(created.deviceId, c.expectedDevice);
        EXPECT_EQ(created.currentDeviceId, c.expectedCurrent);
        // The record came in with times 1 and 2, so equal times mean that creation set them
        // itself.
        EXPECT_EQ(created.createTime, created.updateTime);
        // The returned entity must match the stored row, including the devices and times that
        // creation filled in.
        EXPECT_EQ(test::run(manager().getEmployee(e.uuid))->toMap(), created.toMap());
    }
}

TEST_F(EmployeeStoreTest, ChangesAnnounceThemselves) {
    // Recording starts before the first change, so the list holds the events of the whole
    // sequence.
    EventRecorder<EmployeeChangeEvent> events(manager().onEmployeeEvent());
    AiEmployeeEntity e = employeeRecord(QStringLiteral("e"), QStringLiteral("小助手"), idA());
    test::run(manager().saveEmployee(e));
    test::run(manager().updateEmployee(e));
    test::run(manager().deleteEmployee(QStringLiteral("e")));
    test::run(manager().saveEmployee(e)); // a soft-deleted one is not found live: created
    test::run(manager().updateCurrentDeviceId(QStringLiteral("e"), idB()));
    // Moving an unknown employee sends no event, while deleting one still does: the seven calls
    // give six events.
    test::run(manager().updateCurrentDeviceId(QStringLiteral("nobody"), idB()));
    test::run(manager().deleteEmployee(QStringLiteral("nobody")));
    const QList<EmployeeChangeEvent> seen = events.events();
    EXPECT_EQ(employeeChangeTypes(seen),
              (QList<EmployeeChangeType>{EmployeeChangeType::created, EmployeeChangeType::updated,
                                         EmployeeChangeType::deleted, EmployeeChangeType::created,
                                         EmployeeChangeType::updated, EmployeeChangeType::deleted}));
    // A deletion's event carries no employee, so a listener has to go by employeeId.
    EXPECT_FALSE(seen[2].employee);
    EXPECT_EQ(seen[4].employee->currentDeviceId, idB());
    EXPECT_EQ(seen.last().employeeId, QStringLiteral("nobody"));
    // Counts deleted rows too. Saving again after the soft delete took over the old row and did
    // not add a second one with the same uuid.
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM employees")), 1);
    // The service hands out the same manager instance, so changes made through either reach the
    // same listeners.
    EXPECT_EQ(&EmployeeConfigService::getInstance(idA()).employeeManager(), &manager());
    EXPECT_NE(&EmployeeManager::getInstance(idB()), &manager());
    EXPECT_EQ(&EmployeeConfigService::getInstance(idA()), &EmployeeConfigService::getInstance(idA()));
    EXPECT_EQ(toString(EmployeeChangeType::updated), QStringLiteral("EmployeeChangeType.updated"));

    // A failed write announces nothing.
    execA(QStringLiteral("CREATE TRIGGER refuse_employees BEFORE INSERT ON employees BEGIN SELECT RAISE(ABORT, 'full'); END"));
    // A new recorder; that it stays empty also shows that earlier events are not replayed to a
    // late listener.
    EventRecorder<EmployeeChangeEvent> late(manager().onEmployeeEvent());
    EXPECT_THROW(test::run(manager().updateEmployee(e)), SqliteError);
    EXPECT_TRUE(late.events().isEmpty());
}

// Each change is stamped after the record's last time, so that a device keeping the newer copy
// takes it: two changes within one millisecond, or after a time another device's clock set ahead.
TEST_F(EmployeeStoreTest, EachChangeIsStampedAfterTheRecordsLastTime) {
    // One hour ahead, 3,600,000 ms, so a stamp taken from this device's clock alone would be
    // earlier than the row's time.
    const Moment ahead = Moment::now().addMilliseconds(60 * 60 * 1000);
    AiEmployeeEntity e = employeeRecord(QStringLiteral("e"), QStringLiteral("小助手"), idA());
    e.updateTime = ahead;
    test::run(manager().saveEmployee(e));
    std::int64_t last = ahead.millisecondsSinceEpoch();
    for (int i = 0; i < 3; ++i) {
        AiEmployeeEntity older = e; // a copy read before the last change, with its older time
        // The time of 2 ms makes sure the new stamp is built on the row's time: one built on the
        // passed entity would fall back to the present, an hour too early.
        older.updateTime = Moment::fromMillisecondsSinceEpoch(2);
        test::run(manager().updateEmployee(older));
        const std::int64_t now = test::run(manager().getEmployee(QStringLiteral("e")))->updateTime.millisecondsSinceEpoch();
        EXPECT_GT(now, last) << "change " << i;
        last = now;
        // The moves go to B, A and B in turn. Moving is a change like any other and must push the
        // time on as well.
        test::run(manager().updateCurrentDeviceId(QStringLiteral("e"), i % 2 ? idA() : idB()));
        const std::int64_t moved = test::run(manager().getEmployee(QStringLiteral("e")))->updateTime.millisecondsSinceEpoch();
        EXPECT_GT(moved, last) << "move " << i;
        last = moved;
    }
}

TEST_F(EmployeeStoreTest, SoftDeleteStampsBothTimes) {
    test::run(store().save(employeeRecord(QStringLiteral("e"), QStringLiteral("n"), idA())));
    test::run(store().remove(QStringLiteral("e")));
    const AiEmployeeEntity deleted = *test::run(store().findIncludingDeleted(QStringLiteral("e")));
    EXPECT_EQ(deleted.deleted, 1);
    // One time is written to both columns, so the deletion carries the same stamp as the change
    // that a sync compares.
    EXPECT_EQ(deleted.deletedTime, deleted.updateTime);
    // Building a store on a device that is not initialised does not throw; the error comes when a
    // query runs.
    EmployeeStore unopened(uninitialisedDevice());
    try {
        test::run(unopened.find(QStringLiteral("e")));
        // Reached only if find returned, since the message can be compared only by catching the
        // error here.
        ADD_FAILURE();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "EmployeeStore: DatabaseManager 未初始化，请先调用 initialize()。");
    }
}

// A copy merged from another device as a delete starts (its time set ahead by that device's
// clock), written before the delete's write: the deletion that covers that copy is stamped after
// its time, or the devices keep the copy and the employee comes back. (A delete that read the row
// first wrote over the copy with the time it had read.)
TEST_F(EmployeeStoreTest, ADeleteOverACopyMergedAsItStartsIsStampedAfterThatCopy) {
    EmployeeStore employees = store();
    test::run(employees.save(employeeRecord(QStringLiteral("e"), QStringLiteral("小助手 🌏"), idA())));
    AiEmployeeEntity merged = employeeRecord(QStringLiteral("e"), QStringLiteral("小助手 🌏"), idA());
    merged.updateTime = Moment::now().addMilliseconds(60 * 60 * 1000);
    // A QCoro task starts running when it is called, not when it is awaited. Both operations are
    // therefore under way before the first run below, and their order here is what sets up the
    // overlap.
    QCoro::Task<> removing = employees.remove(QStringLiteral("e"));
    QCoro::Task<> merging = employees.save(merged); // the worker runs it before the delete's next job
    // A task can be moved but not copied, so it is handed over to run.
    test::run(std::move(removing));
    test::run(std::move(merging));
    const AiEmployeeEntity stored = *test::run(employees.findIncludingDeleted(QStringLiteral("e")));
    const std::int64_t copyTime = merged.updateTime.millisecondsSinceEpoch();
    // Either order of the two writes is accepted. What must not happen is a deleted row whose time
    // is not later than the copy's, because another device would then keep the copy.
    if (stored.deleted == 1) { // the deletion came last: after the copy's time
        EXPECT_GT(stored.updateTime.millisecondsSinceEpoch(), copyTime);
        EXPECT_EQ(stored.deletedTime, std::optional<Moment>(stored.updateTime));
    } else { // the copy came last, whole
        EXPECT_EQ(stored.updateTime.millisecondsSinceEpoch(), copyTime);
        // The copy has no deleted time; one left here would mean that parts of both writes were
        // mixed.
        EXPECT_FALSE(stored.deletedTime);
    }
}

// A deleted employee's times come from the row: after one set ahead, and a second delete after the first.
TEST_F(EmployeeStoreTest, ADeleteIsStampedAfterTheRowsTime) {
    EmployeeStore employees = store();
    AiEmployeeEntity e = employeeRecord(QStringLiteral("e"), QStringLiteral("n"), idA());
    // A year in milliseconds is 31,536,000,000, more than a 32-bit int holds, so the LL suffix
    // makes the whole product 64-bit.
    e.updateTime = Moment::now().addMilliseconds(365LL * 24 * 60 * 60 * 1000);
    test::run(employees.save(e));
    test::run(employees.remove(QStringLiteral("e")));
    const AiEmployeeEntity first = *test::run(employees.findIncludingDeleted(QStringLiteral("e")));
    EXPECT_EQ(first.deleted, 1);
    // The clock is a year behind the row, so the stamp is the smallest later one: the row's time
    // plus 1 ms.
    EXPECT_EQ(first.updateTime.millisecondsSinceEpoch(), e.updateTime.millisecondsSinceEpoch() + 1);
    EXPECT_EQ(first.deletedTime, std::optional<Moment>(first.updateTime));
    // Deleting a row that is already deleted is still a change and moves its time on.
    test::run(employees.remove(QStringLiteral("e")));
    EXPECT_GT(test::run(employees.findIncludingDeleted(QStringLiteral("e")))->updateTime.millisecondsSinceEpoch(),
              first.updateTime.millisecondsSinceEpoch());
    test::run(employees.remove(QStringLiteral("nobody"))); // no row: nothing written, no error
    EXPECT_FALSE(test::run(employees.findIncludingDeleted(QStringLiteral("nobody"))));
}

TEST(EmployeeEntityMap, KeysCopiesAndTextForm) {
    AiEmployeeEntity e = employeeRecord(QStringLiteral("emp-1"), QStringLiteral("研究员"), QStringLiteral("dev-a"));
    e.provider = QStringLiteral("openai");
    e.model = QStringLiteral("gpt-4o");
    e.apiKey = QStringLiteral("sk-map-form");
    e.projectUuid = QStringLiteral("p1");
    e.deletedTime = Moment::fromMillisecondsSinceEpoch(1700000000000);
    // Compared as text with the fixture, so renaming or reordering a key fails here.
    EXPECT_EQ(e.toMap().dump(), recordFixture(QStringLiteral("employee.json")).dump());
    EXPECT_EQ(AiEmployeeEntity::fromMap(e.toMap()), e);
    EXPECT_EQ(e.toString(), QStringLiteral("AiEmployeeEntity(uuid: emp-1, name: 研究员, provider: openai, model: gpt-4o)"));

    AiEmployeeChanges changes;
    // The spelled-out type matters: a bare nullopt, as on model below, is taken as not given and
    // keeps the old value.
    changes.projectUuid = std::optional<QString>(); // an explicit null clears
    changes.model = std::nullopt;                   // not given keeps
    const AiEmployeeEntity copy = e.copyWith(changes);
    EXPECT_FALSE(copy.projectUuid);
    EXPECT_EQ(copy.model, QStringLiteral("gpt-4o"));

    // Only uuid and name are given. A missing creation time reads as the epoch, 0, and the other
    // members get their defaults.
    const AiEmployeeEntity sparse = AiEmployeeEntity::fromMap(Json{{"uuid", "u"}, {"name", "n"}});
    EXPECT_EQ(sparse.createTime.millisecondsSinceEpoch(), 0);
    EXPECT_EQ(sparse.enableTools, 1);
    EXPECT_EQ(sparse.role, QStringLiteral("assistant"));
    EXPECT_THROW(AiEmployeeEntity::fromMap(Json{{"uuid", "u"}, {"name", 1}}), std::invalid_argument);
    // Flags such as isPinned are integers in the map, and a JSON true is not converted to 1.
    EXPECT_THROW(AiEmployeeEntity::fromMap(Json{{"uuid", "u"}, {"name", "n"}, {"isPinned", true}}), std::invalid_argument);
    EXPECT_THROW(AiEmployeeEntity::fromMap(Json{{"uuid", "u"}, {"name", "n"}, {"createTime", 9000000000000000LL}}),
                 std::invalid_argument);

    // Returns a changed copy with a new update time and leaves e as it was, so the two times can
    // be compared below.
    const AiEmployeeEntity withServers =
        e.setMcpConfigs({McpServerConfig::stdio(QStringLiteral("fs"), QStringLiteral("npx"))});
    // The record holds its servers as JSON text, which parseList turns back into entries.
    EXPECT_EQ(McpServerConfig::parseList(withServers.mcpConfig).first().name, QStringLiteral("fs"));
    EXPECT_GT(withServers.updateTime, e.updateTime);
}
