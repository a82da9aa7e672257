#pragma once
// What the in-place text overlay and its toolbar edit: the text element being edited, or the
// label of a shape or connector, behind one interface.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/utils/geometry.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace zorv::draw {

class CanvasController;
class TextElement;

class AbstractTextEditingTarget {
public:
    virtual ~AbstractTextEditingTarget();

    virtual QString id() const = 0;
    virtual QString text() const = 0;
    // World units: the box the text is edited in.
    virtual Rect bounds() const = 0;
    virtual TextStyle style() const = 0;
    virtual double fontSize() const = 0;
    virtual double lineHeight() const = 0;
    virtual TextAlign textAlign() const = 0;
    // The input's whole text, to the open edit.
    virtual void updateText(const QString &text) = 0;
    // Without history; an absent family keeps it, an explicit none clears it.
    virtual void updateStyle(std::optional<Argb> color, Nullable<QString> fontFamily, std::optional<double> fontSize) = 0;

    // The edited text element, none for a label.
    virtual std::shared_ptr<const TextElement> textElement() const { return nullptr; }

    // The open edit's target: the edited text element, else the edited label of a rectangle,
    // ellipse, stencil shape, line, arrow or polyline; none otherwise.
    static std::unique_ptr<AbstractTextEditingTarget> current(CanvasController &controller);
};

class TextEditingTarget final : public AbstractTextEditingTarget {
public:
    TextEditingTarget(CanvasController &controller, std::shared_ptr<const TextElement> element);

    QString id() const override;
    QString text() const override;
    // The box around the rotated element.
    Rect bounds() const override;
    TextStyle style() const override;
    // 24 without a size.
    double fontSize() const override;
    double lineHeight() const override;
    TextAlign textAlign() const override;
    void updateText(const QString &text) override;
    void updateStyle(std::optional<Argb> color, Nullable<QString> fontFamily, std::optional<double> fontSize) override;
    std::shared_ptr<const TextElement> textElement() const override { return _element; }

private:
    QPointer<CanvasController> _controller;
    std::shared_ptr<const TextElement> _element;
};

class ShapeLabelEditingTarget final : public AbstractTextEditingTarget {
public:
    ShapeLabelEditingTarget(CanvasController &controller, ElementPtr element);

    QString id() const override;
    QString text() const override;
    // Rectangles and ellipses: the box less the label padding; stencil shapes: the whole box;
    // connectors: the label box (80 x 24 about the label centre when that measures empty).
    Rect bounds() const override;
    TextStyle style() const override;
    // 14 without a size.
    double fontSize() const override;
    double lineHeight() const override;
    TextAlign textAlign() const override;
    void updateText(const QString &text) override;
    void updateStyle(std::optional<Argb> color, Nullable<QString> fontFamily, std::optional<double> fontSize) override;

    // The label box of a connector's points.
    static Rect connectorLabelBounds(const ConnectorLabel &label, std::span<const QPointF> points);

private:
    QPointer<CanvasController> _controller;
    ElementPtr _element;
};

} // namespace zorv::draw
