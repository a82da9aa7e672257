#pragma once
// Token estimates from text, without asking the model. The adaptive estimator weighs
// CJK, Latin letters, other symbols and white space differently and drives compression;
// the character-based one only sizes a request for the log. Lengths are UTF-16 units.
#include <QList>
#include <QString>

#include <cstdint>

namespace zorv::pilot {

class ChatMessage;

class TokenEstimator {
public:
    virtual ~TokenEstimator() = default;
    virtual std::int64_t estimateTokens(const QString &text) const = 0;
    // The content plus 4, the calls of an assistant and the results of a tool message.
    std::int64_t estimateMessageTokens(const ChatMessage &message) const;
    // The sum of the messages plus 3 for the request's framing.
    std::int64_t estimateMessagesTotal(const QList<ChatMessage> &messages) const;
};

class AdaptiveTokenEstimator final : public TokenEstimator {
public:
    std::int64_t estimateTokens(const QString &text) const override;
    static std::int64_t countCJK(const QString &text);
};

class CharBasedTokenEstimator final : public TokenEstimator {
public:
    explicit CharBasedTokenEstimator(double charsPerToken = 3.5) : charsPerToken(charsPerToken) {}
    std::int64_t estimateTokens(const QString &text) const override;

    double charsPerToken;
};

} // namespace zorv::pilot
