// In-place text and label edits of the canvas controller, and the upkeep of connectors bound
// to a changed element.
#include "zorv_draw/canvas/canvas_controller.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/routing/connector_routing_service.h"

namespace zorv::draw {

namespace {

// Edits rebuild elements, so equal content can sit behind different pointers; serialising both
// settles it. Two nulls are equal, a single null is not, and a difference that toJson leaves out
// goes unnoticed.
bool canvasTextSameJson(const ElementPtr &a, const ElementPtr &b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->toJson().dump() == b->toJson().dump();
}

bool canvasTextIsLabelled(const ElementPtr &e) {
    return e && (e->as<RectElement>() || e->as<EllipseElement>() || e->as<DrawioShapeElement>() ||
                 e->as<LineElement>() || e->as<PolylineElement>() || e->as<ArrowElement>());
}

bool canvasTextNamesChanged(const std::optional<SnapBinding> &binding, const QString &id) {
    return binding && binding->elementId == id;
}

} // namespace

// ---- text edits ----

void CanvasController::beginTextEditing(const QString &id, bool fitToContent) {
    // Tested before anything else, so an id that does not name a text element leaves a running
    // edit untouched.
    const auto text = elementCast<TextElement>(elementById(id));
    if (!text)
        return;
    if (_editingShapeLabelElementId)
        endShapeLabelEditing();
    if (_editingTextElementId == id)
        return;
    // Taken before the fitting below, so the command recorded at the end also covers the change of
    // box.
    _textBeforeEdit = text;
    // The choice holds for the whole edit unless updateEditingTextBounds turns it off: each new
    // text is refitted, and the end of the edit fits once more.
    _fitEditingText = fitToContent || text->hasContentSizedBox();
    _editingTextElementId = id;
    if (_fitEditingText) {
        const ElementPtr fitted = text->fitToRenderedText();
        if (!canvasTextSameJson(fitted, text))
            applyElementUpdatedInternal(id, fitted, false);
    }
    select(id);
}

void CanvasController::updateEditingText(const QString &newText) {
    if (!_editingTextElementId)
        return;
    const auto text = elementCast<TextElement>(elementById(*_editingTextElementId));
    if (!text || text->text() == newText)
        return;
    std::shared_ptr<const TextElement> next = text->copyWith({.text = newText});
    if (_fitEditingText)
        next = next->fitToRenderedText();
    applyElementUpdatedInternal(text->id(), next, true);
}

void CanvasController::updateEditingTextBounds(const std::shared_ptr<const TextElement> &element) {
    if (!element || !_editingTextElementId || element->id() != *_editingTextElementId)
        return;
    // A box given explicitly ends the automatic fitting; otherwise the next typed text would size
    // it back to its content.
    _fitEditingText = false;
    applyElementUpdatedInternal(element->id(), element, true);
}

void CanvasController::endTextEditing(bool removeIfEmpty, const std::optional<QString> &newText) {
    if (!_editingTextElementId)
        return;
    // Must come before the reset below: updateEditingText does nothing once the editing id is
    // gone.
    if (newText)
        updateEditingText(*newText);
    const QString id = *_editingTextElementId;
    const std::shared_ptr<const TextElement> before = _textBeforeEdit;
    const bool fit = _fitEditingText;
    // The edit is closed before the element is touched again, with what is still needed kept in
    // locals, so code reached from the calls below finds no text edit running.
    _editingTextElementId.reset();
    _textBeforeEdit.reset();
    _fitEditingText = false;
    if (auto text = elementCast<TextElement>(elementById(id))) {
        if (fit) {
            const auto fitted = text->fitToRenderedText();
            if (!canvasTextSameJson(fitted, text)) {
                applyElementUpdatedInternal(id, fitted, false);
                text = fitted;
            }
        }
        // Text of only spaces or line breaks counts as empty. This path returns before the edit
        // command, so a removed text gets no "Edit text" entry.
        if (removeIfEmpty && text->text().trimmed().isEmpty()) {
            removeElement(id, true);
            return;
        }
        // One command covers the whole edit: typing "a", "ab", "abc" into an empty text records a
        // single step from "" to "abc". Text that ends as it began records nothing.
        if (before && !canvasTextSameJson(before, text))
            recordCommand(std::make_shared<UpdateElementCommand>(before, text, QStringLiteral("Edit text")));
    }
    notify();
}

void CanvasController::cancelTextEditing() {
    if (!_editingTextElementId)
        return;
    _editingTextElementId.reset();
    _textBeforeEdit.reset();
    _fitEditingText = false;
    notify();
}

// ---- label edits ----

void CanvasController::beginShapeLabelEditing(const QString &id) {
    const ElementPtr element = elementById(id);
    if (!canvasTextIsLabelled(element))
        return;
    // Text and label edits exclude each other; beginTextEditing ends a label edit in the same way.
    if (_editingTextElementId)
        endTextEditing();
    if (_editingShapeLabelElementId == id)
        return;
    // The text edit just ended may have removed an element; the labelled one is read again.
    const ElementPtr current = elementById(id);
    if (!current)
        return;
    // The element as it stands after the text edit has ended is what the label's command will
    // start from.
    _labelBeforeEdit = current;
    _editingShapeLabelElementId = id;
    select(id);
}

void CanvasController::updateEditingShapeLabel(const QString &text, bool clearWhenEmpty) {
    if (!_editingShapeLabelElementId)
        return;
    const ElementPtr element = elementById(*_editingShapeLabelElementId);
    if (!element)
        return;
    // With clearWhenEmpty, a label of two spaces becomes no label at all; without it, the same
    // input is passed on as typed.
    const std::optional<QString> label =
        clearWhenEmpty && text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
    const ElementPtr next = withLabel(element, label);
    if (next && !canvasTextSameJson(next, element))
        applyElementUpdatedInternal(element->id(), next, false);
}

void CanvasController::endShapeLabelEditing(const std::optional<QString> &text) {
    if (!_editingShapeLabelElementId)
        return;
    if (text)
        updateEditingShapeLabel(*text, false);
    const QString id = *_editingShapeLabelElementId;
    const ElementPtr before = _labelBeforeEdit;
    _editingShapeLabelElementId.reset();
    _labelBeforeEdit.reset();
    const ElementPtr current = elementById(id);
    // Compared with the element from the start of the edit, so the updates in between collapse
    // into one command.
    if (before && current && !canvasTextSameJson(before, current))
        recordCommand(std::make_shared<UpdateElementCommand>(before, current, QStringLiteral("Edit shape label")));
    notify();
}

void CanvasController::cancelShapeLabelEditing() {
    if (!_editingShapeLabelElementId)
        return;
    _editingShapeLabelElementId.reset();
    _labelBeforeEdit.reset();
    notify();
}

// ---- bound connectors ----

std::optional<QPointF> CanvasController::resolveBinding(const std::optional<SnapBinding> &binding,
                                                        const ElementPtr &changed) const {
    // Only the changed element can supply a position; a binding to another one gives nullopt, and
    // the caller keeps that end as it is.
    if (!binding || binding->elementId != changed->id())
        return std::nullopt;
    // A hidden shape, or one on a hidden or locked layer, gives no position, so connectors bound
    // to it stay where they were.
    if (!changed->visible() || !_layers->isLayerVisible(changed->layerId()) || _layers->isLayerLocked(changed->layerId()))
        return std::nullopt;
    std::optional<QPointF> position;
    // The visitor returns false once the anchor is found. An anchor the shape does not offer
    // leaves position empty, which also keeps the connector's end in place.
    SnapResolver::pointsForElement(*changed, [&](const SnapPoint &p) {
        if (p.anchorId == binding->anchorId)
            position = p.position;
        return !position;
    });
    return position;
}

// Moves the ends bound to changed and leaves an end bound elsewhere, or not at all, at its stored
// point. Line, curve and arrow only get new end points, whereas a polyline has its whole route
// recomputed. The list is copied at the first connector that changes; with none, the input comes
// back still sharing its data.
QList<ElementPtr> CanvasController::updateBoundConnectors(const QList<ElementPtr> &elements, const ElementPtr &changed) const {
    const QString &id = changed->id();
    QList<ElementPtr> out;
    bool any = false;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const ElementPtr &e = elements[i];
        ElementPtr bound;
        if (const auto *line = e->as<LineElement>()) {
            if (canvasTextNamesChanged(line->startBinding(), id) || canvasTextNamesChanged(line->endBinding(), id)) {
                // Say a line runs from (0, 0) to (50, 0) and only its end is bound to changed,
                // whose anchor is now at (80, 10): s is empty, t is (80, 10), and the line becomes
                // (0, 0) to (80, 10).
                const auto s = resolveBinding(line->startBinding(), changed);
                const auto t = resolveBinding(line->endBinding(), changed);
                if (s || t)
                    bound = line->copyWith({.start = s.value_or(line->start()), .end = t.value_or(line->end())});
            }
        } else if (const auto *curve = e->as<CurveElement>()) {
            if (canvasTextNamesChanged(curve->startBinding(), id) || canvasTextNamesChanged(curve->endBinding(), id)) {
                const auto s = resolveBinding(curve->startBinding(), changed);
                const auto t = resolveBinding(curve->endBinding(), changed);
                if (s || t)
                    bound = curve->copyWith({.start = s.value_or(curve->start()), .end = t.value_or(curve->end())});
            }
        } else if (const auto *arrow = e->as<ArrowElement>()) {
            if (canvasTextNamesChanged(arrow->startBinding(), id) || canvasTextNamesChanged(arrow->endBinding(), id)) {
                const auto s = resolveBinding(arrow->startBinding(), changed);
                const auto t = resolveBinding(arrow->endBinding(), changed);
                if (s || t)
                    bound = arrow->copyWith({.start = s.value_or(arrow->start()), .end = t.value_or(arrow->end())});
            }
        } else if (const auto *polyline = e->as<PolylineElement>()) {
            // A polyline without points is skipped, as it has none from which to take an unbound
            // end.
            if (!polyline->points().isEmpty() &&
                (canvasTextNamesChanged(polyline->startBinding(), id) || canvasTextNamesChanged(polyline->endBinding(), id))) {
                const auto s = resolveBinding(polyline->startBinding(), changed);
                const auto t = resolveBinding(polyline->endBinding(), changed);
                if (s || t) {
                    // Routed among the updated list, where the moved shape already stands.
                    const QList<QPointF> points =
                        routeConnector(polyline->id(), s.value_or(polyline->start()), polyline->startBinding(),
                                       t.value_or(polyline->end()), polyline->endBinding(), &elements, polyline->points());
                    bound = polyline->copyWith({.points = points});
                }
            }
        }
        if (bound && !any) {
            any = true;
            out = elements;
        }
        if (bound)
            out[i] = bound;
    }
    return any ? out : elements;
}

QList<QPointF> CanvasController::routeConnector(const QString &connectorId, QPointF start,
                                                const std::optional<SnapBinding> &startBinding, QPointF end,
                                                const std::optional<SnapBinding> &endBinding,
                                                const QList<ElementPtr> *elementsOverride,
                                                const QList<QPointF> &previousRoute) const {
    // Built for each call from the current options, so a change to _routingOptions takes effect
    // with the next route.
    const ConnectorRoutingService service(_routingOptions);
    return service.route(*this, connectorId, start, end, startBinding, endBinding, previousRoute, elementsOverride).points;
}

} // namespace zorv::draw
