#pragma once
// The steps of a conversation reload that work on message lists: what a reload keeps of
// the previous list, the merge of retry state, the request messages, the stable sort,
// the change signature and the summary cards added after grouping.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/message_group.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <cstdint>

#include <optional>

namespace zorv::chat_list {

// Runtime-only messages of the list before a reload replaces it.
struct KeptMessages {
    QList<ChatMessage> files;
    QList<ChatMessage> permissions; // undecided, with a request id
    QList<ChatMessage> confirms;    // undecided, with a request id
    // Into the list they were kept from.
    QHash<QString, const ChatMessage *> previous;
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

// Changes whenever what a group shows changes (its messages, their texts, states and metadata).
std::uint64_t groupSignature(const MessageGroup &group);
// The groups of sorted messages with the signature of each group.
GroupedMessages groupWithSignatures(const QList<ChatMessage> &messages);

// One reload's list steps, pure and safe on any thread: the converted messages take the
// runtime state of the previous list, the agent's pending requests join, requests the agent
// answered it no longer holds read as resolved, then the stable sort, the signature and,
// when the signature is not the last one, the groups.
struct ReloadInputs {
    QList<ChatMessage> converted;
    QList<ChatMessage> previous;
    QHash<QString, QString> permissionDecisions;
    QHash<QString, QString> confirmDecisions;
    // The agent's pending requests as messages, when it holds one.
    std::optional<ChatMessage> permission;
    std::optional<ChatMessage> confirm;
    // The agent answered the question for pending requests (a failed query settles nothing).
    bool permissionAnswered = false;
    bool confirmAnswered = false;
    std::optional<QString> lastSignature;
    QString resolvedText;
};
struct ReloadOutput {
    QList<ChatMessage> messages;
    QStringList resolvedPermissions;
    QStringList resolvedConfirms;
    QString signature;
    // None when the signature is the last one.
    std::optional<GroupedMessages> grouped;
    QStringList keptFileIds;
    int appendedFiles = 0;
};
ReloadOutput reloadList(const ReloadInputs &in);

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
