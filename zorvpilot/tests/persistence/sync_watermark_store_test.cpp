/*
 * Checks how SyncWatermarkStore keeps a last and a clear number for each pair of employee and
 * device, and how MessageStore numbers new messages from them. Most steps write a number and read
 * it back, so a step's expected value depends on the ones before it. The last test covers the
 * entity's map form without a store.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {
class SyncWatermarkStoreTest : public TwoDeviceStoreTest {
protected:
    SyncWatermarkStore watermarks() { return SyncWatermarkStore(deviceA()); }
};
} // namespace

TEST_F(SyncWatermarkStoreTest, LastSeqRisesOnlyByTheMaximumRule) {
    // Without a row the last number reads as 0, while the clear number reads as absent.
    EXPECT_EQ(test::run(watermarks().getLastSeq(QStringLiteral("e1"), idA())), 0);
    EXPECT_FALSE(test::run(watermarks().getClearSeq(QStringLiteral("e1"), idA())));
    struct Step {
        std::int64_t seq;
        bool enforceMax;
        std::int64_t expected;
    };
    // A new row; a lower value with and without the rule; a higher one.
    for (const Step &s : {Step{9, true, 9}, Step{5, true, 9}, Step{5, false, 5}, Step{12, true, 12}}) {
        // All steps work on one row: 9 is stored, 5 is ignored under the rule, 5 without the rule
        // lowers the value, and 12 raises it again.
        test::run(watermarks().resetLastSeq(QStringLiteral("e1"), s.seq, idA(), s.enforceMax));
        EXPECT_EQ(test::run(watermarks().getLastSeq(QStringLiteral("e1"), idA())), s.expected) << s.seq;
    }
    // A missing row is also created when the rule is off, and it starts without a clear number.
    test::run(watermarks().resetLastSeq(QStringLiteral("e2"), 5, idA(), false));
    const SyncWatermarkEntity created = *test::run(watermarks().getWatermark(QStringLiteral("e2"), idA()));
    EXPECT_EQ(created.lastSeq, 5);
    EXPECT_FALSE(created.clearSeq);
}

TEST_F(SyncWatermarkStoreTest, ClearNumbersNeverMoveBack) {
    test::run(watermarks().resetLastSeq(QStringLiteral("e1"), 55, idA()));
    test::run(watermarks().setClearSeq(QStringLiteral("e1"), 40, idA()));
    SyncWatermarkEntity row = *test::run(watermarks().getWatermark(QStringLiteral("e1"), idA()));
    EXPECT_EQ(row.clearSeq, 40);
    EXPECT_EQ(row.lastSeq, 55);
    // A lower clear number is ignored: 30 after 40 leaves 40.
    test::run(watermarks().setClearSeq(QStringLiteral("e1"), 30, idA()));
    EXPECT_EQ(test::run(watermarks().getClearSeq(QStringLiteral("e1"), idA())), 40);
    // Setting a clear number creates a missing row, with the last number at 0.
    test::run(watermarks().setClearSeq(QStringLiteral("fresh"), 40, idA()));
    row = *test::run(watermarks().getWatermark(QStringLiteral("fresh"), idA()));
    EXPECT_EQ(row.lastSeq, 0);
    EXPECT_EQ(row.clearSeq, 40);

    test::run(watermarks().clearClearSeq(QStringLiteral("e1"), idA()));
    EXPECT_FALSE(test::run(watermarks().getClearSeq(QStringLiteral("e1"), idA())));
    // Removing a clear number, by contrast, creates no row.
    test::run(watermarks().clearClearSeq(QStringLiteral("missing"), idA()));
    EXPECT_FALSE(test::run(watermarks().getWatermark(QStringLiteral("missing"), idA())));

    // After a clear at 40 new messages of the device number from 56 (the last_seq wins here).
    MessageStore messages(deviceA());
    // The message belongs to e9, which has no watermark, yet it gets 55 + 1 from e1's row:
    // numbering runs per device, across employees.
    test::run(messages.addWithDeviceId(idA(), storeMessage(QStringLiteral("m"), QStringLiteral("e9"), MessageRole::user, 1)));
    EXPECT_EQ(test::run(messages.find(QStringLiteral("m")))->seq, 56);
}

// Concurrent raises of one watermark keep the largest value.
TEST_F(SyncWatermarkStoreTest, ConcurrentRaisesKeepTheLargest) {
    // A named store, because the tasks outlive the statement that creates them and a temporary
    // would be gone by then.
    SyncWatermarkStore store = watermarks();
    std::vector<QCoro::Task<>> raises;
    for (int seq : {7, 30, 3, 29, 11})
        raises.push_back(store.resetLastSeq(QStringLiteral("e1"), seq, idA()));
    // The lambda needs a name as well: its captures live in the lambda object, which has to
    // outlast the coroutine using them. All five calls are made before the first one is awaited.
    auto all = [&]() -> QCoro::Task<> {
        for (auto &task : raises)
            co_await std::move(task);
    };
    test::run(all());
    // The largest value is second of the five, so plain last-write-wins would leave 11 here.
    EXPECT_EQ(test::run(store.getLastSeq(QStringLiteral("e1"), idA())), 30);
}

TEST(SyncWatermarkEntityMap, KeysDefaultsAndTimes) {
    SyncWatermarkEntity w;
    w.employeeId = QStringLiteral("e1");
    w.deviceId = QStringLiteral("dev-a");
    w.lastSeq = 55;
    w.updateTime = Moment::fromMillisecondsSinceEpoch(1700000000123);
    EXPECT_EQ(w.toMap().dump(), recordFixture(QStringLiteral("sync_watermark.json")).dump());
    EXPECT_EQ(SyncWatermarkEntity::fromMap(w.toMap()), w);
    // An update time of 0 is a valid value and reads as the epoch.
    const SyncWatermarkEntity sparse = SyncWatermarkEntity::fromMap(Json{{"employeeId", "e"}, {"updateTime", 0}});
    EXPECT_EQ(sparse.deviceId, QString());
    EXPECT_EQ(sparse.lastSeq, 0);
    EXPECT_EQ(sparse.updateTime.millisecondsSinceEpoch(), 0);
    EXPECT_THROW(SyncWatermarkEntity::fromMap(Json{{"lastSeq", 1}}), std::invalid_argument);
}
