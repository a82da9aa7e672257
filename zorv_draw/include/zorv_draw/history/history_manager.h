#pragma once
#include "zorv_draw/history/canvas_command.h"

#include <QObject>

#include <deque>

namespace zorv::draw {

// The whiteboard's undo history: at most 100 commands stay available for undo.
// Notifies through changed().
class HistoryManager : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kLimit = 100;

    explicit HistoryManager(QObject *parent = nullptr) : QObject(parent) {}

    // Runs the command, then records it.
    void execute(const CanvasCommandPtr &command, CanvasCommandTarget &target);
    // Records a command whose change is already applied; empties the redo list.
    void record(const CanvasCommandPtr &command);
    void undo(CanvasCommandTarget &target);
    void redo(CanvasCommandTarget &target);
    void clear();

    bool canUndo() const { return !_undo.empty(); }
    bool canRedo() const { return !_redo.empty(); }
    // Oldest first.
    const std::deque<CanvasCommandPtr> &undoList() const { return _undo; }
    const std::deque<CanvasCommandPtr> &redoList() const { return _redo; }

Q_SIGNALS:
    void changed();

private:
    std::deque<CanvasCommandPtr> _undo;
    std::deque<CanvasCommandPtr> _redo;
};

} // namespace zorv::draw
