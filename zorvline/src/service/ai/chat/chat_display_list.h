#pragma once
// The steps of a conversation reload that work on message lists: what a reload keeps of
// the previous list, the merge of retry state, the request messages, the stable sort,
// the change signature and the summary cards added after grouping.
#include "entity/ai/chat_message.h"
#include "entity/ai/message_group.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"

#include <QHash>
#include <QList>

#include <optional>

namespace zorv::chat_list {

// Runtime-only messages of the list before a reload replaces it.
struct KeptMessages {
    QList<ChatMessage> files;
    QList<ChatMessage> permissions; // undecided, with a request id
    QList<ChatMessage> confirms;    // undecided, with a request id
    QHash<QString, ChatMessage> previous;
};

KeptMessages keepRuntimeMessages(const QList<ChatMessage> &current, const QHash<QString, QString> &permissionDecisions,
                                 const QHash<QString, QString> &confirmDecisions);

// The converted message with the retry state of its previous copy, when it still retries.
ChatMessage mergeRuntimeState(const ChatMessage &converted, const ChatMessage *previous);

// Appends the kept file messages the store did not return, then the kept requests whose
// request id no message of the list carries. Returns the number of files appended.
int appendKeptMessages(QList<ChatMessage> &messages, const KeptMessages &kept);

// "perm_" + request id, with the tool's arguments under "args", the recorded decision and
// the remembered-rule count when 1 or more.
ChatMessage permissionRequestMessage(const pilot::AgentPermissionRequest &request, const Json &args,
                                     const std::optional<QString> &decision, int rememberedRuleCount);
ChatMessage confirmRequestMessage(const pilot::AgentConfirmRequest &request, const std::optional<QString> &decision);
bool holdsRequest(const QList<ChatMessage> &messages, ChatMessageType type, const QString &requestId);

// A stable sort by creation time; every message gets "_sortIndex" in its metadata.
void sortForGrouping(QList<ChatMessage> &messages);
// Equal lists give equal signatures within one process.
QString messagesSignature(const QList<ChatMessage> &messages);

struct SeenItems {
    QList<Json> groupCreated;
    QList<Json> spec;
    QList<Json> todo;
    void clear() {
        groupCreated.clear();
        spec.clear();
        todo.clear();
    }
};

// Appends a card group for items met for the first time; `nowMs` names and dates the cards.
void insertSummaryCards(GroupedMessages &grouped, const QList<ChatMessage> &messages, SeenItems &seen,
                        std::int64_t nowMs);

} // namespace zorv::chat_list
