#pragma once
// The conversation of the AI messages debug page: a real AI employee of this device, asked
// the questions of `questions()` in turn and answered by a scripted model server. The
// program in screenshot mode makes its own run when ZORVLINE_DEBUG_AI_MODEL_URL names the
// server's address ("http://127.0.0.1:<port>", spoken to in Ollama's form); a test may hand
// the page its own conversation.
#include "features/ai/service/entity/message_group.h"
#include "zorvpilot/agent/tracker/token_usage_record.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorv {

class ChatControllerBase;

// What the page shows, taken once the last turn's call runs: the groups of the chat that
// asked, and the summary cards of a chat that opened the conversation again (a conversation
// shows its cards only after the first load that meets their items, at its end).
struct AiMessagesDebugConversation {
    GroupedMessages grouped;
    bool sending = false;
    pilot::TokenUsageRecord usage;
    // The chat behind the bubbles (their Markdown cache); may go first.
    QPointer<ChatControllerBase> chat;
};

struct AiMessagesDebugRun {
    static inline const char *modelUrlVariable = "ZORVLINE_DEBUG_AI_MODEL_URL";

    // What the user asks, turn by turn. The last turn fetches a page the server holds open,
    // so that its call is still running when the page is captured.
    static QStringList questions();
    // Where the last turn's fetch goes: "/debug/held-page" on the model server's origin.
    static QString heldPageUrl(const QString &modelUrl);

    // An employee on the model server, working in `workPath`; its whitelist lets it fetch the
    // held page (loopback is otherwise refused). Answers its id.
    static QCoro::Task<QString> createEmployee(QString spaceId, QString modelUrl, QString workPath);
    // Asks the questions on a loaded chat, each once the employee ended the turn before,
    // then waits until the last turn's call runs. False when the chat went away or a turn
    // did not end within 30 s.
    static QCoro::Task<bool> converse(QPointer<ChatControllerBase> chat);
    // The last turn's fetch is shown running.
    static bool isHeld(const GroupedMessages &grouped);
    // The summary card groups of a chat just loaded.
    static QList<MessageGroup> summaryCards(const GroupedMessages &grouped);
    static AiMessagesDebugConversation take(ChatControllerBase &asking, const QList<MessageGroup> &cards);

    // The conversation the page shows: a test's when set, else the program's own run
    // (started at the first call in screenshot mode with the variable set; none until ready).
    static inline std::function<const AiMessagesDebugConversation *()> source;
    static const AiMessagesDebugConversation *current();
    // Nothing more will come: no variable, the program's run failed, or it is ready.
    static bool settled();
};

} // namespace zorv
