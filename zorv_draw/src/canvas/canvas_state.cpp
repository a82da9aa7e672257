/*
 * Builds new canvas states and element lists instead of changing existing ones: copyWith produces
 * the next state with a higher revision, and the ElementManager functions return a new list with
 * an element added, removed or replaced.
 */
#include "zorv_draw/canvas/canvas_state.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

// Fields absent from changes are carried over. The revision rises by one even when nothing is
// given, so 7 becomes 8 after an empty change.
CanvasState CanvasState::copyWith(Changes changes) const {
    CanvasState next;
    next.elements = changes.elements ? std::move(*changes.elements) : elements;
    next.previewElement = changes.previewElement ? std::move(*changes.previewElement) : previewElement;
    next.selectionRect = changes.selectionRect ? *changes.selectionRect : selectionRect;
    next.selectedIds = changes.selectedIds ? std::move(*changes.selectedIds) : selectedIds;
    next.revision = revision + 1;
    return next;
}

namespace {
// The minimum or maximum of two sides, a side that is not a number winning.
double canvasStateMin(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b); }
double canvasStateMax(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b); }
} // namespace

// Hidden elements count as well. Starting from the first element's bounds keeps the origin out of
// the result: (0, 0, 10, 10) and (5, -5, 20, 8) give (0, -5, 20, 10).
std::optional<Rect> CanvasState::contentBounds() const {
    if (elements.isEmpty())
        return std::nullopt;
    Rect r = elements.first()->bounds();
    for (qsizetype i = 1; i < elements.size(); ++i) {
        const Rect b = elements[i]->bounds();
        r = Rect::fromLTRB(canvasStateMin(r.left, b.left), canvasStateMin(r.top, b.top), canvasStateMax(r.right, b.right),
                           canvasStateMax(r.bottom, b.bottom));
    }
    return r;
}

QList<ElementPtr> ElementManager::add(const QList<ElementPtr> &elements, const ElementPtr &element) {
    QList<ElementPtr> out;
    out.reserve(elements.size() + 1);
    out.append(elements);
    out.append(element);
    return out;
}

QList<ElementPtr> ElementManager::remove(const QList<ElementPtr> &elements, const QString &id) {
    QList<ElementPtr> out;
    out.reserve(elements.size());
    for (const ElementPtr &e : elements) {
        if (e->id() != id)
            out.append(e);
    }
    return out;
}

// An unknown id returns a list still sharing its data with the input; only the assignment through
// [] detaches.
QList<ElementPtr> ElementManager::update(const QList<ElementPtr> &elements, const QString &id, const ElementPtr &element) {
    QList<ElementPtr> out = elements;
    // Detached once: the input list keeps its elements.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i)->id() == id)
            out[i] = element;
    }
    return out;
}

} // namespace zorv::draw
