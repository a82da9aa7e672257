/*
 * Builds a report in two passes over a stored conversation: the first looks for tool calls and
 * results that do not pair up, the second lists the messages. The first pass keeps the ids of
 * unanswered calls in arrival order; a result takes its id out, while a new batch of calls, a user
 * message or a system message reports what is left and empties the list. Both passes number
 * messages from 0, so a problem line can be looked up in the listing by its index.
 */
#include "features/ai/service/utils/message_sequence_analysis.h"
#include "features/ai/service/entity/chat_message.h"

#include <QHash>
#include <QStringList>

namespace zorv {

namespace {

using pilot::AgentMessage;

// Line feeds become spaces after the cut, so a text with several lines still takes one line of the
// report.
QString quotedText(const AgentMessage &m, qsizetype limit) {
    QString text = chatTextCut(m.content.value_or(QString()), limit);
    text.replace(u'\n', u' ');
    return QStringLiteral(" \"") + text + u'"';
}

bool hasToolCalls(const AgentMessage &m) { return m.toolCalls && !m.toolCalls->isEmpty(); }

// `isList` tells a missing or wrongly typed `toolResults` from an empty array, which the returned
// list alone cannot: detailOf prints just the tool name for the first and an empty group for the
// second.
QList<Json> toolResults(const AgentMessage &m, bool *isList) {
    *isList = false;
    if (!m.metadata || !m.metadata->is_object() || !m.metadata->contains("toolResults"))
        return {};
    const Json &v = (*m.metadata)["toolResults"];
    if (!v.is_array())
        return {};
    *isList = true;
    return QList<Json>(v.begin(), v.end());
}

QString detailOf(const AgentMessage &m) {
    if (m.role == QLatin1String("assistant")) {
        if (!hasToolCalls(m))
            return quotedText(m, 60);
        QStringList calls;
        for (const pilot::ToolCall &c : *m.toolCalls)
            calls << c.name + u'(' + c.id + u')';
        return QStringLiteral(" toolCalls: ") + calls.join(QStringLiteral(", "));
    }
    if (m.role == QLatin1String("tool")) {
        const QString toolName = m.toolName.value_or(QStringLiteral("null"));
        // A message with its own call id is described by it, and its grouped results are not
        // looked at.
        if (m.toolCallId)
            return u' ' + toolName + QStringLiteral(" id=") + *m.toolCallId;
        bool isList = false;
        const QList<Json> results = toolResults(m, &isList);
        if (!isList)
            return u' ' + toolName;
        QStringList parts;
        for (const Json &r : results) {
            if (!r.is_object()) {
                parts << QStringLiteral("?");
                continue;
            }
            const QString name = r.contains("name") && r["name"].is_string() ? r["name"].get<QString>() : QStringLiteral("?");
            const QString id = r.contains("toolCallId") && r["toolCallId"].is_string() ? r["toolCallId"].get<QString>()
                                                                                       : QStringLiteral("?");
            parts << name + u'(' + id + u')';
        }
        return QStringLiteral(" group: ") + parts.join(QStringLiteral(", "));
    }
    if (m.role == QLatin1String("system"))
        return quotedText(m, 80);
    return quotedText(m, 60);
}

} // namespace

QString messageSequenceReport(const std::optional<QString> &employeeName, const QList<AgentMessage> &messages) {
    if (messages.isEmpty())
        return QStringLiteral("当前会话无消息");
    QStringList lines;
    lines << QStringLiteral("=== 消息序列分析报告 ===") << QStringLiteral("员工: ") + employeeName.value_or(QStringLiteral("unknown"))
          << QStringLiteral("原始消息总数: ") + QString::number(messages.size()) << QString();

    QStringList problems;
    QStringList waiting; // insertion-ordered
    // Entries are not removed when a call is answered; a call id used again takes the name of its
    // latest call.
    QHash<QString, QString> names;
    const auto waitingList = [&] {
        QStringList parts;
        for (const QString &id : std::as_const(waiting))
            parts << names.value(id, QStringLiteral("?")) + u'(' + id + u')';
        return parts.join(QStringLiteral(", "));
    };
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const AgentMessage &m = messages.at(i);
        const QString at = u'[' + QString::number(i) + QStringLiteral("] ");
        if (m.role == QLatin1String("assistant") && hasToolCalls(m)) {
            // One problem line for each unanswered id: with calls a and b at [1], a result for a
            // at [2] and new calls at [3], the line at [3] names b.
            for (const QString &id : std::as_const(waiting))
                problems << at + QStringLiteral("assistant 新 toolCalls 出现，但之前的 call 无 result: ") +
                                names.value(id, QStringLiteral("?")) + QStringLiteral(" id=") + id;
            waiting.clear();
            for (const pilot::ToolCall &c : *m.toolCalls) {
                // An id repeated within a batch waits once, so a single result settles it.
                if (!waiting.contains(c.id))
                    waiting << c.id;
                names.insert(c.id, c.name);
            }
        } else if (m.role == QLatin1String("tool") && m.toolCallId && !m.toolCallId->isEmpty()) {
            // removeOne fails for an id that was never called, was answered already, or was
            // dropped by a message in between. A late result is therefore reported again here,
            // after its call was reported as unanswered.
            if (!waiting.removeOne(*m.toolCallId))
                problems << at + QStringLiteral("tool result 孤立: id=") + *m.toolCallId + QStringLiteral(" 无对应 toolCall");
        } else if (m.role == QLatin1String("tool")) {
            bool isList = false;
            for (const Json &r : toolResults(m, &isList)) {
                // Entries without a textual id cannot be paired and are passed over; the listing
                // shows them with "?".
                if (!r.is_object() || !r.contains("toolCallId") || !r["toolCallId"].is_string())
                    continue;
                const QString id = r["toolCallId"].get<QString>();
                if (!waiting.removeOne(id))
                    problems << at + QStringLiteral("tool result group 中孤立: id=") + id;
            }
        } else if (m.role == QLatin1String("user") || m.role == QLatin1String("system")) {
            // Unlike a new batch of calls, this gives one line for the whole waiting list. An
            // assistant text without calls reaches no branch and leaves the list as it is.
            if (!waiting.isEmpty())
                problems << at +
                                (m.role == QLatin1String("user")
                                     ? QStringLiteral("user 消息出现在 toolCalls 与 result 之间，未匹配: ")
                                     : QStringLiteral("system 消息插入 toolCalls 与 result 之间，未匹配: ")) +
                                waitingList();
            waiting.clear();
        }
    }
    // Calls that are merely still running when the report is made show up here too.
    if (!waiting.isEmpty())
        problems << QStringLiteral("序列末尾未匹配: ") + waitingList();

    if (problems.isEmpty()) {
        lines << QStringLiteral("序列正常");
    } else {
        lines << QStringLiteral("--- 问题 (") + QString::number(problems.size()) + QStringLiteral(") ---");
        lines << problems;
    }
    lines << QString() << QStringLiteral("--- 原始消息列表 ---");
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const AgentMessage &m = messages.at(i);
        lines << QStringLiteral("  [") + QString::number(i) + QStringLiteral("] ") + m.role + u'/' + m.type + detailOf(m);
    }
    return lines.join(u'\n');
}

} // namespace zorv
