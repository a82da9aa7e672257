#pragma once
// The selection on the view side: the anchor (start) and the moving end, in the order
// the user made them.
#include "zorv_editor/editor/cursor/cursor_position.h"

#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

namespace zorv::editor {

class ZorvEditController;

class SelectState {
public:
    explicit SelectState(ZorvEditController *controller) : controller(controller) {}

    ZorvEditController *controller;
    bool isHandleDragging = false;
    std::optional<QPointF> handleAnchor;
    // Where the pointer went down on the grabbed handle, in the handle's coordinates.
    std::optional<QPointF> handleDownPosition;

    const std::optional<CursorPosition> &start() const { return start_; }
    const std::optional<CursorPosition> &end() const { return end_; }
    // Each setter tells the controller's onSelectChanged, then the listeners.
    void setStart(std::optional<CursorPosition> position);
    void setEnd(std::optional<CursorPosition> position);
    void clearSelect();
    // Puts the ends in document order (start first), then rebuilds after the next frame.
    void swapToRealSelect();

    std::optional<CursorPosition> realStart() const;
    std::optional<CursorPosition> realEnd() const;
    bool hasSelect() const;
    bool hasSelectRange() const;
    int selectLength() const;

    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    void notify();
    std::optional<CursorPosition> start_;
    std::optional<CursorPosition> end_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
};

} // namespace zorv::editor
