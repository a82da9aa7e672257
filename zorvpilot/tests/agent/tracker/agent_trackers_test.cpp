/*
 * Checks how tool calls are turned into token counts and file operation records. The token tests
 * feed usage reports into one tracker and read the sums back by message and by conversation. The
 * table-driven test calls buildEntity directly, with no store behind the tracker, to see which
 * type, size and extra data are drawn from a call's arguments and result text. The fixture test
 * goes the whole way: onToolResult writes to device A's database, and the rows are read back
 * through the tracker and by plain SQL. Those writes are not awaited, so the helper stored polls
 * for them before rows are compared.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/agent/tracker/file_operation_tracker.h"
#include "zorvpilot/agent/tracker/token_usage_tracker.h"
#include "zorvpilot/llm/llm_types.h"
#include "zorvpilot/persistence/stores/file_operation_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// The tracker writes into device A's database, the same one intA queries, so a test can check the
// table itself as well as what the tracker returns.
class FileOperationTrackerTest : public TwoDeviceStoreTest {
protected:
    void SetUp() override {
        TwoDeviceStoreTest::SetUp();
        // Built after the base class's SetUp because the store is made on deviceA().
        tracker = std::make_unique<FileOperationTracker>(QStringLiteral("emp"),
                                                         std::make_shared<FileOperationStore>(deviceA()));
    }
    // Polls until at least the expected number of rows is there, since onToolResult gives the
    // caller nothing to wait on. The test is `>=` so that surplus rows end the wait too and show
    // up in the caller's exact size check. On a time-out the expectation fails and the rows of the
    // last poll are still returned.
    QList<FileOperationEntity> stored(std::int64_t expected) {
        QList<FileOperationEntity> rows;
        EXPECT_TRUE(test::waitUntil([&] {
            rows = test::run(tracker->getOperations(100, 0));
            return rows.size() >= expected;
        }));
        return rows;
    }
    std::unique_ptr<FileOperationTracker> tracker;
};

// An empty optional stands for a count the report leaves out, which is different from a reported
// 0. Reasoning tokens are left out unless a test gives them.
LlmUsage usageOf(std::optional<qint64> prompt, std::optional<qint64> completion, std::optional<qint64> total,
                 std::optional<qint64> reasoning = std::nullopt) {
    LlmUsage usage;
    usage.promptTokens = prompt;
    usage.completionTokens = completion;
    usage.totalTokens = total;
    usage.reasoningTokens = reasoning;
    return usage;
}

} // namespace

TEST(TokenUsageTrackerTest, ReportsAddUpPerMessageAndPerConversation) {
    TokenUsageTracker tracker;
    // An unknown conversation reads as a zero record, while an unknown message reads as no record
    // at all. Callers must check the message's optional before using it.
    EXPECT_EQ(tracker.getSessionUsage(QStringLiteral("e")), TokenUsageRecord::zero());
    EXPECT_FALSE(tracker.getMessageUsage(QStringLiteral("m1")));
    tracker.accumulate(QStringLiteral("e"), QStringLiteral("m1"), usageOf(0, 0, 0, 0));
    tracker.accumulate(QStringLiteral("e"), QStringLiteral("m1"), LlmUsage{});
    EXPECT_FALSE(tracker.getMessageUsage(QStringLiteral("m1"))); // empty reports change nothing
    tracker.accumulate(QStringLiteral("e"), QStringLiteral("m1"), usageOf(100, 20, 120, 5));
    // The missing completion count adds nothing and does not reset the 20 already there. For m1
    // the sums are prompt 100 + 130 = 230, completion 20, total 120 + 130 = 250 and reasoning 5.
    tracker.accumulate(QStringLiteral("e"), QStringLiteral("m1"), usageOf(130, std::nullopt, 130));
    tracker.accumulate(QStringLiteral("e"), QStringLiteral("m2"), usageOf(1, 1, 2));
    EXPECT_EQ(*tracker.getMessageUsage(QStringLiteral("m1")), (TokenUsageRecord{230, 20, 250, 5}));
    // The conversation adds m2's 1, 1 and 2 to m1's sums: 231, 21 and 252, with reasoning still 5.
    EXPECT_EQ(tracker.getSessionUsage(QStringLiteral("e")), (TokenUsageRecord{231, 21, 252, 5}));
    // Clearing drops both views: the conversation goes back to an empty record and the message to
    // none.
    tracker.clearAll();
    EXPECT_TRUE(tracker.getSessionUsage(QStringLiteral("e")).isEmpty());
    EXPECT_FALSE(tracker.getMessageUsage(QStringLiteral("m2")));
}

TEST(FileOperationRecording, WhatEachToolResultBecomes) {
    // A null store is enough here because buildEntity only makes the entity and the test stores
    // nothing.
    FileOperationTracker tracker(QStringLiteral("emp"), nullptr);
    // One tool call with the entity expected from it. An empty extra or size means the entity must
    // not carry that value, not that it goes unchecked.
    struct Case {
        const char *name;
        const char *tool;
        Json arguments;
        bool isError;
        const char *result;
        std::optional<FileOperationType> type; // none: nothing recorded
        std::optional<Json> extra;
        std::optional<std::int64_t> size;
    };
    // The result texts carry decoys. In "/size 7/b 99.txt (12 bytes)" the size is 12, not the 7 or
    // 99 of the path, and the failed call's "size 5" gives no size. Both patch cases set
    // create_if_missing, yet just the one whose result says CREATED becomes a created file, so the
    // flag alone does not decide the type. patchCount is the length of the patches array, here 2.
    const Case cases[] = {
        {"write", "file_write", {{"path", "/w/a.txt"}}, false, "文件写入成功: /w/a.txt (2048 bytes)",
         FileOperationType::modified, std::nullopt, 2048},
        {"append", "file_write", {{"path", "/w/a.txt"}, {"append", true}}, false, "Wrote 2048 bytes",
         FileOperationType::modified, Json{{"append", true}}, 2048},
        {"digits and size in the path", "file_write", {{"path", "/size 7/b 99.txt"}}, false,
         "文件写入成功: /size 7/b 99.txt (12 bytes)", FileOperationType::modified, std::nullopt, 12},
        {"size after the word", "file_copy", {{"path", "/w/c"}, {"source", "/w/a"}}, false, "SIZE: 10",
         FileOperationType::created, Json{{"source", "/w/a"}}, 10},
        {"patch creating", "file_patch", {{"path", "/w/p"}, {"create_if_missing", true}, {"patches", {1, 2}}}, false,
         "File CREATED with 2 patches", FileOperationType::created, Json{{"patchCount", 2}, {"createIfMissing", true}},
         std::nullopt},
        {"patch of an existing file", "file_patch", {{"path", "/w/p"}, {"create_if_missing", true}}, false,
         "Applied 1 patch", FileOperationType::modified, Json{{"createIfMissing", true}}, std::nullopt},
        {"delete of a folder", "file_delete", {{"path", "/w/d"}, {"is_directory", true}}, false, "deleted",
         FileOperationType::deleted, Json{{"isDirectory", true}}, std::nullopt},
        {"directory", "directory_create", {{"path", "/w/新目录"}}, false, "ok", FileOperationType::created,
         std::nullopt, std::nullopt},
        {"failed call", "file_write", {{"path", "/ro/a"}}, true, "Permission denied, size 5",
         FileOperationType::modified, std::nullopt, std::nullopt},
        {"read is never recorded", "file_read", {{"path", "/w/a.txt"}}, false, "2048 bytes", std::nullopt,
         std::nullopt, std::nullopt},
        {"no path", "file_write", Json::object(), false, "ok", std::nullopt, std::nullopt, std::nullopt},
        {"empty path", "file_write", {{"path", ""}}, false, "ok", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Cases without a type end here. The file_read case is not passed to buildEntity; the
        // fixture test below sends such a call through onToolResult instead.
        if (!c.type) {
            // Tools outside the five are ignored before anything is built.
            if (QString::fromUtf8(c.tool) != QLatin1String("file_read")) {
                // A path that is missing and one that is empty must both give no entity, even
                // though the tool is one that gets recorded.
                EXPECT_FALSE(tracker.buildEntity(c.arguments, c.isError, QString::fromUtf8(c.result), QStringLiteral("c"),
                                                 QString::fromUtf8(c.tool), std::nullopt))
                    << c.name;
            }
            continue;
        }
        const auto entity = tracker.buildEntity(c.arguments, c.isError, QString::fromUtf8(c.result), QStringLiteral("c1"),
                                                QString::fromUtf8(c.tool), QStringLiteral("m1"));
        ASSERT_TRUE(entity) << c.name;
        EXPECT_EQ(entity->operationType, *c.type) << c.name;
        // Presence is compared first, so an extra on one side alone fails here; the contents are
        // compared after that if both sides have one.
        EXPECT_EQ(entity->extra.has_value(), c.extra.has_value()) << c.name;
        if (entity->extra && c.extra) {
            EXPECT_EQ(entity->extra->dump(), c.extra->dump()) << c.name;
        }
        // Both sides are optionals, so a size wrongly found for a failed call differs from the
        // expected empty one.
        EXPECT_EQ(entity->fileSize, c.size) << c.name;
        EXPECT_EQ(entity->success, !c.isError) << c.name;
        // The error message must be there exactly when the call failed, so a successful result's
        // text must not end up in it.
        EXPECT_EQ(entity->errorMessage.has_value(), c.isError) << c.name;
        EXPECT_EQ(entity->messageId, QStringLiteral("m1")) << c.name;
        EXPECT_EQ(entity->toolCallId, QStringLiteral("c1")) << c.name;
    }
}

TEST_F(FileOperationTrackerTest, ResultsGoToTheFileOperationsTableUnderTheirMessage) {
    tracker->onToolResult(Json{{"path", "/w/a.txt"}}, false, QStringLiteral("(3 bytes)"), QStringLiteral("c1"),
                          QStringLiteral("file_write"), QStringLiteral("m1"));
    // The first row has to be stored before the clock is read below, or its time could equal that
    // of the later rows.
    ASSERT_EQ(stored(1).size(), 1);
    // The next rows get a later time, so "oldest first" has one answer.
    const std::int64_t first = Moment::now().millisecondsSinceEpoch();
    // Waits for a strictly later millisecond, since rows with equal times would have no fixed
    // order.
    ASSERT_TRUE(test::waitUntil([&] { return Moment::now().millisecondsSinceEpoch() > first; }));
    // The read comes between recorded calls, so four calls in total must leave three rows.
    tracker->onToolResult(Json{{"path", "/w/a.txt"}}, false, QStringLiteral("abc"), QStringLiteral("c2"),
                          QStringLiteral("file_read"), QStringLiteral("m1"));
    // A failed delete is still recorded, with its error text, under the message that made the
    // call.
    tracker->onToolResult(Json{{"path", "/ro/b"}}, true, QStringLiteral("Permission denied"), QStringLiteral("c3"),
                          QStringLiteral("file_delete"), QStringLiteral("m1"));
    tracker->onToolResult(Json{{"path", "/w/d"}}, false, QStringLiteral("ok"), QStringLiteral("c4"),
                          QStringLiteral("directory_create"), QStringLiteral("m2"));
    const QList<FileOperationEntity> all = stored(3);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM file_operations WHERE tool_name = 'file_read'")), 0);
    // Message m1 made calls c1, c2 and c3, but c2 was a read, so c1 and c3 remain; c4 belongs to
    // m2.
    const QList<FileOperationEntity> ofM1 = test::run(tracker->getOperationsByMessage(QStringLiteral("m1")));
    ASSERT_EQ(ofM1.size(), 2);
    EXPECT_EQ(ofM1[0].toolCallId, QStringLiteral("c1")); // oldest first
    // The 3 comes from the result text "(3 bytes)", which shows that the parsed size survives the
    // trip through the database.
    EXPECT_EQ(ofM1[0].fileSize, 3);
    EXPECT_FALSE(ofM1[1].success);
    EXPECT_EQ(ofM1[1].errorMessage, QStringLiteral("Permission denied"));
    // Clearing must remove the rows of both messages, which is why the listing afterwards is not
    // limited to one message.
    test::run(tracker->clear());
    EXPECT_TRUE(test::run(tracker->getOperations()).isEmpty());
}
