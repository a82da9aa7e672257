// Another device's records merged into this device's agent database while this device changes
// the same records: each kind's merge against a local write that commits between its read and its
// write, on two real agent databases.
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "zorvpilot/persistence/stores/global_skill_store.h"
#include "zorvpilot/persistence/stores/session_store.h"
#include "zorvpilot/persistence/stores/skill_store.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace zorv;
using namespace zorv::pilot;

namespace {

constexpr std::int64_t kRecordMergeHour = 3'600'000;
Moment recordMergeAt(std::int64_t hour) { return Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + hour * kRecordMergeHour); }

// One kind as the case writes, merges and reads it; `write` posts its statement at once (the
// stores' handles are open), so a write started inside a merge reaches the database's queue
// before the merge writes.
struct RecordMergeKind {
    const char *name;
    std::function<QCoro::Task<>(DatabaseManager &, QString title, Moment at)> write;
    // The record `from` holds, merged into `into` as its device sends it.
    std::function<QCoro::Task<>(DatabaseManager &into, DatabaseManager &from)> merge;
    // The stored title and update time (milliseconds).
    std::function<std::pair<QString, std::int64_t>(DatabaseManager &)> stored;
};

class AgentRecordMergeTest : public fakes::TwoDeviceStoreTest {
protected:
    void TearDown() override {
        AgentRecordMerge::setMergeGateForTests({});
        TwoDeviceStoreTest::TearDown();
    }
};

} // namespace

// A record changed on two devices at once: the other device's older change is merged here while
// this device's own later change of it commits. The merge read the stored record, then wrote its
// choice over the local change that had committed meanwhile; the local change still went out, so
// each device kept the other's. The merge now reads and writes in one transaction, which the local
// write waits for: the later change ends on both devices.
TEST_F(AgentRecordMergeTest, ALocalChangeCommittedWhileAMergeRunsEndsTheSameOnBothDevices) {
    const QString uuid = QStringLiteral("rec-1");
    // A skill store that knows its table's columns writes without asking first.
    std::map<QString, std::shared_ptr<SkillStore>> skillStores;
    auto skillStore = [&](DatabaseManager &db) {
        std::shared_ptr<SkillStore> &s = skillStores[db.deviceId()];
        if (!s)
            s = std::make_shared<SkillStore>(db);
        return s;
    };
    const std::vector<RecordMergeKind> kinds = {
        {"employee",
         [uuid](DatabaseManager &db, QString title, Moment at) -> QCoro::Task<> {
             AiEmployeeEntity e;
             e.uuid = uuid;
             e.name = title;
             e.createTime = recordMergeAt(0);
             e.updateTime = at;
             co_await EmployeeStore(db).save(e);
         },
         [uuid](DatabaseManager &into, DatabaseManager &from) -> QCoro::Task<> {
             const std::optional<AiEmployeeEntity> e = co_await EmployeeStore(from).findIncludingDeleted(uuid);
             co_await AgentRecordMerge::forDevice(into.deviceId()).employee(*e, MergeSource::pushed);
         },
         [uuid](DatabaseManager &db) {
             const AiEmployeeEntity e = *test::run(EmployeeStore(db).findIncludingDeleted(uuid));
             return std::pair{e.name, e.updateTime.millisecondsSinceEpoch()};
         }},
        {"session",
         [uuid](DatabaseManager &db, QString title, Moment at) -> QCoro::Task<> {
             AiEmployeeSessionEntity s(uuid, recordMergeAt(0), at);
             s.title = title;
             co_await SessionStore(db).save(s);
         },
         [uuid](DatabaseManager &into, DatabaseManager &from) -> QCoro::Task<> {
             const std::optional<AiEmployeeSessionEntity> s = co_await SessionStore(from).find(uuid);
             co_await AgentRecordMerge::forDevice(into.deviceId()).session(*s, MergeSource::pushed);
         },
         [uuid](DatabaseManager &db) {
             const AiEmployeeSessionEntity s = *test::run(SessionStore(db).find(uuid));
             return std::pair{s.title, s.updateTime.millisecondsSinceEpoch()};
         }},
        {"skill",
         [uuid, skillStore](DatabaseManager &db, QString title, Moment at) -> QCoro::Task<> {
             AiEmployeeSkillEntity s;
             s.uuid = uuid;
             s.employeeId = QStringLiteral("e-1");
             s.name = title;
             s.createTime = recordMergeAt(0);
             s.updateTime = at;
             const std::shared_ptr<SkillStore> store = skillStore(db);
             co_await store->save(s);
         },
         [uuid](DatabaseManager &into, DatabaseManager &from) -> QCoro::Task<> {
             const std::optional<AiEmployeeSkillEntity> s = co_await SkillStore(from).findIncludingDeleted(uuid);
             co_await AgentRecordMerge::forDevice(into.deviceId()).skill(*s, MergeSource::pushed);
         },
         [uuid](DatabaseManager &db) {
             const AiEmployeeSkillEntity s = *test::run(SkillStore(db).findIncludingDeleted(uuid));
             return std::pair{s.name, s.updateTime.millisecondsSinceEpoch()};
         }},
        {"global skill",
         [uuid](DatabaseManager &db, QString title, Moment at) -> QCoro::Task<> {
             GlobalSkillEntity s;
             s.uuid = uuid;
             s.name = title;
             s.createTime = recordMergeAt(0);
             s.updateTime = at;
             co_await GlobalSkillStore(db).save(s);
         },
         [uuid](DatabaseManager &into, DatabaseManager &from) -> QCoro::Task<> {
             const std::optional<GlobalSkillEntity> s = co_await GlobalSkillStore(from).findIncludingDeleted(uuid);
             co_await AgentRecordMerge::forDevice(into.deviceId()).globalSkill(*s, MergeSource::pushed);
         },
         [uuid](DatabaseManager &db) {
             const GlobalSkillEntity s = *test::run(GlobalSkillStore(db).findIncludingDeleted(uuid));
             return std::pair{s.name, s.updateTime.millisecondsSinceEpoch()};
         }},
    };
    for (const RecordMergeKind &k : kinds) {
        SCOPED_TRACE(k.name);
        // Both devices hold it as of 08:00; the other one renames it at 10:00.
        test::run(k.write(deviceA(), QStringLiteral("原来的"), recordMergeAt(8)));
        test::run(k.write(deviceB(), QStringLiteral("原来的"), recordMergeAt(8)));
        test::run(k.write(deviceB(), QStringLiteral("那台先改的"), recordMergeAt(10)));
        // This device's rename at 11:00 starts while that copy's merge here is between its read
        // and its write.
        std::optional<QCoro::Task<>> localWrite;
        AgentRecordMerge::setMergeGateForTests([&, idA = idA()](QString device, QString key) -> QCoro::Task<> {
            if (device == idA && key == uuid && !localWrite)
                localWrite = test::spawnTask([&]() -> QCoro::Task<> {
                    co_await k.write(deviceA(), QStringLiteral("这台后改的"), recordMergeAt(11));
                });
            co_return;
        });
        test::run(k.merge(deviceA(), deviceB()));
        AgentRecordMerge::setMergeGateForTests({});
        ASSERT_TRUE(localWrite);
        test::run(std::move(*localWrite));
        // This device's record then goes to the other one.
        test::run(k.merge(deviceB(), deviceA()));

        for (DatabaseManager *db : {&deviceA(), &deviceB()}) {
            SCOPED_TRACE(db == &deviceA() ? "here" : "there");
            const auto [title, at] = k.stored(*db);
            EXPECT_EQ(title, QStringLiteral("这台后改的"));
            EXPECT_EQ(at, recordMergeAt(11).millisecondsSinceEpoch());
        }
    }
}
