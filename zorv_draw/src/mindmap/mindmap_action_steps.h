#pragma once
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/mindmap/mindmap_actions.h"

namespace zorv::draw {

// Collects the commands of one user action, applied as they come, and records them as one
// history step at the end: the first undo then restores the board as it was before.
class MindmapActions::Steps {
public:
    explicit Steps(CanvasController &canvas) : _canvas(canvas) {}
    void run(const CanvasCommandPtr &command) {
        command->execute(_canvas);
        _commands.append(command);
    }
    bool isEmpty() const { return _commands.isEmpty(); }
    // A single command keeps its own description.
    void record(const QString &description) {
        if (_commands.isEmpty())
            return;
        if (_commands.size() == 1)
            _canvas.recordCommand(_commands.first());
        else
            _canvas.recordCommand(std::make_shared<BatchCommand>(_commands, description));
        _commands.clear();
    }

private:
    CanvasController &_canvas;
    QList<CanvasCommandPtr> _commands;
};

} // namespace zorv::draw
