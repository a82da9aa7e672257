/*
 * Checks two token estimators against numbers worked out by hand, first on bare text and then on
 * chat messages. Partial tokens round up, and message estimates add a fixed cost per message and
 * per list to the cost of the text.
 */
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/token_estimator.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

TEST(TokenEstimate, AdaptiveTextEstimates) {
    const AdaptiveTokenEstimator e;
    struct Case {
        QString text;
        std::int64_t tokens;
    };
    QString words;
    for (int i = 0; i < 10; ++i)
        words += (i ? QStringLiteral(" ") : QString()) + QStringLiteral("hello");
    // Plain letters cost a quarter token each: 32 / 4 = 8, while 33 / 4 rounds up to 9. Blanks
    // cost one per hundred, so 250 spaces give 3. In longer mixed text each run is rounded up by
    // itself.
    const std::vector<Case> cases{
        {QString(), 0},
        {QStringLiteral("abc"), 1},
        {QString(10, QChar(0x4E2D)), 6},
        {QString(32, u'a'), 8},
        {QString(33, u'a'), 9},
        {words, 10 * 2 + 9},                 // five-letter words 2 each, spaces 1 each
        {QString(33, u' '), 1},
        {QString(100, u'\n'), 1},
        {QString(250, u' '), 3},
        {QStringLiteral("abc,123"), 2},      // short: only the CJK share decides
        {QString(40, QChar(0xE9)), 16},      // accented letters run at 2.5
        {QStringLiteral("中文abc").repeated(7) + QStringLiteral("中文"), 0}, // filled below
    };
    // Stops before the last entry, whose 0 is not an expectation.
    for (size_t i = 0; i + 1 < cases.size(); ++i)
        EXPECT_EQ(e.estimateTokens(cases[i].text), cases[i].tokens) << i;
    // 37 units, runs of 2 CJK (2 tokens each) and 3 Latin (1 token each): 8 × 2 + 7 × 1.
    EXPECT_EQ(e.estimateTokens(cases.back().text), 23);
    // Five of six characters count: the full-width letter and the full stop do, the plain A does
    // not.
    EXPECT_EQ(AdaptiveTokenEstimator::countCJK(QStringLiteral("中あ한ＡA。")), 5);
    // An emoji's two halves are symbols.
    EXPECT_EQ(e.estimateTokens(QString(20, u'a') + QString::fromUtf8("😀").repeated(10)), 5 + 8);
}

TEST(TokenEstimate, MessageEstimates) {
    const AdaptiveTokenEstimator adaptive;
    const CharBasedTokenEstimator chars;
    EXPECT_EQ(adaptive.estimateMessageTokens(ChatMessage::user(QString(), "e", "id")), 4);
    EXPECT_EQ(chars.estimateMessageTokens(ChatMessage::user(QStringLiteral("1234567"), "e", "id")), 2 + 4);

    ChatMessage call = ChatMessage::assistant(QString(), "e", "a", std::nullopt, std::nullopt, std::nullopt,
                                              QList<ToolCall>{{QStringLiteral("c1"), QStringLiteral("ls"), Json::object()}});
    // id "c1" 1, name "ls" 1, "{}" 1.
    EXPECT_EQ(adaptive.estimateMessageTokens(call), 4 + 3);

    ChatMessage group = ChatMessage::toolResultGroup(
        "e", "g", {ToolResult{QStringLiteral("c1"), QStringLiteral("abcd"), false, QStringLiteral("ls")}});
    // content "abcd" 1 + 4; then id 1, name 1, content 1 again.
    EXPECT_EQ(adaptive.estimateMessageTokens(group), 5 + 3);

    // A tool message also pays for its call id: 4 + 1 for the content, then 8 / 4 = 2.
    ChatMessage single = ChatMessage::user(QStringLiteral("abcd"), "e", "s");
    single.role = MessageRole::tool;
    single.toolCallId = QStringLiteral("abcdefgh");
    EXPECT_EQ(adaptive.estimateMessageTokens(single), 5 + 2);
    // The 3 is added once per list, even to an empty one.
    EXPECT_EQ(adaptive.estimateMessagesTotal({single, group}), 7 + 8 + 3);
    EXPECT_EQ(chars.estimateMessagesTotal({}), 3);
}
