#pragma once
#include "zorv_richtext/change_set.h"

#include <deque>
#include <optional>

namespace zorv::richtext {

// The undo history of one editing session: at most 1000 entries and 16 MiB of
// estimated size on the undo stack, the newest entry never trimmed.
class HistoryManager {
public:
    static constexpr int maxEntries = 1000;
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;
    static constexpr qint64 entryOverhead = 192;

    // Ignored when the summary has no changes; empties the redo stack.
    void push(ChangeSet entry);
    // Folds the entry into the newest undo entry (a push on an empty stack).
    void merge(ChangeSet entry);
    // Moves the newest undo entry to the redo stack and returns it.
    std::optional<ChangeSet> undo();
    std::optional<ChangeSet> redo();
    void clear();

    bool canUndo() const { return !_undo.empty(); }
    bool canRedo() const { return !_redo.empty(); }
    const std::deque<ChangeSet> &undoStack() const { return _undo; }
    const std::deque<ChangeSet> &redoStack() const { return _redo; }
    // The estimate of every entry on both stacks.
    qint64 totalBytes() const { return _totalBytes; }

private:
    static qint64 entryBytes(const ChangeSet &entry) { return entry.summary.estimatedBytes + entryOverhead; }
    void clearRedo();
    void trimUndoBudget();

    std::deque<ChangeSet> _undo; // oldest first
    std::deque<ChangeSet> _redo; // oldest first
    qint64 _totalBytes = 0;
};

} // namespace zorv::richtext
