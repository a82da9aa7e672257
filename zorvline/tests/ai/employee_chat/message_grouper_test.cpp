// Chat messages into display groups: turns, files, errors, tool calls with their
// results, completed actions and the pending requests.
#include "chat_message_fixture.h"
#include "features/ai/service/utils/message_grouper.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using T = MessageGroupType;

namespace {

// "type:main id[calls][errors][attachments]" per group, for compact expectations.
QString describe(const MessageGroup &g) {
    // Cuts the 17 characters of "MessageGroupType." so that only the value's name is left. A
    // placeholder gets a generated id that no expectation could spell out, so it is shown as "…"
    // and recognised by its content.
    QString text = messageGroupTypeText(g.type).mid(17) + u':' +
                   (g.message.content == MessageGrouper::kPlaceholderText ? QStringLiteral("…") : g.message.id);
    // An answered call reads "c1=r_c1" and an open one just "c1", so an expectation shows which
    // result landed on which call. A call without an id reads "?".
    if (!g.toolCalls.isEmpty()) {
        QStringList calls;
        for (const ToolCallEntry &e : g.toolCalls)
            calls << e.toolCallId().value_or("?") + (e.resultMessage() ? u'=' + e.resultMessage()->id : QString());
        text += u'[' + calls.join(u',') + u']';
    }
    if (!g.errors.isEmpty()) {
        QStringList errors;
        for (const ChatMessage &m : g.errors)
            errors << m.id;
        text += QStringLiteral("!{") + errors.join(u',') + u'}';
    }
    if (!g.attachments.isEmpty()) {
        QStringList files;
        for (const ChatMessage &m : g.attachments)
            files << m.id;
        text += QStringLiteral("+{") + files.join(u',') + u'}';
    }
    return text;
}

// The group still open at the end is kept apart from the finished ones. It comes last with the
// prefix "current ", so a case fails if a group is closed too early or left open.
QStringList describe(const GroupedMessages &g) {
    QStringList out;
    for (const MessageGroup &group : g.groups)
        out << describe(group);
    if (g.currentGroup)
        out << QStringLiteral("current ") + describe(*g.currentGroup);
    return out;
}

// The roles matter as much as the types: files come from the user, errors and cards from the
// assistant.
ChatMessage fileMsg(const QString &id) { return chatMsg(id, ChatMessageRole::user, ChatMessageType::file, "[文件] x"); }
ChatMessage errorMsg(const QString &id) { return chatMsg(id, ChatMessageRole::assistant, ChatMessageType::error, "错"); }
ChatMessage card(const QString &id, ChatMessageType type) { return chatMsg(id, ChatMessageRole::assistant, type, "卡"); }

} // namespace

// In the row with a call, its result and a text, the call closes A as a group of its own and opens
// an action. B then becomes the action's main message and also stands as a separate assistant
// group, so it appears twice. In a file group the first file is the main message and the rest are
// attachments, hence "file:f1+{f2}".
TEST(MessageGrouper, GroupsTurnsFilesErrorsAndCalls) {
    struct Case {
        const char *name;
        QList<ChatMessage> messages;
        QStringList groups;
    } cases[] = {
        {"empty", {}, {}},
        {"a lone assistant text stays open", {assistantText("a")}, {"current assistant:a"}},
        {"call, result and the turn's text",
         {userText("u"), assistantText("A"), callMsg("c1"), resultMsg("c1"), assistantText("B")},
         {"user:u", "assistant:A", "completedAction:B[c1=r_c1]", "assistant:B"}},
        {"a call right after the user opens a placeholder",
         {userText("u"), callMsg("c1"), resultMsg("c1")}, {"user:u", "completedAction:…[c1=r_c1]"}},
        {"files before a user text are its attachments",
         {fileMsg("f1"), fileMsg("f2"), userText("u")}, {"user:u+{f1,f2}"}},
        {"files after the user text stay a file group", {userText("u"), fileMsg("f1"), fileMsg("f2")},
         {"user:u", "file:f1+{f2}"}},
        {"errors before a user text stay", {errorMsg("e1"), userText("u")}, {"error:e1", "user:u"}},
        {"an assistant text takes over the errors before it",
         {userText("u"), errorMsg("e1"), errorMsg("e2"), assistantText("a")}, {"user:u", "current assistant:a!{e1,e2}"}},
        {"an error while a text is open joins it", {assistantText("a1"), errorMsg("e1"), fileMsg("f"), errorMsg("e2")},
         {"assistant:a1!{e1}", "file:f", "error:e2"}},
        {"a text before errors keeps its place", {assistantText("a1"), fileMsg("f"), errorMsg("e1"), assistantText("a2")},
         {"assistant:a1", "file:f", "current assistant:a2!{e1}"}},
        // The later text replaces the earlier one; the file between them is not lost.
        {"a text merges with the text before it", {assistantText("a1"), fileMsg("f"), assistantText("a2")},
         {"file:f", "current assistant:a2"}},
        {"a result without any call is an error group", {userText("u"), resultMsg("c9")}, {"user:u", "error:r_c9"}},
        {"a result into an earlier group", {callMsg("c1"), card("g", ChatMessageType::todoSummary), resultMsg("c1")},
         {"completedAction:…[c1=r_c1]", "assistant:g"}},
        {"a card closes the turn", {assistantText("a"), card("s", ChatMessageType::specSummary)},
         {"assistant:a", "assistant:s"}},
        {"an error during a turn joins it", {assistantText("a"), callMsg("c1"), errorMsg("e")},
         {"assistant:a", "completedAction:…[c1]!{e}"}},
        {"a text after a group-created card opens anew",
         {card("g", ChatMessageType::groupCreated), errorMsg("e"), assistantText("a")},
         {"assistant:g", "current assistant:a!{e}"}},
        {"system messages belong to no group",
         {chatMsg("s", ChatMessageRole::system, ChatMessageType::text, "sys"), userText("u")}, {"user:u"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole list checks the number and order of groups too, so a message that is
        // lost or grouped twice fails the row.
        EXPECT_EQ(describe(MessageGrouper::group(c.messages)), c.groups);
    }
}

// Both calls share one placeholder. The later text "a" replaces its content, yet c1 stays listed
// without a result and c2 keeps r_c2.
TEST(MessageGrouper, APlaceholderTakesTheTurnsTextAndKeepsItsCalls) {
    const GroupedMessages g =
        MessageGrouper::group({userText("u"), callMsg("c1"), callMsg("c2"), resultMsg("c2"), assistantText("a")});
    EXPECT_EQ(describe(g), (QStringList{"user:u", "completedAction:a[c1,c2=r_c2]", "assistant:a"}));
    // Without a later text the placeholder is a completed action with its time taken from the call.
    ChatMessage call = callMsg("c1");
    // A fixed past time tells the call's own time from the moment of grouping, which a freshly
    // made placeholder could otherwise carry.
    call.createdAt = Moment::local(2026, 3, 1, 9, 30);
    const GroupedMessages p = MessageGrouper::group({call});
    ASSERT_EQ(p.groups.size(), 1);
    EXPECT_EQ(p.groups[0].type, T::completedAction);
    EXPECT_EQ(p.groups[0].message.content, QStringLiteral("处理中..."));
    EXPECT_EQ(p.groups[0].message.createdAt, call.createdAt);
    // The id is generated on each run, so only its prefix can be compared.
    EXPECT_TRUE(p.groups[0].message.id.startsWith(QStringLiteral("msg_")));
    // A call that is still unanswered does not keep its group open: the placeholder is already
    // among the finished groups.
    EXPECT_FALSE(p.currentGroup);
}

// Matching goes by id, not by position, so results may arrive in any order. Only a result that
// carries no id is given to the latest open call, here c2, leaving c1 open. An id that fits no
// open call must not use that fallback, or one tool would show another's output.
TEST(MessageGrouper, ResultsMatchTheirOwnCallAndOnlyIdlessOnesFallBack) {
    struct Case {
        const char *name;
        QList<ChatMessage> messages;
        QStringList groups;
    } cases[] = {
        {"results in reverse order", {callMsg("c1"), callMsg("c2"), resultMsg("c2"), resultMsg("c1")},
         {"completedAction:…[c1=r_c1,c2=r_c2]"}},
        // An id that matches no open call is the group's error, not another tool's result.
        {"an unmatched id", {callMsg("c1"), callMsg("c2"), resultMsg("zz")}, {"completedAction:…[c1,c2]!{r_zz}"}},
        {"an answered id answered again", {callMsg("c1"), resultMsg("c1"), [] {
             // The copy keeps the call id c1 but gets its own message id. That way the expectation
             // shows that the first result stays on the call and the second ends up among the
             // errors.
             ChatMessage again = resultMsg("c1");
             again.id = QStringLiteral("again");
             return again;
         }()},
         {"completedAction:…[c1=r_c1]!{again}"}},
        {"a result without an id takes the latest open call", {callMsg("c1"), callMsg("c2"), resultMsg(std::nullopt)},
         {"completedAction:…[c1,c2=r_none]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(MessageGrouper::group(c.messages)), c.groups);
    }
}

// Requests are taken out of the groups wherever they stand. The two kinds are tracked separately:
// perm_2 replaces perm_1 as the pending permission, while confirm_1 stays pending although a
// permission request follows it.
TEST(MessageGrouper, TheLastRequestOfEachKindIsPendingAndNotAGroup) {
    ChatMessage p1 = chatMsg("perm_1", ChatMessageRole::assistant, ChatMessageType::permissionRequest, "允许?");
    ChatMessage p2 = chatMsg("perm_2", ChatMessageRole::assistant, ChatMessageType::permissionRequest, "允许?");
    ChatMessage c1 = chatMsg("confirm_1", ChatMessageRole::assistant, ChatMessageType::confirmRequest, "确认?");
    const GroupedMessages g = MessageGrouper::group({p1, userText("u"), c1, p2});
    EXPECT_EQ(describe(g), QStringList{"user:u"});
    ASSERT_TRUE(g.pendingPermission);
    EXPECT_EQ(g.pendingPermission->id, QStringLiteral("perm_2"));
    ASSERT_TRUE(g.pendingConfirm);
    EXPECT_EQ(g.pendingConfirm->id, QStringLiteral("confirm_1"));
    // Empty input leaves the pending request unset.
    EXPECT_FALSE(MessageGrouper::group({}).pendingPermission);
    // This fixes the full text including the prefix that describe() cuts by length, so a changed
    // prefix shows up here as well.
    EXPECT_EQ(messageGroupTypeText(T::completedAction), QStringLiteral("MessageGroupType.completedAction"));
    // Grouping leaves requests out, so groups of these two types are built through their own
    // factory functions.
    EXPECT_EQ(MessageGroup::permission(p1).type, T::permission);
    EXPECT_EQ(MessageGroup::confirm(c1).type, T::confirm);
}
