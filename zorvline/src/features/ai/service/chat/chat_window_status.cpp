/*
 * Derives the flags, queue and window status of a conversation from one optional agent snapshot
 * and keeps no state between calls. With no snapshot the queue is empty and the status is idle.
 */
#include "features/ai/service/chat/chat_window_status.h"

namespace zorv {

QString chatWindowStatusName(ChatWindowStatus status) {
    // Indexed by the enum's value, so the order must match ChatWindowStatus and a new value needs
    // a name here.
    static const char *const names[] = {"idle", "thinking", "replying", "retrying", "waitingPermission", "queued"};
    return QLatin1String(names[int(status)]);
}

namespace chat_status {

using pilot::AgentStatus;

// The flag counts whatever the status is, so a processing snapshot with it set is both streaming
// and thinking here.
bool isStreaming(const Snapshot &s) { return s && (s->status == AgentStatus::streaming || s->isStreaming); }
bool isAgentThinking(const Snapshot &s) { return s && s->status == AgentStatus::processing; }
bool isAgentRetrying(const Snapshot &s) { return s && s->status == AgentStatus::retrying; }

bool isSending(const Snapshot &s, bool proxySending) {
    return isStreaming(s) || isAgentThinking(s) || isAgentRetrying(s) || proxySending;
}

QStringList queuedMessageIds(const Snapshot &s) { return s ? s->queuedMessageIds : QStringList(); }
int queueLength(const Snapshot &s) { return int(queuedMessageIds(s).size()); }

ChatWindowStatus chatWindowStatus(const Snapshot &s) {
    if (s) {
        switch (s->status) {
        case AgentStatus::waitingPermission:
            return ChatWindowStatus::waitingPermission;
        case AgentStatus::retrying:
            return ChatWindowStatus::retrying;
        case AgentStatus::streaming:
            return ChatWindowStatus::replying;
        case AgentStatus::processing:
            return s->isStreaming ? ChatWindowStatus::replying : ChatWindowStatus::thinking;
        case AgentStatus::idle:
        case AgentStatus::disposed:
            break;
        }
        // Reached for idle and disposed. Streaming outranks the queue: an idle snapshot with
        // isStreaming set and two queued ids gives replying, not queued.
        if (s->isStreaming)
            return ChatWindowStatus::replying;
        if (!s->queuedMessageIds.isEmpty())
            return ChatWindowStatus::queued;
    }
    return ChatWindowStatus::idle;
}

} // namespace chat_status

} // namespace zorv
