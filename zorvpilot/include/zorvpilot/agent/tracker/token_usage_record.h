#pragma once
// Token counts of a message or a whole conversation.
#include "zorvline_shared/json.h"

#include <QString>

#include <cstdint>

namespace zorv::pilot {

struct LlmUsage;

struct TokenUsageRecord {
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::int64_t totalTokens = 0;
    std::int64_t reasoningTokens = 0;

    static TokenUsageRecord zero() { return {}; }
    // A count the report lacks gives 0.
    static TokenUsageRecord fromUsageInfo(const LlmUsage &usage);

    TokenUsageRecord operator+(const TokenUsageRecord &other) const;
    bool isEmpty() const { return !promptTokens && !completionTokens && !totalTokens && !reasoningTokens; }
    bool isNotEmpty() const { return !isEmpty(); }

    Json toMap() const;
    // A missing key gives 0.
    static TokenUsageRecord fromMap(const Json &map);
    // "TokenUsageRecord(prompt: 1, completion: 2, total: 3, reasoning: 0)".
    QString toString() const;

    friend bool operator==(const TokenUsageRecord &, const TokenUsageRecord &) = default;
};

} // namespace zorv::pilot
