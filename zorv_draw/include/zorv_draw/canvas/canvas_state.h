#pragma once
// One whiteboard's state at a moment: the canvas controller holds exactly one and replaces
// it on every change.
#include "zorv_draw/elements/canvas_element.h"

#include <QList>
#include <QSet>

#include <optional>

namespace zorv::draw {

struct CanvasState {
    // Every element; list position is insertion order, the last tie-break of drawing order.
    QList<ElementPtr> elements;
    // What a tool is drawing right now: shown on top, never part of the elements.
    ElementPtr previewElement;
    // The marquee while the select tool drags one.
    std::optional<Rect> selectionRect;
    QSet<QString> selectedIds;
    // Rises by one with every copy, so each change gives a new value.
    qint64 revision = 0;

    // An absent field keeps its value; an explicit null preview or an explicit empty marquee
    // clears it.
    struct Changes {
        std::optional<QList<ElementPtr>> elements;
        std::optional<ElementPtr> previewElement;
        Nullable<Rect> selectionRect;
        std::optional<QSet<QString>> selectedIds;
    };
    CanvasState copyWith(Changes changes) const;

    // The smallest rectangle around the bounds of every element, whatever its layer,
    // visibility or kind (a side that is not a number spreads); none without elements.
    std::optional<Rect> contentBounds() const;
};

// The stateless element list operations: each returns a new list and leaves its input alone.
namespace ElementManager {
QList<ElementPtr> add(const QList<ElementPtr> &elements, const ElementPtr &element);
// Without every element of the id.
QList<ElementPtr> remove(const QList<ElementPtr> &elements, const QString &id);
// Every element of the id replaced in place.
QList<ElementPtr> update(const QList<ElementPtr> &elements, const QString &id, const ElementPtr &element);
} // namespace ElementManager

} // namespace zorv::draw
