/*
 * Folds a sorted list of chat messages into display groups in a single pass. One assistant turn
 * stays open in `current` while calls, results, errors and a late text join it; a new turn, a file
 * or a card closes it into `groups`. A result looks for its call in the open turn first and then
 * backwards through the closed ones. At the end, turns with tool calls are split into an action
 * group followed by their text, and a turn still open is returned apart from the finished groups.
 * The input order decides what joins what, so the list must be sorted beforehand.
 */
#include "features/ai/service/utils/message_grouper.h"

namespace zorv {

namespace {

// The placeholder counts as no text, so a reply that arrives after its first tool call replaces it
// within the same turn instead of starting a new one.
bool holdsRealText(const ChatMessage &m) {
    return !m.content.isEmpty() && m.content != MessageGrouper::kPlaceholderText;
}

bool isCardType(ChatMessageType t) {
    return t == ChatMessageType::groupCreated || t == ChatMessageType::specSummary ||
           t == ChatMessageType::todoSummary;
}

// A current group that a new turn's text or call closes rather than joins.
bool closesOnNewTurn(const MessageGroup &g) {
    return holdsRealText(g.message) || g.message.type == ChatMessageType::groupCreated;
}

ChatMessage placeholderFor(const ChatMessage &call) {
    ChatMessage m;
    m.id = ChatMessage::_generateId();
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::text;
    m.content = MessageGrouper::kPlaceholderText;
    m.createdAt = call.createdAt;
    return m;
}

struct Grouping {
    QList<MessageGroup> groups;
    std::optional<MessageGroup> current;
    std::optional<ChatMessage> pendingPermission;
    std::optional<ChatMessage> pendingConfirm;

    void closeCurrent() {
        if (current)
            groups.append(std::move(*current));
        // A moved-from optional still holds a value, so without the reset the next message would
        // join an emptied group.
        current.reset();
    }

    // Files sent right before a user's text are folded into it: a file group F1 with attachment
    // F2, followed by the text, becomes one user group with attachments F1, F2.
    void userText(const ChatMessage &m) {
        closeCurrent();
        QList<ChatMessage> attachments;
        if (!groups.isEmpty() && groups.last().type == MessageGroupType::file) {
            MessageGroup fileGroup = groups.takeLast();
            attachments.append(fileGroup.message);
            attachments.append(fileGroup.attachments);
        }
        groups.append(MessageGroup(m, MessageGroupType::user, {}, {}, std::move(attachments)));
    }

    void assistantText(const ChatMessage &m) {
        if (!current) {
            QList<ChatMessage> collected;
            std::optional<qsizetype> cut;
            std::optional<qsizetype> target;
            for (qsizetype i = groups.size() - 1; i >= 0; --i) {
                const MessageGroup &g = groups.at(i);
                if (g.type == MessageGroupType::error) {
                    // The walk goes backwards, so prepending keeps the errors in arrival order:
                    // from [user, E1, file, E2] it collects E1, E2 and leaves the cut at index 1.
                    collected.prepend(g.message);
                    cut = i;
                    continue;
                }
                if (g.type == MessageGroupType::file)
                    continue;
                if (g.type == MessageGroupType::assistant && g.toolCalls.isEmpty() &&
                    g.message.type != ChatMessageType::groupCreated) {
                    target = i;
                    if (!cut)
                        cut = i;
                }
                break;
            }
            QList<ToolCallEntry> toolCalls;
            QList<ChatMessage> errors;
            if (target) {
                toolCalls = groups.at(*target).toolCalls;
                errors = groups.at(*target).errors;
            }
            errors.append(collected);
            if (cut) {
                // The merged text and the errors leave the list; files passed over stay.
                QList<MessageGroup> kept;
                // In the same example the file is the one group kept from index 1 on, so the list
                // becomes [user, file] and both errors move into the new turn.
                for (qsizetype i = *cut; i < groups.size(); ++i)
                    if (groups.at(i).type == MessageGroupType::file)
                        kept.append(groups.at(i));
                groups.remove(*cut, groups.size() - *cut);
                groups.append(kept);
            }
            current = MessageGroup::assistant(m, std::move(toolCalls), std::move(errors));
            return;
        }
        if (closesOnNewTurn(*current)) {
            closeCurrent();
            current = MessageGroup::assistant(m);
            return;
        }
        current = MessageGroup::assistant(m, current->toolCalls, current->errors);
    }

    // A call after real text opens a turn of its own, since the text before it is finished. That
    // turn starts with a placeholder, and the calls that follow join it until a text fills it.
    void functionCall(const ChatMessage &m) {
        if (current && closesOnNewTurn(*current))
            closeCurrent();
        if (!current)
            current = MessageGroup::assistant(placeholderFor(m));
        MessageGroup next = *current;
        next.toolCalls.append(ToolCallEntry(m));
        current = std::move(next);
    }

    // A late result still reaches its call after the turn was closed, because the closed turns are
    // searched from the newest back. A result that matches no unanswered call is shown as an
    // error, on the open turn if there is one, else as a group by itself.
    void functionResult(const ChatMessage &m) {
        const std::optional<QString> callId = m.metadataText("toolCallId");
        if (current && !current->toolCalls.isEmpty()) {
            const int index = MessageGrouper::findMatchingEntry(current->toolCalls, callId);
            if (index >= 0) {
                MessageGroup next = *current;
                next.toolCalls[index] = ToolCallEntry(next.toolCalls.at(index).callMessage(), m);
                current = std::move(next);
                return;
            }
        }
        for (qsizetype i = groups.size() - 1; i >= 0; --i) {
            const MessageGroup &g = groups.at(i);
            if (g.type != MessageGroupType::assistant || g.toolCalls.isEmpty())
                continue;
            const int index = MessageGrouper::findMatchingEntry(g.toolCalls, callId);
            if (index < 0)
                continue;
            MessageGroup next = g;
            next.toolCalls[index] = ToolCallEntry(next.toolCalls.at(index).callMessage(), m);
            groups[i] = std::move(next);
            return;
        }
        if (!current) {
            groups.append(MessageGroup(m, MessageGroupType::error));
            return;
        }
        MessageGroup next = *current;
        next.errors.append(m);
        current = std::move(next);
    }

    // Without an open turn the error stands alone in the list, where assistantText can later pick
    // it up for the next reply.
    void error(const ChatMessage &m) {
        if (!current || current->message.type == ChatMessageType::groupCreated) {
            closeCurrent();
            groups.append(MessageGroup(m, MessageGroupType::error));
            return;
        }
        MessageGroup next = *current;
        next.errors.append(m);
        current = std::move(next);
    }

    // A file ends the turn. In a run of files the first is the group's message and the later ones
    // are its attachments, the shape userText relies on.
    void file(const ChatMessage &m) {
        closeCurrent();
        if (!groups.isEmpty() && groups.last().type == MessageGroupType::file) {
            MessageGroup &last = groups.last();
            QList<ChatMessage> attachments = last.attachments;
            attachments.append(m);
            last = MessageGroup(last.message, MessageGroupType::file, {}, {}, std::move(attachments));
            return;
        }
        groups.append(MessageGroup(m, MessageGroupType::file));
    }

    // An assistant turn with tool calls: its completed-action group, then its text.
    static void splitInto(QList<MessageGroup> &out, const MessageGroup &g) {
        out.append(MessageGroup(g.message, MessageGroupType::completedAction, g.toolCalls, g.errors));
        // A turn that got no text still carries the placeholder, which must not appear as a
        // finished reply.
        if (holdsRealText(g.message))
            out.append(MessageGroup::assistant(g.message));
    }

    static bool splits(const MessageGroup &g) {
        return g.type == MessageGroupType::assistant && !isCardType(g.message.type) && !g.toolCalls.isEmpty();
    }

    GroupedMessages finish() {
        if (current && isCardType(current->message.type))
            closeCurrent();
        GroupedMessages result;
        // The two extra places are for an open turn that splits; closed turns that split can still
        // grow the list beyond this.
        result.groups.reserve(groups.size() + 2);
        for (const MessageGroup &g : std::as_const(groups)) {
            if (splits(g))
                splitInto(result.groups, g);
            else
                result.groups.append(g);
        }
        if (current && splits(*current)) {
            splitInto(result.groups, *current);
            current.reset();
        }
        // Still set here just for an open turn without tool calls, since cards were closed and
        // turns with calls were split above.
        result.currentGroup = std::move(current);
        result.pendingPermission = std::move(pendingPermission);
        result.pendingConfirm = std::move(pendingConfirm);
        return result;
    }
};

} // namespace

// With entries [a answered, a open, b open], the id "a" gives 1, no id gives 2, and an unknown id
// gives -1. Skipping answered entries lets a repeated call id pair with its results in order.
int MessageGrouper::findMatchingEntry(const QList<ToolCallEntry> &toolCalls, const std::optional<QString> &callId) {
    if (callId) {
        for (int i = 0; i < toolCalls.size(); ++i) {
            const ToolCallEntry &e = toolCalls.at(i);
            if (!e.resultMessage() && e.toolCallId() == *callId)
                return i;
        }
        return -1;
    }
    for (int i = int(toolCalls.size()) - 1; i >= 0; --i)
        if (!toolCalls.at(i).resultMessage())
            return i;
    return -1;
}

GroupedMessages MessageGrouper::group(const QList<ChatMessage> &messages) {
    Grouping g;
    for (const ChatMessage &m : messages) {
        switch (m.type) {
        case ChatMessageType::permissionRequest:
            // A request joins no group and closes no turn; a later one of the same kind replaces
            // the earlier.
            g.pendingPermission = m;
            continue;
        case ChatMessageType::confirmRequest:
            g.pendingConfirm = m;
            continue;
        case ChatMessageType::text:
            if (m.role == ChatMessageRole::user)
                g.userText(m);
            else if (m.role == ChatMessageRole::assistant)
                g.assistantText(m);
            // A text whose role is neither user nor assistant is left out of the groups.
            continue;
        case ChatMessageType::functionCall:
            g.functionCall(m);
            continue;
        case ChatMessageType::functionResult:
            g.functionResult(m);
            continue;
        case ChatMessageType::error:
            g.error(m);
            continue;
        case ChatMessageType::groupCreated:
        case ChatMessageType::specSummary:
        case ChatMessageType::todoSummary:
            // A card goes straight into the closed list and never becomes the open turn, so a call
            // that follows gets a turn of its own.
            g.closeCurrent();
            g.groups.append(MessageGroup::assistant(m));
            continue;
        case ChatMessageType::file:
            g.file(m);
            continue;
        }
    }
    return g.finish();
}

} // namespace zorv
