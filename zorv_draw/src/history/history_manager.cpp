/*
 * Keeps the undo and redo stacks and moves commands between them, running each on the target
 * before it changes stack and signalling afterwards.
 */
#include "zorv_draw/history/history_manager.h"

namespace zorv::draw {

void HistoryManager::execute(const CanvasCommandPtr &command, CanvasCommandTarget &target) {
    command->execute(target);
    record(command);
}

// For a command whose effect is already in place; execute runs it first. Beyond kLimit the oldest
// entries go, and a new command ends the chance to redo.
void HistoryManager::record(const CanvasCommandPtr &command) {
    _undo.push_back(command);
    while (static_cast<qsizetype>(_undo.size()) > kLimit)
        _undo.pop_front();
    _redo.clear();
    Q_EMIT changed();
}

void HistoryManager::undo(CanvasCommandTarget &target) {
    if (_undo.empty())
        return;
    CanvasCommandPtr command = _undo.back();
    _undo.pop_back();
    command->undo(target);
    _redo.push_back(std::move(command));
    Q_EMIT changed();
}

void HistoryManager::redo(CanvasCommandTarget &target) {
    if (_redo.empty())
        return;
    CanvasCommandPtr command = _redo.back();
    _redo.pop_back();
    command->execute(target);
    _undo.push_back(std::move(command));
    Q_EMIT changed();
}

void HistoryManager::clear() {
    _undo.clear();
    _redo.clear();
    Q_EMIT changed();
}

} // namespace zorv::draw
