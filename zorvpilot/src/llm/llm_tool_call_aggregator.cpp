/*
 * Joins the pieces of streamed tool calls by their id, keeping the calls in the order in which
 * they first appeared.
 */
#include "zorvpilot/llm/llm_tool_call_aggregator.h"

namespace zorv::pilot {

void LlmToolCallAggregator::add(const LlmToolCall &piece) {
    const auto it = _indexById.constFind(piece.id);
    if (it == _indexById.constEnd()) {
        // The size before the append is the index that the new call is about to get.
        _indexById.insert(piece.id, _calls.size());
        _calls.append(piece);
        return;
    }
    LlmToolCall &stored = _calls[*it];
    if (!piece.name.isEmpty())
        stored.name = piece.name;
    stored.arguments += piece.arguments;
}

QList<LlmToolCall> LlmToolCallAggregator::completedCalls() const {
    QList<LlmToolCall> completed;
    // A call whose name never came is left out.
    for (const auto &call : _calls)
        if (!call.name.isEmpty())
            completed.append(call);
    return completed;
}

void LlmToolCallAggregator::clear() {
    _calls.clear();
    _indexById.clear();
}

} // namespace zorv::pilot
