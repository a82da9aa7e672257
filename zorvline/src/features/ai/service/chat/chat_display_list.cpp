/*
 * Builds the list a chat shows from freshly converted messages, keeping what only the previous
 * list still holds. reloadList is the main path: it collects files and undecided requests, merges
 * retry state by message id, appends what is missing, marks answered requests, sorts by time and
 * groups again only when the list's signature has changed. The signatures are hashes of the fields
 * and metadata of messages, one for the list and one per group, so unchanged content can be
 * recognised cheaply. insertSummaryCards adds cards for items created by function calls and
 * records them so that later runs do not repeat them.
 */
#include "features/ai/service/chat/chat_display_list.h"
#include "features/ai/service/employee/chat_retry_state.h"
#include "features/ai/service/utils/message_grouper.h"
#include "zorvline_shared/outside_json.h"

#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace zorv::chat_list {

namespace {

using S = MessageProcessingStatus;

std::optional<QString> requestIdOf(const ChatMessage &m) { return m.metadataText("requestId"); }

// A hash of the value's structure and contents without writing it out as text.
size_t jsonHash(const Json &v) {
    // Each JSON type has its own way of hashing. Arrays and objects start from different seeds
    // plus their size, so an empty array and an empty object do not hash alike.
    switch (v.type()) {
    case Json::value_t::null:
        return 0x9e37;
    case Json::value_t::boolean:
        return v.get<bool>() ? 0x51 : 0x50;
    case Json::value_t::number_integer:
        return std::hash<std::int64_t>()(v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::hash<std::uint64_t>()(v.get<std::uint64_t>());
    case Json::value_t::number_float:
        return std::hash<double>()(v.get<double>());
    case Json::value_t::string:
        return std::hash<std::string_view>()(v.get_ref<const std::string &>());
    case Json::value_t::array: {
        size_t h = 0xa5a5 + v.size();
        // Multiplying before each addition makes the order of the elements count.
        for (const Json &e : v)
            h = h * 31 + jsonHash(e);
        return h;
    }
    case Json::value_t::object: {
        size_t h = 0x5a5a + v.size();
        // The value's hash is shifted before it is combined with the key's. Without the shift an
        // entry such as {"a": "a"} would cancel to zero, since key and text have the same hash.
        for (auto it = v.begin(); it != v.end(); ++it)
            h = h * 31 + (std::hash<std::string_view>()(it.key()) ^ (jsonHash(it.value()) << 1));
        return h;
    }
    default:
        return std::hash<std::string>()(v.dump());
    }
}

size_t optionalTextHash(const std::optional<QString> &t) { return t ? qHash(*t) : 0; }

// `skipped` names entries left out.
size_t metadataHash(const std::optional<Json> &meta, std::initializer_list<std::string_view> skipped = {}) {
    if (!meta)
        return 0;
    if (!meta->is_object())
        return jsonHash(*meta);
    // Entries are mixed one by one and then added up, so the order in which the keys are visited
    // does not change the result.
    size_t combined = 0;
    for (auto it = meta->begin(); it != meta->end(); ++it) {
        if (std::find(skipped.begin(), skipped.end(), std::string_view(it.key())) != skipped.end())
            continue;
        // A null value still counts through its key, so {"a": null} and an object without "a" give
        // different sums.
        const size_t valueHash = it.value().is_null() ? 0 : jsonHash(it.value());
        const size_t keyHash = std::hash<std::string_view>()(it.key());
        combined += keyHash * 0x9e3779b97f4a7c15ULL ^ (valueHash + 0x632be59bd9b4e019ULL + (keyHash << 6)); // order-independent sum
    }
    return combined;
}

// A function call's arguments as an object, "{}" when absent; none when they are no object.
std::optional<Json> callArguments(const ChatMessage &m) {
    const QString text = m.functionArguments.value_or(QStringLiteral("{}"));
    std::optional<Json> args = tryParseOutsideJson(text.toUtf8());
    if (!args || !args->is_object())
        return std::nullopt;
    return args;
}

// A value of another type is treated like a missing one: {"title": 5} gives the fallback.
QString argOr(const Json &args, const char *key, const QString &fallback) {
    if (args.contains(key) && args.at(key).is_string())
        return args.at(key).get<QString>();
    return fallback;
}

// The tool call's own id is preferred. The message id stands in when the metadata has none, so
// each call has an id for its summary item.
QString callIdOf(const ChatMessage &m) { return m.metadataText("toolCallId").value_or(m.id); }

// An item that lacks the key is compared as null, so it cannot match an id that is a text.
bool seenContains(const QList<Json> &seen, const char *key, const Json &id) {
    return std::any_of(seen.begin(), seen.end(), [&](const Json &item) { return item.value(key, Json()) == id; });
}

ChatMessage cardMessage(const QString &id, ChatMessageType type, const QString &content, const QList<Json> &items) {
    ChatMessage m;
    m.id = id;
    m.role = ChatMessageRole::assistant;
    m.type = type;
    m.content = content;
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    // The inner braces form a key and value pair, which makes this an object with the single key
    // "items" and not an array.
    m.metadata = Json{{"items", list}};
    m.createdAt = Moment::now();
    return m;
}

} // namespace

// Collects what a reload would otherwise lose. Files are kept without a condition; permission and
// confirm requests only when they have a request id for which no decision is recorded.
KeptMessages keepRuntimeMessages(const QList<ChatMessage> &current, const QHash<QString, QString> &permissionDecisions,
                                 const QHash<QString, QString> &confirmDecisions) {
    KeptMessages kept;
    kept.previous.reserve(current.size());
    for (const ChatMessage &m : current) {
        if (m.type == ChatMessageType::file)
            kept.files.append(m);
        else if (m.type == ChatMessageType::permissionRequest)
            if (const auto id = requestIdOf(m); id && !permissionDecisions.contains(*id))
                kept.permissions.append(m);
        if (m.type == ChatMessageType::confirmRequest)
            if (const auto id = requestIdOf(m); id && !confirmDecisions.contains(*id))
                kept.confirms.append(m);
        // The index holds pointers into `current`, so that list must stay alive and unchanged for
        // as long as the result is used. If an id occurs twice, the later message wins.
        kept.previous.insert(m.id, &m);
    }
    return kept;
}

// Carries retry progress and the error text from the earlier copy of a message into its newly
// converted one. With no earlier copy, the converted message is returned as it is.
ChatMessage mergeRuntimeState(const ChatMessage &converted, const ChatMessage *previous) {
    if (!previous)
        return converted;
    const S status = converted.processingStatus;
    // Only these states take over old retry data. Processing counts when the earlier copy was
    // retrying, which covers the attempt that follows a wait; in other states an old error must
    // not come back.
    const bool merges = status == S::retrying || status == S::failed || status == S::exhausted ||
                        (status == S::processing && previous->processingStatus == S::retrying);
    if (!merges)
        return converted;
    const auto progressOf = [](const ChatMessage &m) -> std::optional<pilot::AgentRetryProgress> {
        if (!m.metadata || !m.metadata->is_object() || !m.metadata->contains("retryProgress"))
            return std::nullopt;
        return chat_retry::progressFromValue(m.metadata->at("retryProgress"));
    };
    // Newer data wins: the progress of the converted message comes first, then that of the
    // previous one. The error follows the same order and falls back to the last error recorded in
    // the progress.
    std::optional<pilot::AgentRetryProgress> progress = progressOf(converted);
    if (!progress)
        progress = progressOf(*previous);
    std::optional<QString> error = converted.processingError;
    if (!error)
        error = previous->processingError;
    if (!error && progress)
        error = chat_retry::lastRetryError(*progress);
    if (!error && !progress)
        return converted;
    ChatMessage merged = converted;
    // The progress is written to the metadata and to the two counters together so that they agree:
    // attempt 2 of 5 sets retryCount to 2 and maxRetryCount to 5.
    if (progress) {
        merged.metadata = chat_retry::withRetryMetadata(converted.metadata, *progress);
        merged.retryCount = progress->attempt;
        merged.maxRetryCount = progress->maxRetries;
    }
    merged.processingError = error;
    return merged;
}

// Appends the kept messages the new list does not hold yet. The returned count covers files only;
// requests added here are not part of it.
int appendKeptMessages(QList<ChatMessage> &messages, const KeptMessages &kept) {
    QSet<QString> ids;
    QSet<QString> permissionIds, confirmIds;
    // Files are matched by message id but requests by request id, so a request that is already
    // listed under another message id is not added twice.
    for (const ChatMessage &m : std::as_const(messages)) {
        ids.insert(m.id);
        if (m.type == ChatMessageType::permissionRequest)
            if (auto id = requestIdOf(m))
                permissionIds.insert(*id);
        if (m.type == ChatMessageType::confirmRequest)
            if (auto id = requestIdOf(m))
                confirmIds.insert(*id);
    }
    int appended = 0;
    for (const ChatMessage &f : kept.files) {
        if (ids.contains(f.id))
            continue;
        messages.append(f);
        // Recording the id at once also stops a second copy within the kept files themselves.
        ids.insert(f.id);
        ++appended;
    }
    const auto appendRequests = [&](const QList<ChatMessage> &requests, QSet<QString> &collected) {
        for (const ChatMessage &m : requests) {
            // The id can be read without a check because keepRuntimeMessages takes in only
            // requests that have one. A KeptMessages filled in another way must keep to this.
            const QString id = *requestIdOf(m);
            if (collected.contains(id))
                continue;
            messages.append(m);
            collected.insert(id);
        }
    };
    appendRequests(kept.permissions, permissionIds);
    appendRequests(kept.confirms, confirmIds);
    return appended;
}

ChatMessage permissionRequestMessage(const pilot::AgentPermissionRequest &request, const Json &args,
                                     const std::optional<QString> &decision, int rememberedRuleCount) {
    // A null type and null arguments are passed on as none, while a type that is empty but not
    // null stays a value.
    const std::optional<QString> type =
        request.permissionType.isNull() ? std::nullopt : std::optional<QString>(request.permissionType);
    const std::optional<Json> argsMap = args.is_null() ? std::nullopt : std::optional<Json>(args);
    // The message id is derived from the request id, r1 giving perm_r1, so building the message
    // again for the same request gives the same id.
    ChatMessage m = ChatMessage::permissionRequest(argsMap, request.description, request.functionName,
                                                   request.permissionPattern.value_or(QString()), type,
                                                   request.requestId, QStringLiteral("perm_") + request.requestId,
                                                   request.suggestedPattern);
    // Writing through the optional relies on ChatMessage::permissionRequest having filled the
    // metadata.
    if (decision)
        (*m.metadata)["permissionDecision"] = *decision;
    // A count of zero or less is not written, so the key is present only when at least one rule
    // was remembered.
    if (rememberedRuleCount >= 1)
        (*m.metadata)["rememberedRuleCount"] = rememberedRuleCount;
    return m;
}

ChatMessage confirmRequestMessage(const pilot::AgentConfirmRequest &request, const std::optional<QString> &decision) {
    Json options = Json::array();
    // An option without a description gets an explicit null, so the key exists for each option.
    for (const pilot::ConfirmOption &o : request.options)
        options.push_back(Json{{"key", o.key}, {"label", o.label}, {"description", o.description ? Json(*o.description) : Json()}});
    // The message id again follows from the request id, here with its own prefix, so a permission
    // and a confirm request with the same request id have different message ids.
    ChatMessage m = ChatMessage::confirmRequest(request.requestId, request.title, request.message, options,
                                                request.defaultOption, QStringLiteral("confirm_") + request.requestId);
    if (decision)
        (*m.metadata)["confirmDecision"] = *decision;
    return m;
}

bool holdsRequest(const QList<ChatMessage> &messages, ChatMessageType type, const QString &requestId) {
    // The type is compared too, and a message without a request id never matches.
    return std::any_of(messages.begin(), messages.end(),
                       [&](const ChatMessage &m) { return m.type == type && requestIdOf(m) == requestId; });
}

void sortForGrouping(QList<ChatMessage> &messages) {
    // Each message gets its position before sorting, and metadata that is no object is replaced so
    // that the key can be written. Messages with the times 5, 3, 5 at positions 0, 1, 2 end up in
    // the order 1, 0, 2, each still carrying its old position.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        ChatMessage &m = messages[i];
        if (!m.metadata || !m.metadata->is_object())
            m.metadata = Json::object();
        (*m.metadata)["_sortIndex"] = i;
    }
    // Positions were just written: a stable sort by time keeps them in order for equal times.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt < b.createdAt; });
}

// One value per message from the hashes of every field it is compared by.
static size_t signatureMix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

QString messagesSignature(const QList<ChatMessage> &messages) {
    // An empty list has an empty signature. reloadList keeps the last signature as an optional, so
    // this differs from having no signature yet.
    if (messages.isEmpty())
        return {};
    // The text starts with the number of messages, followed by id, colon, hexadecimal hash and
    // semicolon for each, as in 2:a:1f;b:2c; for two messages. The reserve below is only an
    // estimate that saves reallocations.
    QString out = QString::number(messages.size()) + u':';
    out.reserve(messages.size() * 56);
    for (const ChatMessage &m : messages) {
        // A field that changes what the list shows has to be mixed in here. Otherwise a change in
        // that field alone leaves the signature equal and reloadList does not group again.
        size_t h = qHash(m.id);
        h = signatureMix(h, size_t(m.role));
        h = signatureMix(h, size_t(m.type));
        h = signatureMix(h, std::hash<std::int64_t>()(m.createdAt.microsecondsSinceEpoch()));
        h = signatureMix(h, qHash(m.content));
        h = signatureMix(h, optionalTextHash(m.functionName));
        h = signatureMix(h, optionalTextHash(m.functionArguments));
        h = signatureMix(h, optionalTextHash(m.functionResult));
        h = signatureMix(h, m.isStreaming ? 1 : 2);
        h = signatureMix(h, qHash(m.streamingContent));
        h = signatureMix(h, size_t(m.processingStatus));
        h = signatureMix(h, optionalTextHash(m.processingError));
        h = signatureMix(h, size_t(m.retryCount));
        h = signatureMix(h, size_t(m.maxRetryCount));
        // The metadata is hashed in full, including the position written by sortForGrouping; the
        // group hash below leaves that position out.
        h = signatureMix(h, metadataHash(m.metadata));
        out += m.id;
        out += u':';
        out += QString::number(qulonglong(h), 16);
        out += u';';
    }
    return out;
}

namespace {

std::uint64_t groupMix(std::uint64_t seed, std::uint64_t value) {
    // The running seed enters through its shifts as well, so mixing the same values in another
    // order gives another result.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::uint64_t groupMessageHash(std::uint64_t seed, const ChatMessage &m) {
    seed = groupMix(seed, qHash(m.id));
    seed = groupMix(seed, qHash(m.content));
    seed = groupMix(seed, qHash(m.streamingContent));
    // Two small numbers are packed into one before mixing: type 2 with role 1 gives 63. The pairs
    // stay distinct as long as the role is below 31.
    seed = groupMix(seed, std::uint64_t(m.type) * 31 + std::uint64_t(m.role));
    // Doubling the status leaves the lowest bit for the streaming flag: status 3 gives 6 when
    // still and 7 while streaming.
    seed = groupMix(seed, std::uint64_t(m.processingStatus) * 2 + (m.isStreaming ? 1 : 0));
    seed = groupMix(seed, optionalTextHash(m.processingError));
    seed = groupMix(seed, optionalTextHash(m.functionResult));
    seed = groupMix(seed, optionalTextHash(m.functionArguments));
    seed = groupMix(seed, std::uint64_t(m.createdAt.microsecondsSinceEpoch()));
    seed = groupMix(seed, std::uint64_t(m.retryCount) * 1009 + std::uint64_t(m.maxRetryCount));
    // A message's place in the list is no part of what its group shows: older messages read in
    // later leave the groups they come before as they were. Nor are the store's read mark and
    // update time: the conversation is marked read as it opens, and its rows stay as they were.
    if (m.metadata)
        seed = groupMix(seed, metadataHash(m.metadata, {"_sortIndex", "isRead", "updateTime"}));
    return seed;
}

} // namespace

std::uint64_t groupSignature(const MessageGroup &g) {
    // The group's type goes into the starting seed, so the same message in a group of another type
    // gives another signature.
    std::uint64_t seed = groupMessageHash(std::uint64_t(g.type) + 1, g.message);
    // A result is mixed in only once it exists, so its arrival changes the group's signature even
    // though the call message stays the same.
    for (const ToolCallEntry &t : g.toolCalls) {
        seed = groupMessageHash(seed, t.callMessage());
        if (t.resultMessage())
            seed = groupMessageHash(seed, *t.resultMessage());
    }
    for (const ChatMessage &e : g.errors)
        seed = groupMessageHash(seed, e);
    for (const ChatMessage &a : g.attachments)
        seed = groupMessageHash(seed, a);
    return seed;
}

GroupedMessages groupWithSignatures(const QList<ChatMessage> &messages) {
    // The signatures are appended in the order of the groups, so here index i of one list belongs
    // to index i of the other. The current group is held apart from the list and gets its own
    // signature.
    GroupedMessages grouped = MessageGrouper::group(messages);
    grouped.signatures.reserve(grouped.groups.size());
    for (const MessageGroup &g : std::as_const(grouped.groups))
        grouped.signatures.append(groupSignature(g));
    if (grouped.currentGroup)
        grouped.currentSignature = groupSignature(*grouped.currentGroup);
    return grouped;
}

ReloadOutput reloadList(const ReloadInputs &in) {
    ReloadOutput out;
    // `kept` points into in.previous, which is not changed and outlives this call.
    const KeptMessages kept = keepRuntimeMessages(in.previous, in.permissionDecisions, in.confirmDecisions);
    for (const ChatMessage &f : kept.files)
        out.keptFileIds.append(f.id);
    QList<ChatMessage> &next = out.messages;
    // The two extra places are for the pending permission and confirm requests.
    next.reserve(in.converted.size() + kept.files.size() + 2);
    for (const ChatMessage &m : in.converted) {
        // A message that was not in the previous list gets a null pointer here and stays as
        // converted.
        const auto prev = kept.previous.constFind(m.id);
        next.append(mergeRuntimeState(m, prev == kept.previous.cend() ? nullptr : *prev));
    }
    out.appendedFiles = appendKeptMessages(next, kept);
    // The pending requests are added after the kept ones, so the check also finds a request that
    // appendKeptMessages has just brought back. A pending request without an id is not added.
    if (in.permission)
        if (const auto id = requestIdOf(*in.permission); id && !holdsRequest(next, ChatMessageType::permissionRequest, *id))
            next.append(*in.permission);
    if (in.confirm)
        if (const auto id = requestIdOf(*in.confirm); id && !holdsRequest(next, ChatMessageType::confirmRequest, *id))
            next.append(*in.confirm);
    // The ids of the requests still pending are noted so that the loop below does not mark those
    // as answered.
    const std::optional<QString> heldPermission = in.permission ? requestIdOf(*in.permission) : std::nullopt;
    const std::optional<QString> heldConfirm = in.confirm ? requestIdOf(*in.confirm) : std::nullopt;
    QSet<QString> resolvedPermissions, resolvedConfirms;
    for (ChatMessage &m : next) {
        const bool isPermission = m.type == ChatMessageType::permissionRequest;
        if (!isPermission && m.type != ChatMessageType::confirmRequest)
            continue;
        // A request is marked only when the flag for its own kind says that an answer was given.
        if (!(isPermission ? in.permissionAnswered : in.confirmAnswered))
            continue;
        const std::optional<QString> id = requestIdOf(m);
        const QHash<QString, QString> &decisions = isPermission ? in.permissionDecisions : in.confirmDecisions;
        QSet<QString> &resolved = isPermission ? resolvedPermissions : resolvedConfirms;
        // Requests with a recorded decision keep it. With r1 and r2 both undecided and r2 still
        // pending, only r1 goes on to be listed as resolved and to receive the resolved text.
        if (!id || decisions.contains(*id) || resolved.contains(*id))
            continue;
        if ((isPermission ? heldPermission : heldConfirm) == id)
            continue;
        resolved.insert(*id);
        (isPermission ? out.resolvedPermissions : out.resolvedConfirms).append(*id);
        if (!m.metadata || !m.metadata->is_object())
            m.metadata = Json::object();
        (*m.metadata)[isPermission ? "permissionDecision" : "confirmDecision"] = in.resolvedText;
    }
    // The signature depends on the order and the positions set by the sort, so the sort has to
    // come first. The decisions written above must also be in place by now, or their change would
    // go unnoticed.
    sortForGrouping(next);
    out.signature = messagesSignature(next);
    // `grouped` stays unset when the signature equals the last one, which tells the caller that
    // the list has not changed. Without a last signature the groups are always built.
    if (!in.lastSignature || *in.lastSignature != out.signature)
        out.grouped = groupWithSignatures(next);
    return out;
}

void insertSummaryCards(GroupedMessages &grouped, const QList<ChatMessage> &messages, SeenItems &seen,
                        std::int64_t nowMs) {
    // New items are gathered per kind over all messages first, so that each kind gets at most one
    // card in a run.
    QList<Json> groupItems, specItems, todoItems;
    for (const ChatMessage &m : messages) {
        if (m.type != ChatMessageType::functionCall || !m.functionName)
            continue;
        const QString &fn = *m.functionName;
        if (fn != u"create_doc_group" && fn != u"spec_manage" && fn != u"todo_manage")
            continue;
        // A call whose arguments cannot be read as an object is passed over and gives no item.
        const auto args = callArguments(m);
        if (!args)
            continue;
        if (fn == u"create_doc_group") {
            Json item{{"groupId", callIdOf(m)},
                      {"title", argOr(*args, "title", QStringLiteral("未命名分组"))},
                      {"repositoryId", argOr(*args, "repositoryId", QString())}};
            // The item must be new both to earlier runs, held in `seen`, and to this run, held in
            // the local list, so a call that appears twice is counted once.
            if (!seenContains(seen.groupCreated, "groupId", item["groupId"]) &&
                !seenContains(groupItems, "groupId", item["groupId"]))
                groupItems.append(std::move(item));
            continue;
        }
        const QString action = argOr(*args, "action", QString());
        const QString title = argOr(*args, "title", QString());
        if (title.isEmpty())
            continue;
        if (fn == u"spec_manage" && action == u"add") {
            Json item{{"id", QStringLiteral("spec_") + callIdOf(m)},
                      {"title", title},
                      {"status", argOr(*args, "status", QStringLiteral("pending"))},
                      {"priority", argOr(*args, "priority", QStringLiteral("medium"))}};
            if (!seenContains(seen.spec, "id", item["id"]) && !seenContains(specItems, "id", item["id"]))
                specItems.append(std::move(item));
        } else if (fn == u"todo_manage" && (action == u"add" || action == u"add_task")) {
            Json item{{"id", QStringLiteral("todo_") + action + u'_' + callIdOf(m)},
                      {"title", title},
                      {"status", argOr(*args, "status", QStringLiteral("pending"))},
                      {"description", args->contains("content") && args->at("content").is_string() ? args->at("content") : Json()}};
            if (!seenContains(seen.todo, "id", item["id"]) && !seenContains(todoItems, "id", item["id"]))
                todoItems.append(std::move(item));
        }
    }
    // The caller's time makes the card ids differ between runs, and the prefix keeps the cards of
    // one run apart: 1000 gives summary_group_1000 and summary_spec_1000.
    const QString stamp = QString::number(nowMs);
    if (!groupItems.isEmpty()) {
        // Items are recorded as seen when they go onto a card, so the next run with the same
        // messages adds no second card. The count in the text covers only the new items.
        seen.groupCreated.append(groupItems);
        grouped.groups.append(MessageGroup::assistant(
            cardMessage(QStringLiteral("summary_group_") + stamp, ChatMessageType::groupCreated,
                        QStringLiteral("创建了 ") + QString::number(groupItems.size()) + QStringLiteral(" 个文档分组"), groupItems)));
    }
    if (!specItems.isEmpty()) {
        seen.spec.append(specItems);
        grouped.groups.append(MessageGroup::assistant(
            cardMessage(QStringLiteral("summary_spec_") + stamp, ChatMessageType::specSummary,
                        QStringLiteral("创建了 ") + QString::number(specItems.size()) + QStringLiteral(" 个规格说明"), specItems)));
    }
    if (!todoItems.isEmpty()) {
        seen.todo.append(todoItems);
        grouped.groups.append(MessageGroup::assistant(
            cardMessage(QStringLiteral("summary_todo_") + stamp, ChatMessageType::todoSummary,
                        QStringLiteral("创建了 ") + QString::number(todoItems.size()) + QStringLiteral(" 个待办任务"), todoItems)));
    }
}

} // namespace zorv::chat_list
