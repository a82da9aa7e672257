/*
 * Gives an editor one interface to whatever text is open for editing, be it a text element or the
 * label of a shape or connector. current() asks the controller which edit is open and wraps the
 * element in the matching target. Getters read the element held since construction, while updates
 * go to the controller and leave that pointer as it is, so a fresh current() call is the way to
 * read the result of an update. Style changes are sent without history recording.
 */
#include "zorv_draw/infinite_canvas/text_editing_target.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/label_painters.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"

namespace zorv::draw {

AbstractTextEditingTarget::~AbstractTextEditingTarget() = default;

namespace {
// A toolbar change of the open edit: without history, the edit is one step when it ends.
TextStyleChanges liveStyleChanges(std::optional<Argb> color, Nullable<QString> fontFamily, std::optional<double> fontSize) {
    TextStyleChanges changes;
    changes.color = color;
    changes.fontFamily = std::move(fontFamily);
    changes.fontSize = fontSize;
    changes.record = false;
    return changes;
}
} // namespace

std::unique_ptr<AbstractTextEditingTarget> AbstractTextEditingTarget::current(CanvasController &c) {
    // A text edit wins over a label edit. If its id does not lead to a text element, the label id
    // is still tried, and nullptr means that neither gave an editable element.
    if (const auto &id = c.editingTextElementId()) {
        if (auto text = elementCast<TextElement>(c.elementById(*id)))
            return std::make_unique<TextEditingTarget>(c, std::move(text));
    }
    if (const auto &id = c.editingShapeLabelElementId()) {
        const ElementPtr e = c.elementById(*id);
        // These six kinds are the ones shapeLabelOf and connectorLabelOf can find a label on. A
        // new labelled kind has to be added here, in one of those two helpers and in bounds().
        if (e && (e->as<RectElement>() || e->as<PolylineElement>() || e->as<LineElement>() || e->as<EllipseElement>() ||
                  e->as<DrawioShapeElement>() || e->as<ArrowElement>()))
            return std::make_unique<ShapeLabelEditingTarget>(c, e);
    }
    return nullptr;
}

// ---- a text element ----

TextEditingTarget::TextEditingTarget(CanvasController &controller, std::shared_ptr<const TextElement> element)
    : _controller(&controller), _element(std::move(element)) {}

QString TextEditingTarget::id() const { return _element->id(); }
QString TextEditingTarget::text() const { return _element->text(); }
Rect TextEditingTarget::bounds() const { return _element->bounds(); }
TextStyle TextEditingTarget::style() const { return _element->fields().style; }
// 24 and 1.2 apply when the style leaves the size or the height unset. style() does not fill them
// in, so code that needs plain numbers reads them here.
double TextEditingTarget::fontSize() const { return _element->fields().style.fontSize.value_or(24); }
double TextEditingTarget::lineHeight() const { return _element->fields().style.height.value_or(1.2); }
TextAlign TextEditingTarget::textAlign() const { return _element->fields().textAlign; }

void TextEditingTarget::updateText(const QString &text) {
    if (_controller)
        _controller->updateEditingText(text);
}

void TextEditingTarget::updateStyle(std::optional<Argb> color, Nullable<QString> fontFamily, std::optional<double> fontSize) {
    if (!_controller)
        return;
    _controller->updateTextElementStyle(_element->id(), liveStyleChanges(color, std::move(fontFamily), fontSize));
}

// ---- a label ----

ShapeLabelEditingTarget::ShapeLabelEditingTarget(CanvasController &controller, ElementPtr element)
    : _controller(&controller), _element(std::move(element)) {}

namespace {
// Labels that fill a box and carry padding and an alignment. The pointer refers into the element,
// so it is valid only while the element is held.
const ShapeLabel *shapeLabelOf(const CanvasElement &e) {
    if (const auto *r = e.as<RectElement>())
        return &r->label();
    if (const auto *el = e.as<EllipseElement>())
        return &el->label();
    if (const auto *d = e.as<DrawioShapeElement>())
        return &d->label();
    return nullptr;
}

// Labels placed along a line by an offset and a position. The pointer has the same lifetime rule
// as in shapeLabelOf.
const ConnectorLabel *connectorLabelOf(const CanvasElement &e) {
    if (const auto *l = e.as<LineElement>())
        return &l->label();
    if (const auto *a = e.as<ArrowElement>())
        return &a->label();
    if (const auto *p = e.as<PolylineElement>())
        return &p->label();
    return nullptr;
}
} // namespace

QString ShapeLabelEditingTarget::id() const {
    // The condition is the whole "either kind of label" test, since || binds tighter than ?:. An
    // element without a label reports an empty id.
    return shapeLabelOf(*_element) || connectorLabelOf(*_element) ? _element->id() : QString();
}

QString ShapeLabelEditingTarget::text() const {
    if (const ShapeLabel *s = shapeLabelOf(*_element))
        return s->label.value_or(QString());
    if (const ConnectorLabel *c = connectorLabelOf(*_element))
        return c->label.value_or(QString());
    return {};
}

Rect ShapeLabelEditingTarget::connectorLabelBounds(const ConnectorLabel &label, std::span<const QPointF> points) {
    // A missing or empty label is measured as one space, so that a label about to be typed still
    // has text to take a size from.
    const std::optional<QString> text = label.label && !label.label->isEmpty() ? label.label : QString(u' ');
    Rect box = LineLabelPainter::labelBounds(text, label.labelBackground, label.labelOffset, points, label.labelStyle,
                                             label.labelPosition);
    // Written with negated comparisons so that NaN edges also land here. The box then becomes 80
    // by 24 around the label centre: a centre of (200, 100) gives 160, 88 to 240, 112.
    if (!(box.left < box.right) || !(box.top < box.bottom)) {
        const QPointF c = LineLabelPainter::labelCenter(points, label.labelOffset, label.labelPosition);
        box = Rect{c.x() - 40, c.y() - 12, c.x() + 40, c.y() + 12};
    }
    return box;
}

Rect ShapeLabelEditingTarget::bounds() const {
    const CanvasElement &e = *_element;
    // Rectangles and ellipses edit inside their label padding, while a drawio shape offers its
    // whole rect.
    if (const auto *r = e.as<RectElement>())
        return r->label().labelPadding.deflateRect(r->rect());
    if (const auto *el = e.as<EllipseElement>())
        return el->label().labelPadding.deflateRect(el->rect());
    if (const auto *d = e.as<DrawioShapeElement>())
        return d->rect();
    if (const auto *l = e.as<LineElement>()) {
        // Lines and arrows place the label by start and end alone; a polyline hands over its full
        // list of points.
        const QPointF pts[] = {l->start(), l->end()};
        return connectorLabelBounds(l->label(), pts);
    }
    if (const auto *a = e.as<ArrowElement>()) {
        const QPointF pts[] = {a->start(), a->end()};
        return connectorLabelBounds(a->label(), pts);
    }
    if (const auto *p = e.as<PolylineElement>())
        return connectorLabelBounds(p->label(), p->points());
    return Rect{0, 0, 0, 0};
}

TextStyle ShapeLabelEditingTarget::style() const {
    if (const ShapeLabel *s = shapeLabelOf(*_element))
        return s->labelStyle;
    if (const ConnectorLabel *c = connectorLabelOf(*_element))
        return c->labelStyle;
    return TextStyle::withDefaults(16);
}

// 14 applies when the label's own style has no size. The 16 in style() is reached only by an
// element without a label.
double ShapeLabelEditingTarget::fontSize() const { return style().fontSize.value_or(14); }
double ShapeLabelEditingTarget::lineHeight() const { return style().height.value_or(1.2); }

TextAlign ShapeLabelEditingTarget::textAlign() const {
    if (const ShapeLabel *s = shapeLabelOf(*_element))
        return s->labelAlign;
    // Connector labels store no alignment and are centred.
    return TextAlign::center;
}

void ShapeLabelEditingTarget::updateText(const QString &text) {
    if (_controller)
        _controller->updateEditingShapeLabel(text);
}

void ShapeLabelEditingTarget::updateStyle(std::optional<Argb> color, Nullable<QString> fontFamily,
                                          std::optional<double> fontSize) {
    if (!_controller)
        return;
    _controller->updateShapeLabelStyle(_element->id(), liveStyleChanges(color, std::move(fontFamily), fontSize));
}

} // namespace zorv::draw
