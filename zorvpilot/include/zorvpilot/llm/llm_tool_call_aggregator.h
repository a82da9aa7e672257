#pragma once
// Gathers streamed tool-call pieces by call id: the first piece of an id fixes its id and
// type; a later piece replaces the name when it has one and appends its argument text.
#include "zorvpilot/llm/llm_types.h"

#include <QHash>
#include <QList>

namespace zorv::pilot {

class LlmToolCallAggregator {
public:
    void add(const LlmToolCall &piece);
    // The calls whose name is not empty, in the order their ids were first seen.
    QList<LlmToolCall> completedCalls() const;
    // Every call, named or not, in first-seen order.
    const QList<LlmToolCall> &calls() const { return _calls; }
    bool isEmpty() const { return _calls.isEmpty(); }
    void clear();

private:
    QList<LlmToolCall> _calls;
    QHash<QString, qsizetype> _indexById;
};

} // namespace zorv::pilot
