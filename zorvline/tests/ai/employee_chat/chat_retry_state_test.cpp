// Retry progress as a conversation keeps it: read leniently from event data and metadata,
// written onto messages, and shown as status, error and detail texts.
#include "chat_message_fixture.h"
#include "features/ai/service/employee/chat_retry_state.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::chat_retry;
using namespace zorv::test;
using S = MessageProcessingStatus;

TEST(ChatRetryState, EventDataGivesProgressFromItsMapOrItsFlatKeys) {
    // The rows show how values are read. The text "3" becomes 3 and 4.9 is cut to 4. In a list of
    // errors 7 becomes "7", while null and empty texts are dropped; a lone text becomes a list of
    // one. For flags 1 and "true" count as true, "yes" does not. Data in which nothing usable is
    // found gives no progress at all, rather than an empty one.
    struct Case {
        const char *name;
        Json data;
        bool hasProgress;
        int attempt, maxRetries;
        QStringList errors;
        std::optional<QString> error;
        bool overflow, compressed;
    } cases[] = {
        {"status only", Json{{"messageId", "m"}, {"status", "streaming"}}, false, 0, 0, {}, std::nullopt, false, false},
        {"only an error", Json{{"error", "timeout"}}, true, 0, 0, {"timeout"}, QStringLiteral("timeout"), false, false},
        {"the map wins over flat keys",
         Json{{"retryProgress", {{"attempt", 2}, {"maxRetries", 5}, {"errors", {"a", 7, nullptr, ""}}}}, {"attempt", 9}},
         true, 2, 5, {"a", "7"}, std::nullopt, false, false},
        {"a map that is not one falls back", Json{{"retryProgress", "x"}, {"attempt", "3"}, {"maxRetries", 4.9}}, true,
         3, 4, {}, std::nullopt, false, false},
        {"lenient flags", Json{{"contextOverflow", 1}, {"contextCompressed", "true"}, {"errors", "只一个"}}, true, 0, 0,
         {"只一个"}, QStringLiteral("只一个"), true, true},
        {"texts that say nothing", Json{{"attempt", "abc"}, {"error", ""}, {"contextOverflow", "yes"}}, false, 0, 0, {},
         std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = progressFromEventData(c.data);
        ASSERT_EQ(p.has_value(), c.hasProgress);
        if (!p)
            continue;
        EXPECT_EQ(p->attempt, c.attempt);
        EXPECT_EQ(p->maxRetries, c.maxRetries);
        EXPECT_EQ(p->errors, c.errors);
        // The error is compared only in the rows that name one.
        if (c.error) {
            EXPECT_EQ(p->error, c.error);
        }
        EXPECT_EQ(p->contextOverflow, c.overflow);
        EXPECT_EQ(p->contextCompressed, c.compressed);
    }
    // A time for the next retry is enough to make a progress, even without an attempt or an error.
    EXPECT_EQ(progressFromEventData(Json{{"nextRetryAt", "2026-03-01T08:00:05Z"}, {"delayMs", 5000}})->nextRetryAt,
              Moment::utc(2026, 3, 1, 8, 0, 5));
    // An array is not a map, so it gives no progress.
    EXPECT_FALSE(progressFromValue(Json::array()));
}

TEST(ChatRetryState, StatusNamesAndUpdatesOfAMessage) {
    // Several names can lead to one status: "streaming" is read as processing and "sendFailed" as
    // failed. Case matters, and an unknown or empty name gives no value instead of a default, so
    // the caller can tell it from "none".
    const std::pair<const char *, std::optional<S>> names[] = {
        {"queued", S::queued},       {"processing", S::processing}, {"streaming", S::processing},
        {"retrying", S::retrying},   {"completed", S::completed},   {"failed", S::failed},
        {"sendFailed", S::failed},   {"exhausted", S::exhausted},   {"interrupted", S::interrupted},
        {"revoked", S::revoked},     {"none", S::none},             {"Retrying", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[name, status] : names)
        EXPECT_EQ(processingStatusFromString(QString::fromLatin1(name)), status) << name;

    ChatMessage m = userText("u1");
    m.metadata = Json{{"keep", 1}};
    m.processingError = QStringLiteral("old");
    // Without an error and a progress only the status changes. The old error text and the metadata
    // stay, so an update that says less does not wipe what is known.
    applyStatus(m, S::processing, std::nullopt, std::nullopt);
    EXPECT_EQ(m.processingStatus, S::processing);
    EXPECT_EQ(m.processingError, QStringLiteral("old"));
    EXPECT_EQ(m.metadata, (Json{{"keep", 1}}));

    pilot::AgentRetryProgress p;
    p.attempt = 2;
    // Zero means that the maximum is not known. The message then keeps its own count, the 3
    // expected below, and does not show "2/0".
    p.maxRetries = 0;
    p.errors = {QStringLiteral("e1"), QStringLiteral("e2")};
    p.contextOverflow = true;
    applyStatus(m, S::retrying, QStringLiteral("e2"), p);
    EXPECT_EQ(m.retryCount, 2);
    EXPECT_EQ(m.maxRetryCount, 3) << "a maximum of 0 leaves the count";
    EXPECT_EQ(m.processingError, QStringLiteral("e2"));
    EXPECT_EQ(m.metadata->at("keep"), 1);
    EXPECT_EQ(m.metadata->at("errors"), Json::array({"e1", "e2"}));
    EXPECT_EQ(m.metadata->at("contextOverflow"), true);
    // A flag that is false is left out, not written as false.
    EXPECT_FALSE(m.metadata->contains("contextCompressed"));
    EXPECT_EQ(m.metadata->at("retryProgress").at("attempt"), 2);
    // The stored progress reads back.
    const auto back = progressForMessage(std::nullopt, std::nullopt, m);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->errors, p.errors);
}

TEST(ChatRetryState, StatusErrorAndDetailTexts) {
    pilot::AgentRetryProgress two;
    two.attempt = 2;
    two.maxRetries = 5;
    pilot::AgentRetryProgress compressed = two;
    // Both flags are set here. The status text then speaks of the finished compression; the text
    // about an overlong context appears when only contextOverflow is set.
    compressed.contextOverflow = compressed.contextCompressed = true;
    pilot::AgentRetryProgress overflow = two;
    overflow.contextOverflow = true;
    pilot::AgentRetryProgress none;
    EXPECT_EQ(formatStatusText(two), QStringLiteral("正在重试2/5..."));
    EXPECT_EQ(formatStatusText(compressed), QStringLiteral("上下文已压缩，正在重试2/5..."));
    EXPECT_EQ(formatStatusText(overflow), QStringLiteral("上下文过长，压缩后正在重试2/5..."));
    // With no attempt and no maximum the text leaves out the numbers instead of showing 0/0.
    EXPECT_EQ(formatStatusText(none), QStringLiteral("正在重试..."));
    ChatMessage m = userText("u1");
    m.retryCount = 1;
    m.maxRetryCount = 3;
    // Without a progress the numbers come from the message's own counts, 1 of 3.
    EXPECT_EQ(formatStatusText(std::nullopt, &m), QStringLiteral("正在重试1/3..."));
    EXPECT_EQ(formatStatusText(std::nullopt), QStringLiteral("正在重试..."));

    // A live progress concerns its own message, or a retrying one while it names none.
    m.processingStatus = S::retrying;
    EXPECT_TRUE(progressForMessage(two, std::nullopt, m));
    EXPECT_FALSE(progressForMessage(two, QStringLiteral("other"), m));
    // A progress that names no message is taken to belong to one that is retrying. Once this one
    // has failed it no longer applies, and there is no metadata to fall back on.
    m.processingStatus = S::failed;
    EXPECT_FALSE(progressForMessage(two, std::nullopt, m));

    EXPECT_EQ(detailText(std::nullopt, m), std::nullopt);
    m.processingError = QStringLiteral("超时");
    EXPECT_EQ(detailText(std::nullopt, m), QStringLiteral("超时"));
    // The progress has no list of errors, so the message's single error is shown as the last one,
    // below the lines for the two flags.
    EXPECT_EQ(detailText(compressed, m), QStringLiteral("检测到上下文过长\n已触发上下文压缩\n最后一次错误: 超时"));
    pilot::AgentRetryProgress errors = overflow;
    errors.errors = {QStringLiteral("第一次"), QStringLiteral("第二次")};
    // With a list of errors the numbered list takes the place of the last-error line: the message
    // still holds its own error here, but it does not appear.
    EXPECT_EQ(detailText(errors, m), QStringLiteral("检测到上下文过长\n重试错误:\n1. 第一次\n2. 第二次"));
    errors.contextOverflow = false;
    EXPECT_EQ(detailText(errors, m), QStringLiteral("重试错误:\n1. 第一次\n2. 第二次"));
    // With the message's own error gone, the short error text is the last entry of the progress's
    // list, the most recent one.
    m.processingError.reset();
    EXPECT_EQ(statusErrorText(errors, m), QStringLiteral("第二次"));
    // Errors that stand directly in the metadata, with no retryProgress map around them, are still
    // found.
    m.metadata = Json{{"errors", {"旧错误"}}};
    EXPECT_EQ(detailText(std::nullopt, m), QStringLiteral("重试错误:\n1. 旧错误"));
}
