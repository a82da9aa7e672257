// Another device's records merged into this device's agent database while this device changes
// the same records: each kind's merge against a local write that commits between its read and its
// write, on two real agent databases.
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "zorvpilot/persistence/stores/global_skill_store.h"
#include "zorvpilot/persistence/stores/session_store.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/service/message_store_service.h"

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

// Another device's messages are checked against the conversations that hold their ids and
// written in one transaction: a local message that takes one of those ids while the merge runs,
// after its check and before its write, is not written over (the merge checked the owners first
// and added the messages in a second step, so the received copy replaced the local one and moved
// it into the other device's conversation).
TEST_F(AgentRecordMergeTest, ALocalMessageStoredWhileReceivedOnesAreMergedIsNotWrittenOver) {
    const QString shared = QStringLiteral("msg-shared");
    ChatMessage received = ChatMessage::user(QStringLiteral("那台设备的消息"), QStringLiteral("e-there"), shared,
                                             recordMergeAt(9));
    received.deviceId = idB();
    received.seq = 7;
    ChatMessage other = ChatMessage::user(QStringLiteral("另一条"), QStringLiteral("e-there"),
                                          QStringLiteral("msg-other"), recordMergeAt(9));
    other.deviceId = idB();
    other.seq = 8;
    const QString here = idA();
    std::optional<QCoro::Task<>> localWrite;
    AgentRecordMerge::setMergeGateForTests([&](QString device, QString key) -> QCoro::Task<> {
        if (device == here && key == shared && !localWrite)
            localWrite = test::spawnTask([&]() -> QCoro::Task<> {
                ChatMessage mine = ChatMessage::user(QStringLiteral("这台的消息"), QStringLiteral("e-here"), shared,
                                                     recordMergeAt(10));
                co_await MessageStoreService::getInstance(here).addMessage(here, mine);
            });
        co_return;
    });
    const auto ungate = qScopeGuard([] { AgentRecordMerge::setMergeGateForTests({}); });
    test::run(AgentRecordMerge::forDevice(idA()).receivedMessages({received, other}));
    AgentRecordMerge::setMergeGateForTests({});
    ASSERT_TRUE(localWrite);
    test::run(std::move(*localWrite));

    const SqlRows rows = rowsA(QStringLiteral("SELECT uuid, employee_id, device_id, content FROM messages ORDER BY uuid"));
    QStringList stored;
    for (const SqlRow &r : rows)
        stored << r.at(0).toText() + u' ' + r.at(1).toText() + u' ' + (r.at(2).toText() == idA() ? QStringLiteral("here") : QStringLiteral("there")) +
                      u' ' + r.at(3).toText();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("msg-other e-there there 另一条"),
                                   QStringLiteral("msg-shared e-here here 这台的消息")}))
        << stored.join(u'|').toStdString();
}
