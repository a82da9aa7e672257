/*
 * Declares value-like board elements that occupy a rectangle and can carry a stroke, a fill, a
 * label and a rotation. Each class keeps its own state in one Fields value beside the id and
 * common part it hands to CanvasElement, and create returns it as a shared pointer to const.
 * Moving, scaling, rotating and copyWith are const and return an element pointer, so an edit means
 * putting the returned element in place of the old one. ShapeLabel and ShapeChanges hold what the
 * classes have in common, so a member added there reaches all of them.
 */
#pragma once
// The box shapes: rectangle, ellipse and the shape drawn from a shape definition.
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/elements/canvas_element.h"

namespace zorv::draw {

// The label drawn inside a shape.
struct ShapeLabel {
    std::optional<QString> label;
    // A style can lack a font size, which is why scaled needs a fallback of its own; this default
    // sets out from kShapeLabelFontSize.
    TextStyle labelStyle = TextStyle::withDefaults(kShapeLabelFontSize);
    TextAlign labelAlign = TextAlign::center;
    EdgeInsets labelPadding = EdgeInsets::all(8);

    // Font size × |factor| (16 when none), padding × |factor|.
    ShapeLabel scaled(double factor) const;
    // "label"*, "labelStyle", "labelAlign", "labelPadding" into j.
    void writeTo(Json &j) const;
};

// The changes every box shape's copy accepts.
struct ShapeChanges {
    // In the plain optionals, none can only mean that no change is asked for; they have no way to
    // clear a value.
    std::optional<Rect> rect;
    std::optional<PaintStyle> strokeStyle;
    // Fill, label text and group can themselves be none, so these use Nullable to tell "leave as
    // it is" from "set to none".
    Nullable<PaintStyle> fillStyle;
    Nullable<QString> label;
    std::optional<TextStyle> labelStyle;
    std::optional<TextAlign> labelAlign;
    std::optional<EdgeInsets> labelPadding;
    std::optional<double> rotation;
    // Layer, z-index and group are not in any shape's Fields; they belong to the common part of
    // the element.
    std::optional<QString> layerId;
    std::optional<qint64> zIndex;
    Nullable<QString> groupId;
};

// A rectangle, type "rect".
class RectElement final : public CanvasElement {
public:
    // An aggregate: braces fill it by position, so {r, 4, s} gives a borderRadius of 4. A member
    // inserted in the middle shifts the meaning of such initialisers.
    struct Fields {
        Rect rect;
        double borderRadius = 0;
        PaintStyle strokeStyle;
        std::optional<PaintStyle> fillStyle; // none: not filled
        ShapeLabel label;
        double rotation = 0;
    };
    // The base counts as the first braced item: {{}, 12.0} leaves the shared changes at their
    // defaults and asks for a radius of 12.
    struct Changes : ShapeChanges {
        std::optional<double> borderRadius;
    };

    RectElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const RectElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const RectElement>(std::move(id), std::move(fields), std::move(common));
    }

    // AddElementCommand appends this to its own text, giving "Add rect".
    QString type() const override { return QStringLiteral("rect"); }
    // The reference points into the element, so keep the element's shared pointer for as long as
    // it is used.
    const Fields &fields() const { return _f; }
    const Rect &rect() const { return _f.rect; }
    double borderRadius() const { return _f.borderRadius; }
    const PaintStyle &strokeStyle() const { return _f.strokeStyle; }
    const std::optional<PaintStyle> &fillStyle() const { return _f.fillStyle; }
    const ShapeLabel &label() const { return _f.label; }
    double rotation() const override { return _f.rotation; }

    Rect bounds() const override;
    // The default tolerance is chosen by the static type of the caller, not by the override that
    // runs, so it must match the one in CanvasElement.
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    ElementPtr rotateElement(QPointF center, double angle) const override;
    Json toJson() const override;
    // Returns the concrete type, so no cast is needed; copyWithCommon serves callers that hold
    // just an ElementPtr.
    std::shared_ptr<const RectElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    // Must not change after construction: undo commands hold the same element pointers, and an
    // edit in place would alter the recorded before and after states.
    Fields _f;
};

// An ellipse inscribed in its rectangle, type "ellipse".
class EllipseElement final : public CanvasElement {
public:
    struct Fields {
        Rect rect;
        PaintStyle strokeStyle;
        std::optional<PaintStyle> fillStyle;
        ShapeLabel label;
        double rotation = 0;
    };
    using Changes = ShapeChanges;

    EllipseElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const EllipseElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const EllipseElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("ellipse"); }
    const Fields &fields() const { return _f; }
    const Rect &rect() const { return _f.rect; }
    const PaintStyle &strokeStyle() const { return _f.strokeStyle; }
    const std::optional<PaintStyle> &fillStyle() const { return _f.fillStyle; }
    const ShapeLabel &label() const { return _f.label; }
    double rotation() const override { return _f.rotation; }

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    ElementPtr rotateElement(QPointF center, double angle) const override;
    Json toJson() const override;
    // Takes the shared change set itself, so a RectElement::Changes also binds here and its
    // borderRadius is not seen.
    std::shared_ptr<const EllipseElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
};

// A shape drawn from the shape definition of its key, type "drawioShape". Its properties
// are per-shape parameters; "flipH" and "flipV" mirror it, "radius", "capHeight" and
// "inset" are lengths that scale with it.
class DrawioShapeElement final : public CanvasElement {
public:
    struct Fields {
        // No change set carries the key; another shape kind needs a new element built from an
        // edited copy of fields().
        QString shapeKey = QStringLiteral("rectangle");
        Rect rect;
        PaintStyle strokeStyle;
        std::optional<PaintStyle> fillStyle;
        // Copies of Fields share this one object, and const keeps an edit of one element from
        // showing in another.
        std::shared_ptr<const Json> properties; // an object; null means empty
        ShapeLabel label;
        double rotation = 0;
    };
    struct Changes : ShapeChanges {
        // Held by value, so a change set cannot carry a null pointer; none asks for no change.
        std::optional<Json> properties;
    };

    DrawioShapeElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const DrawioShapeElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const DrawioShapeElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("drawioShape"); }
    const Fields &fields() const { return _f; }
    const QString &shapeKey() const { return _f.shapeKey; }
    const Rect &rect() const { return _f.rect; }
    const PaintStyle &strokeStyle() const { return _f.strokeStyle; }
    const std::optional<PaintStyle> &fillStyle() const { return _f.fillStyle; }
    // Dereferences without a check, so the constructor has to leave a non-null object in _f even
    // when Fields came with null.
    const Json &properties() const { return *_f.properties; }
    const ShapeLabel &label() const { return _f.label; }
    double rotation() const override { return _f.rotation; }
    bool flipH() const;
    bool flipV() const;
    // A property as an optional string (its text when it is one).
    std::optional<QString> stringProperty(const char *key) const;

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    ElementPtr rotateElement(QPointF center, double angle) const override;
    Json toJson() const override;
    std::shared_ptr<const DrawioShapeElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
};

// True when the property is the boolean true or its text, lower-cased, is "1" or "true".
bool shapePropertyFlag(const Json &properties, const char *key);

} // namespace zorv::draw
