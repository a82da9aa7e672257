/*
 * Holds the token counts of model calls as one value that can be added up, printed and carried
 * through JSON. toMap and fromMap share their four keys, so a renamed key must change in both.
 */
#include "zorvpilot/agent/tracker/token_usage_record.h"

#include "zorvpilot/llm/llm_types.h"

namespace zorv::pilot {
namespace {

// A missing or non-numeric entry counts as 0, and a fraction is cut off: 12.9 becomes 12.
std::int64_t count(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return 0;
    return it->is_number_integer() ? it->get<std::int64_t>() : std::int64_t(it->get<double>());
}

} // namespace

// Counts that were not reported become 0. The total is taken as reported, not worked out from the
// other counts.
TokenUsageRecord TokenUsageRecord::fromUsageInfo(const LlmUsage &usage) {
    return {usage.promptTokens.value_or(0), usage.completionTokens.value_or(0), usage.totalTokens.value_or(0),
            usage.reasoningTokens.value_or(0)};
}

TokenUsageRecord TokenUsageRecord::operator+(const TokenUsageRecord &other) const {
    return {promptTokens + other.promptTokens, completionTokens + other.completionTokens,
            totalTokens + other.totalTokens, reasoningTokens + other.reasoningTokens};
}

Json TokenUsageRecord::toMap() const {
    return Json{{"promptTokens", promptTokens},
                {"completionTokens", completionTokens},
                {"totalTokens", totalTokens},
                {"reasoningTokens", reasoningTokens}};
}

TokenUsageRecord TokenUsageRecord::fromMap(const Json &map) {
    // Anything but an object gives a default record instead of an error.
    if (!map.is_object())
        return {};
    return {count(map, "promptTokens"), count(map, "completionTokens"), count(map, "totalTokens"),
            count(map, "reasoningTokens")};
}

QString TokenUsageRecord::toString() const {
    return QStringLiteral("TokenUsageRecord(prompt: %1, completion: %2, total: %3, reasoning: %4)")
        .arg(promptTokens)
        .arg(completionTokens)
        .arg(totalTokens)
        .arg(reasoningTokens);
}

} // namespace zorv::pilot
