// The list steps of a conversation reload: runtime-only messages kept across it, the
// retry merge, request messages, the stable sort, the change signature and summary cards.
#include "chat_message_fixture.h"
#include "features/ai/service/chat/chat_display_list.h"
#include "features/ai/service/utils/message_grouper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace zorv;
using namespace zorv::chat_list;
using namespace zorv::test;
using S = MessageProcessingStatus;

namespace {

// With no requestId the metadata is an empty object, not an absent one, so the cases that use it
// test a missing key on metadata that does exist.
ChatMessage requestMsg(const QString &id, ChatMessageType type, std::optional<QString> requestId) {
    ChatMessage m = chatMsg(id, ChatMessageRole::assistant, type, QStringLiteral("?"));
    m.metadata = requestId ? Json{{"requestId", *requestId}} : Json::object();
    return m;
}

// Keeps the order of the list, so comparing its result checks where each message stands as well as
// which messages are there.
QStringList idsOf(const QList<ChatMessage> &list) {
    QStringList out;
    for (const ChatMessage &m : list)
        out << m.id;
    return out;
}

// callMsg fills in the arguments "{}"; they are replaced here by the dumped JSON, because a
// message holds its function arguments as text. The callId ends up in the metadata as toolCallId,
// and the summary cards build their item ids from it.
ChatMessage toolCall(const QString &callId, const QString &name, const Json &args) {
    ChatMessage m = callMsg(callId, name);
    m.functionArguments = QString::fromStdString(args.dump());
    return m;
}

} // namespace

// A reload replaces the list, so it takes two steps: keepRuntimeMessages picks what has to survive
// from the old list, and appendKeptMessages puts back what the reloaded list does not hold.
TEST(ChatDisplayList, FilesAndUndecidedRequestsOutliveAReloadThatLacksThem) {
    ChatMessage file = chatMsg("f1", ChatMessageRole::user, ChatMessageType::file, "[文件] a.png");
    const QList<ChatMessage> current{
        userText("u1"), file,
        requestMsg("perm_a", ChatMessageType::permissionRequest, QStringLiteral("a")),
        requestMsg("perm_b", ChatMessageType::permissionRequest, QStringLiteral("b")), // decided
        requestMsg("perm_x", ChatMessageType::permissionRequest, std::nullopt),        // no request id
        requestMsg("confirm_c", ChatMessageType::confirmRequest, QStringLiteral("c")),
    };
    // The second argument maps request ids to decisions. Request b is found there, so perm_b is
    // dropped as already answered; perm_x is dropped because it has no id to look up. The third
    // argument is empty and confirm_c stays.
    const KeptMessages kept = keepRuntimeMessages(current, {{QStringLiteral("b"), QStringLiteral("allow")}}, {});
    EXPECT_EQ(idsOf(kept.files), QStringList{"f1"});
    EXPECT_EQ(idsOf(kept.permissions), QStringList{"perm_a"});
    EXPECT_EQ(idsOf(kept.confirms), QStringList{"confirm_c"});
    // previous holds all six old messages, including the two that went into none of the kept
    // lists.
    EXPECT_EQ(kept.previous.size(), 6);

    // The store now returns the user text and the agent's own card for request a.
    QList<ChatMessage> reloaded{userText("u1"), requestMsg("perm_a2", ChatMessageType::permissionRequest, QStringLiteral("a"))};
    // Two messages are appended, f1 and confirm_c, yet the result is 1: it counts the files and
    // not the requests. perm_a is left out because perm_a2 carries the same requestId "a", so
    // requests are matched by that id and not by message id.
    EXPECT_EQ(appendKeptMessages(reloaded, kept), 1);
    EXPECT_EQ(idsOf(reloaded), (QStringList{"u1", "perm_a2", "f1", "confirm_c"}));
    // A file the store returns is not appended twice.
    QList<ChatMessage> withFile{file};
    EXPECT_EQ(appendKeptMessages(withFile, kept), 0);
}

// Both kinds of request become messages whose id is a prefix plus the request id, perm_r1 and
// confirm_c1. The same request therefore gets the same message id each time it is built.
TEST(ChatDisplayList, RequestMessagesCarryTheirDecisionAndRememberedRules) {
    pilot::AgentPermissionRequest p;
    p.requestId = QStringLiteral("r1");
    p.description = QStringLiteral("读取 /w/a.txt");
    p.functionName = QStringLiteral("file_read");
    p.permissionPattern = QStringLiteral("/w/a.txt");
    p.permissionType = QStringLiteral("file_read");
    p.suggestedPattern = QStringLiteral("/w/*");
    const ChatMessage m = permissionRequestMessage(p, Json{{"path", "/w/a.txt"}}, QStringLiteral("allow"), 2);
    EXPECT_EQ(m.id, QStringLiteral("perm_r1"));
    EXPECT_EQ(m.type, ChatMessageType::permissionRequest);
    EXPECT_EQ(m.content, p.description);
    // The whole object is compared, so a key too many fails here just as a missing one does.
    EXPECT_EQ(*m.metadata, (Json{{"requestId", "r1"}, {"functionName", "file_read"}, {"permissionPattern", "/w/a.txt"},
                                 {"permissionType", "file_read"}, {"args", {{"path", "/w/a.txt"}}},
                                 {"suggestedPattern", "/w/*"}, {"permissionDecision", "allow"},
                                 {"rememberedRuleCount", 2}}));
    // The second message has no permission type, no decision and a rule count of 0. Their keys are
    // left out altogether rather than written as null, empty or 0, so a reader can test for the
    // key alone.
    p.permissionType = QString();
    const ChatMessage bare = permissionRequestMessage(p, nullptr, std::nullopt, 0);
    EXPECT_FALSE(bare.metadata->contains("permissionType"));
    EXPECT_FALSE(bare.metadata->contains("rememberedRuleCount"));
    EXPECT_FALSE(bare.metadata->contains("permissionDecision"));
    // A request is found by type and request id together: r1 as a permission request does not
    // count as a confirm request with the same id.
    EXPECT_TRUE(holdsRequest({m}, ChatMessageType::permissionRequest, QStringLiteral("r1")));
    EXPECT_FALSE(holdsRequest({m}, ChatMessageType::confirmRequest, QStringLiteral("r1")));

    pilot::AgentConfirmRequest c;
    c.requestId = QStringLiteral("c1");
    c.title = QStringLiteral("继续吗？");
    c.message = QStringLiteral("将删除 3 个文件");
    // The first option has no description. It comes out below as an explicit null, unlike the
    // optional permission keys above, which are left out.
    c.options = {{QStringLiteral("yes"), QStringLiteral("是"), std::nullopt},
                 {QStringLiteral("no"), QStringLiteral("否"), QStringLiteral("保留")}};
    c.defaultOption = QStringLiteral("no");
    const ChatMessage cm = confirmRequestMessage(c, QStringLiteral("yes"));
    EXPECT_EQ(cm.id, QStringLiteral("confirm_c1"));
    // The content is the title; the longer message text is not what the content holds.
    EXPECT_EQ(cm.content, QStringLiteral("继续吗？"));
    EXPECT_EQ(cm.metadata->at("confirmOptions"),
              Json::parse(R"([{"key":"yes","label":"是","description":null},{"key":"no","label":"否","description":"保留"}])"));
    EXPECT_EQ(cm.metadata->at("confirmDefaultOption"), "no");
    EXPECT_EQ(cm.metadata->at("confirmDecision"), "yes");
}

// A message converted from the store lacks the retry details that the copy on screen had gathered.
// mergeRuntimeState carries them over for processing, failed and exhausted, and leaves the
// converted message as it is for completed and queued.
TEST(ChatDisplayList, RetryStateOfTheOldCopyIsKeptWhileTheMessageStillRetries) {
    ChatMessage previous = userText("u1");
    previous.processingStatus = S::retrying;
    previous.processingError = QStringLiteral("超时");
    // The old copy stands at attempt 2 of 5. Its own retryCount and maxRetryCount are not set
    // here, so the 2 and 5 expected below can come only from this progress map.
    previous.metadata = Json{{"retryProgress", {{"attempt", 2}, {"maxRetries", 5}, {"errors", {"e1", "超时"}},
                                                 {"contextOverflow", true}, {"updatedAt", "2026-03-01T08:00:00Z"}}}};
    struct Case {
        const char *name;
        S status;
        bool merged;
    } cases[] = {
        {"processing right after retrying", S::processing, true},
        {"failed", S::failed, true},
        {"exhausted", S::exhausted, true},
        {"completed", S::completed, false},
        {"queued", S::queued, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatMessage converted = userText("u1");
        converted.processingStatus = c.status;
        // A key of the message's own shows that the merge adds to the metadata instead of
        // replacing it.
        converted.metadata = Json{{"own", 1}};
        const ChatMessage m = mergeRuntimeState(converted, &previous);
        if (!c.merged) {
            // The metadata must equal what was passed in, so no retryProgress, errors or flag of a
            // finished or newly queued message may leak in.
            EXPECT_EQ(m.metadata, converted.metadata);
            continue;
        }
        // The status is that of the converted message and not the old "retrying": the store
        // decides the state, while the old copy supplies only the details.
        EXPECT_EQ(m.processingStatus, c.status);
        EXPECT_EQ(m.processingError, QStringLiteral("超时"));
        EXPECT_EQ(m.retryCount, 2);
        EXPECT_EQ(m.maxRetryCount, 5);
        EXPECT_EQ(m.metadata->at("own"), 1);
        // The errors and the overflow flag are lifted to the top level of the metadata, and the
        // full map also stays under retryProgress.
        EXPECT_EQ(m.metadata->at("errors"), Json::array({"e1", "超时"}));
        EXPECT_EQ(m.metadata->at("contextOverflow"), true);
        EXPECT_EQ(m.metadata->at("retryProgress").at("attempt"), 2);
    }
    // Without a previous copy, or with nothing to carry, the converted message stays.
    ChatMessage failed = userText("u2");
    failed.processingStatus = S::failed;
    EXPECT_EQ(mergeRuntimeState(failed, nullptr).metadata, std::nullopt);
    ChatMessage plainPrevious = userText("u2");
    EXPECT_EQ(mergeRuntimeState(failed, &plainPrevious).processingError, std::nullopt);
}

TEST(ChatDisplayList, TheSortIsStableByTimeAndTheSignatureSeesEveryChange) {
    const Moment t = Moment::local(2026, 3, 1, 9);
    // By time the order is early (t-5), same1 and same2 (both t), late (t+10). The two equal times
    // must keep the order they have here.
    QList<ChatMessage> list{userText("late"), userText("same1"), assistantText("early"), userText("same2")};
    list[0].createdAt = t.addSeconds(10);
    list[1].createdAt = t;
    list[2].createdAt = t.addSeconds(-5);
    list[3].createdAt = t;
    sortForGrouping(list);
    EXPECT_EQ(idsOf(list), (QStringList{"early", "same1", "same2", "late"}));
    // _sortIndex records the place a message had before the sort. same2 now stands at index 2 but
    // came from index 3, so its 3 shows that the old place was written and not the new one.
    EXPECT_EQ(list[1].metadata->at("_sortIndex"), 1);
    EXPECT_EQ(list[2].metadata->at("_sortIndex"), 3);

    // An empty list has an empty signature, which sets it apart from a list that holds messages.
    EXPECT_EQ(messagesSignature({}), QString());
    const QString base = messagesSignature(list);
    EXPECT_EQ(messagesSignature(list), base);
    // Each change is made on a fresh copy, so changes do not add up and each one has to alter the
    // signature by itself. The changed message, same1, has metadata because sortForGrouping wrote
    // _sortIndex into it; the permissionDecision case below depends on that.
    const auto changed = [&](auto change) {
        QList<ChatMessage> copy = list;
        change(copy[1]);
        return messagesSignature(copy) != base;
    };
    EXPECT_TRUE(changed([](ChatMessage &m) { m.content += u'!'; }));
    EXPECT_TRUE(changed([](ChatMessage &m) { m.processingStatus = S::failed; }));
    EXPECT_TRUE(changed([](ChatMessage &m) { m.isStreaming = true; }));
    EXPECT_TRUE(changed([](ChatMessage &m) { m.streamingContent = QStringLiteral("流"); }));
    EXPECT_TRUE(changed([](ChatMessage &m) { m.functionResult = QStringLiteral("r"); }));
    EXPECT_TRUE(changed([](ChatMessage &m) { m.retryCount = 1; }));
    EXPECT_TRUE(changed([](ChatMessage &m) { (*m.metadata)["permissionDecision"] = "deny"; }));
    // A single microsecond has to show, so the time cannot enter the signature rounded to
    // milliseconds.
    EXPECT_TRUE(changed([](ChatMessage &m) { m.createdAt = m.createdAt.addMicroseconds(1); }));
    // Metadata order does not matter.
    QList<ChatMessage> a{userText("x")}, b{userText("x")};
    a[0].metadata = Json{{"k1", 1}, {"k2", "v"}};
    b[0].metadata = Json{{"k2", "v"}, {"k1", 1}};
    // The times are made equal so that the order of the metadata keys is the one difference
    // between the two lists.
    a[0].createdAt = b[0].createdAt;
    EXPECT_EQ(messagesSignature(a), messagesSignature(b));
}

// The group signatures decide which rows are made again: the read mark and update time the
// store adds as a conversation opens change no group; what a group shows does.
TEST(ChatDisplayList, GroupSignaturesSkipTheReadMarkAndUpdateTimeButSeeWhatTheGroupShows) {
    const Moment t = Moment::local(2026, 3, 1, 9);
    QList<ChatMessage> list{userText("q"), callMsg("c1"), resultMsg(QStringLiteral("c1"), QStringLiteral("ok")), assistantText("a")};
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Times one second apart keep the sort from changing the order, so the call stays directly
        // before its result.
        list[i].createdAt = t.addSeconds(i);
        // The existing metadata is extended and not replaced, because the toolCallId that links
        // the call and its result lives there. The plain texts have no metadata yet and start from
        // an empty object.
        Json meta = list[i].metadata.value_or(Json::object());
        meta["seq"] = i + 1;
        meta["updateTime"] = "2026-03-01T01:00:00.000Z";
        list[i].metadata = meta;
    }
    sortForGrouping(list);
    const GroupedMessages base = groupWithSignatures(list);
    ASSERT_EQ(base.signatures.size(), base.groups.size());
    ASSERT_GE(base.groups.size(), 2);
    // The change is made to every message, so each group contains a changed one. That is why the
    // loop at the end may demand a new signature from every group and not just from one.
    const auto signaturesAfter = [&](auto change) {
        QList<ChatMessage> copy = list;
        for (ChatMessage &m : copy)
            change(m);
        return groupWithSignatures(copy).signatures;
    };
    // This covers both a key that was not there before, isRead, and a new value for one that was,
    // updateTime.
    EXPECT_EQ(signaturesAfter([](ChatMessage &m) {
        (*m.metadata)["isRead"] = true;
        (*m.metadata)["updateTime"] = "2026-03-01T02:00:00.000Z";
    }), base.signatures);
    // The index depends on where a message stands in the list. If it counted, a message inserted
    // near the front would shift the index of those behind it and their rows would be made again
    // for nothing.
    EXPECT_EQ(signaturesAfter([](ChatMessage &m) { (*m.metadata)["_sortIndex"] = 9; }), base.signatures);
    struct Case {
        const char *what;
        std::function<void(ChatMessage &)> change;
    };
    const QList<Case> shown{
        {"content", [](ChatMessage &m) { m.content += u'!'; }},
        {"status", [](ChatMessage &m) { m.processingStatus = S::failed; }},
        {"a decision", [](ChatMessage &m) { (*m.metadata)["permissionDecision"] = "deny"; }},
        {"an error mark", [](ChatMessage &m) { (*m.metadata)["isError"] = true; }},
    };
    for (const Case &c : shown) {
        const QList<std::uint64_t> after = signaturesAfter(c.change);
        // The sizes are asserted first because a change might regroup the messages, and the loop
        // below reads both lists with the same index.
        ASSERT_EQ(after.size(), base.signatures.size()) << c.what;
        for (qsizetype i = 0; i < after.size(); ++i)
            EXPECT_NE(after[i], base.signatures[i]) << c.what << " in group " << i;
    }
}

TEST(ChatDisplayList, SummaryCardsComeOncePerItemAndKeepThePendingConfirm) {
    const QList<ChatMessage> messages{
        userText("u"),
        toolCall("s1", "spec_manage", Json{{"action", "add"}, {"title", "登录流程"}}),
        toolCall("s2", "spec_manage", Json{{"action", "update"}, {"title", "改"}}),
        toolCall("s3", "spec_manage", Json{{"action", "add"}, {"title", ""}}),
        toolCall("t1", "todo_manage", Json{{"action", "add_task"}, {"title", "写测试"}, {"content", "覆盖边界"}}),
        toolCall("g1", "create_doc_group", Json{{"repositoryId", "repo"}}),
        [] {
            ChatMessage bad = callMsg("g2", "create_doc_group");
            // This is valid JSON but an array, so it parses and yet has no keys to read. The call
            // must be passed over without an exception, and the group card still counts 1.
            bad.functionArguments = QStringLiteral("[1,2]");
            return bad;
        }(),
        requestMsg("confirm_c", ChatMessageType::confirmRequest, QStringLiteral("c")),
    };
    GroupedMessages grouped = MessageGrouper::group(messages);
    ASSERT_TRUE(grouped.pendingConfirm);
    // The cards go behind the groups that are already there, so this count is also the index of
    // the first card.
    const qsizetype before = grouped.groups.size();
    SeenItems seen;
    // The number passed in becomes the end of the card id. seen is filled during the call and
    // decides what a later call with the same object leaves out.
    insertSummaryCards(grouped, messages, seen, 1772355600000);
    ASSERT_EQ(grouped.groups.size(), before + 3);
    const ChatMessage &groupCard = grouped.groups[before].message;
    EXPECT_EQ(groupCard.type, ChatMessageType::groupCreated);
    EXPECT_EQ(groupCard.id, QStringLiteral("summary_group_1772355600000"));
    EXPECT_EQ(groupCard.content, QStringLiteral("创建了 1 个文档分组"));
    // The group id is the id of the tool call, and since the call names no title, the item gets
    // the default one.
    EXPECT_EQ(groupCard.metadata->at("items"),
              Json::array({{{"groupId", "g1"}, {"title", "未命名分组"}, {"repositoryId", "repo"}}}));
    const ChatMessage &specCard = grouped.groups[before + 1].message;
    EXPECT_EQ(specCard.type, ChatMessageType::specSummary);
    EXPECT_EQ(specCard.content, QStringLiteral("创建了 1 个规格说明"));
    // The call gives no status or priority, so "pending" and "medium" are filled in. The item id
    // is "spec_" plus the call id s1.
    EXPECT_EQ(specCard.metadata->at("items"),
              Json::array({{{"id", "spec_s1"}, {"title", "登录流程"}, {"status", "pending"}, {"priority", "medium"}}}));
    const ChatMessage &todoCard = grouped.groups[before + 2].message;
    EXPECT_EQ(todoCard.content, QStringLiteral("创建了 1 个待办任务"));
    EXPECT_EQ(todoCard.metadata->at("items")[0].at("id"), "todo_add_task_t1");
    EXPECT_EQ(todoCard.metadata->at("items")[0].at("description"), "覆盖边界");
    EXPECT_EQ(grouped.groups[before + 2].type, MessageGroupType::assistant);
    ASSERT_TRUE(grouped.pendingConfirm) << "the pending confirm stays";
    EXPECT_EQ(grouped.pendingConfirm->id, QStringLiteral("confirm_c"));

    // The same items met again by the same conversation give no card.
    GroupedMessages again = MessageGrouper::group(messages);
    // The groups are built anew and the number differs, so only seen can tell that the items are
    // old. It has to live as long as the conversation; with a fresh one the three cards would come
    // again.
    insertSummaryCards(again, messages, seen, 1772355600001);
    EXPECT_EQ(again.groups.size(), before);
}
