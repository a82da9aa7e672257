#include "zorvpilot/agent/adapter/token_estimator.h"

#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <cmath>

namespace zorv::pilot {
namespace {

enum class CharClass { cjk, latin, code, whitespace };

inline bool isCjk(char16_t c) {
    if (c < 0x3000)
        return false;
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

CharClass classOf(char16_t c) {
    if (c <= 0x20)
        return CharClass::whitespace;
    if (isCjk(c))
        return CharClass::cjk;
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A))
        return CharClass::latin;
    return CharClass::code;
}

double charsPerToken(CharClass c) {
    switch (c) {
    case CharClass::whitespace:
        return 100;
    case CharClass::cjk:
        return 1.8;
    case CharClass::latin:
        return 4;
    case CharClass::code:
        return 2.5;
    }
    return 2.5;
}

std::int64_t ceilDiv(std::int64_t length, double perToken) { return std::int64_t(std::ceil(double(length) / perToken)); }

} // namespace

std::int64_t TokenEstimator::estimateMessageTokens(const ChatMessage &message) const {
    std::int64_t total = estimateTokens(message.content.value_or(QString())) + 4;
    if (message.role == MessageRole::assistant && message.toolCalls) {
        for (const ToolCall &call : *message.toolCalls)
            total += estimateTokens(call.id) + estimateTokens(call.name) +
                     estimateTokens(QString::fromStdString(call.arguments.dump()));
    }
    if (message.role == MessageRole::tool) {
        if (message.isToolResultGroup()) {
            for (const ToolResult &result : *message.toolResults) {
                total += estimateTokens(result.toolCallId);
                if (result.name)
                    total += estimateTokens(*result.name);
                total += estimateTokens(result.content);
            }
        } else {
            total += estimateTokens(message.toolCallId.value_or(QString()));
        }
    }
    return total;
}

std::int64_t TokenEstimator::estimateMessagesTotal(const QList<ChatMessage> &messages) const {
    std::int64_t total = 0;
    for (const ChatMessage &message : messages)
        total += estimateMessageTokens(message);
    return total + 3;
}

std::int64_t AdaptiveTokenEstimator::countCJK(const QString &text) {
    std::int64_t count = 0;
    for (QChar c : text)
        if (isCjk(c.unicode()))
            ++count;
    return count;
}

std::int64_t AdaptiveTokenEstimator::estimateTokens(const QString &text) const {
    const qsizetype length = text.size();
    if (length == 0)
        return 0;
    if (length <= 32) {
        const double ratio = double(countCJK(text)) / double(length);
        const double perToken = ratio > 0.5 ? 1.8 : ratio > 0.2 ? 2.5 : 4;
        return ceilDiv(length, perToken);
    }
    // Runs of one class; counted by length, so no run is copied.
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    std::int64_t total = 0;
    qsizetype start = 0;
    CharClass current = classOf(data[0]);
    for (qsizetype i = 1; i <= length; ++i) {
        const bool end = i == length;
        const CharClass next = end ? current : classOf(data[i]);
        if (end || next != current) {
            total += ceilDiv(i - start, charsPerToken(current));
            start = i;
            current = next;
        }
    }
    return std::max<std::int64_t>(total, 1);
}

std::int64_t CharBasedTokenEstimator::estimateTokens(const QString &text) const {
    if (text.isEmpty())
        return 0;
    return ceilDiv(text.size(), charsPerToken);
}

} // namespace zorv::pilot
