/*
 * Keeps an undo and a redo stack of change sets within limits on entries and bytes. push and merge
 * add new work, drop the redo stack and then trim the oldest undo entries, while undo and redo
 * move the newest entry across and return it. _totalBytes covers both stacks, so such a move
 * leaves it unchanged.
 */
#include "zorv_richtext/history_manager.h"

namespace zorv::richtext {

void HistoryManager::push(ChangeSet entry) {
    if (!entry.summary.hasChanges)
        return;
    _totalBytes += entryBytes(entry);
    _undo.push_back(std::move(entry));
    clearRedo();
    trimUndoBudget();
}

void HistoryManager::merge(ChangeSet entry) {
    if (!entry.summary.hasChanges)
        return;
    if (_undo.empty()) {
        push(std::move(entry));
        return;
    }
    ChangeSet newest = std::move(_undo.back());
    _undo.pop_back();
    // Must be subtracted here, as the combined entry is counted afresh below.
    _totalBytes -= entryBytes(newest);
    ChangeSet merged{newest.before,
                     std::move(entry.after),
                     newest.selectionBefore,
                     std::move(entry.selectionAfter),
                     newest.description,
                     std::nullopt,
                     DocumentChangeSummary::merge(newest.summary, entry.summary)};
    _totalBytes += entryBytes(merged);
    _undo.push_back(std::move(merged));
    clearRedo();
    trimUndoBudget();
}

std::optional<ChangeSet> HistoryManager::undo() {
    if (_undo.empty())
        return std::nullopt;
    _redo.push_back(std::move(_undo.back()));
    _undo.pop_back();
    return _redo.back();
}

std::optional<ChangeSet> HistoryManager::redo() {
    if (_redo.empty())
        return std::nullopt;
    _undo.push_back(std::move(_redo.back()));
    _redo.pop_back();
    return _undo.back();
}

void HistoryManager::clear() {
    _undo.clear();
    _redo.clear();
    _totalBytes = 0;
}

void HistoryManager::clearRedo() {
    for (const ChangeSet &entry : _redo)
        _totalBytes -= entryBytes(entry);
    _redo.clear();
}

void HistoryManager::trimUndoBudget() {
    // The newest entry stays even if it alone exceeds maxBytes, so the last change can still be
    // undone.
    while (_undo.size() > 1 && (_undo.size() > size_t(maxEntries) || _totalBytes > maxBytes)) {
        _totalBytes -= entryBytes(_undo.front());
        _undo.pop_front();
    }
}

} // namespace zorv::richtext
