#pragma once
// The one-line summary of a turn's tool calls, shown as the text of an assistant
// message that has no text of its own: what runs, what completed, how many failed.
#include "features/ai/service/entity/tool_call_entry.h"

#include <QList>
#include <QString>

namespace zorv {

struct ToolCallsSummary {
    static QString generate(const QList<ToolCallEntry> &entries);
    // Up to three distinct display names: "a", "a和b", "a、b等".
    static QString namesText(const QList<const ToolCallEntry *> &entries);
};

} // namespace zorv
