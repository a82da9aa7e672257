#pragma once
// One renderer per element kind paints an element in world coordinates onto a painter
// that the caller has already moved and scaled into world space. A renderer leaves the
// painter's transform and clip as it found them; pen and brush are its own to set.
#include "zorv_draw/elements/canvas_element.h"

#include <QSizeF>

#include <memory>

class QPainter;

namespace zorv::draw {

class PathElement;
class LineElement;
class PolylineElement;
class CurveElement;
class ArrowElement;
class RectElement;
class EllipseElement;
class DrawioShapeElement;
class TextElement;
class ImageElement;
class SnapshotWidgetElement;
struct ShapeDefinition;

// A renderer of any element, as the registry holds it.
class AnyElementRenderer {
public:
    virtual ~AnyElementRenderer() = default;
    virtual void render(QPainter &painter, const CanvasElement &element) const = 0;
};

template <typename T>
class ElementRenderer {
public:
    virtual ~ElementRenderer() = default;
    virtual void render(QPainter &painter, const T &element) const = 0;
};

// Passes an element on only when it is of the renderer's kind.
template <typename T>
class RendererAdapter final : public AnyElementRenderer {
public:
    explicit RendererAdapter(std::shared_ptr<const ElementRenderer<T>> renderer) : _renderer(std::move(renderer)) {}
    void render(QPainter &painter, const CanvasElement &element) const override {
        if (const T *typed = dynamic_cast<const T *>(&element))
            _renderer->render(painter, *typed);
    }

private:
    std::shared_ptr<const ElementRenderer<T>> _renderer;
};

// Process-wide: type key to renderer. Filled on the UI thread.
class ElementRendererRegistry {
public:
    template <typename T>
    static void registerRenderer(const QString &typeKey, std::shared_ptr<const ElementRenderer<T>> renderer) {
        store(typeKey, std::make_shared<RendererAdapter<T>>(std::move(renderer)));
    }
    // The first call registers "path", "curve", "line", "polyline", "drawioShape", "rect",
    // "ellipse", "arrow", "text" and "image"; later calls do nothing.
    static void ensureBuiltInsRegistered();
    static std::shared_ptr<const AnyElementRenderer> getRenderer(const QString &typeKey);
    // A type without a renderer is not painted.
    static void render(QPainter &painter, const CanvasElement &element);

private:
    static void store(const QString &typeKey, std::shared_ptr<const AnyElementRenderer> renderer);
};

class PathElementRenderer final : public ElementRenderer<PathElement> {
public:
    void render(QPainter &painter, const PathElement &element) const override;
};
class LineElementRenderer final : public ElementRenderer<LineElement> {
public:
    void render(QPainter &painter, const LineElement &element) const override;
};
class PolylineElementRenderer final : public ElementRenderer<PolylineElement> {
public:
    void render(QPainter &painter, const PolylineElement &element) const override;
};
class CurveElementRenderer final : public ElementRenderer<CurveElement> {
public:
    void render(QPainter &painter, const CurveElement &element) const override;
};
class ArrowElementRenderer final : public ElementRenderer<ArrowElement> {
public:
    void render(QPainter &painter, const ArrowElement &element) const override;
};
class RectElementRenderer final : public ElementRenderer<RectElement> {
public:
    void render(QPainter &painter, const RectElement &element) const override;
};
class EllipseElementRenderer final : public ElementRenderer<EllipseElement> {
public:
    void render(QPainter &painter, const EllipseElement &element) const override;
};
class DrawioShapeElementRenderer final : public ElementRenderer<DrawioShapeElement> {
public:
    void render(QPainter &painter, const DrawioShapeElement &element) const override;
    // The two halves of a direct paint, with the definition already looked up: the shape
    // turned and mirrored, then its label, turned only.
    static void paintBody(QPainter &painter, const DrawioShapeElement &element, const ShapeDefinition &definition);
    static void paintLabel(QPainter &painter, const DrawioShapeElement &element, const ShapeDefinition &definition);
};
class TextElementRenderer final : public ElementRenderer<TextElement> {
public:
    void render(QPainter &painter, const TextElement &element) const override;
};
class ImageElementRenderer final : public ElementRenderer<ImageElement> {
public:
    void render(QPainter &painter, const ImageElement &element) const override;
    // With drawImage false, or before the image is decoded, a grey placeholder box.
    static void renderImage(QPainter &painter, const ImageElement &element, bool drawImage);
};
// Not in the registry: the canvas calls it for the stand-ins of embedded views.
class SnapshotWidgetElementRenderer final : public ElementRenderer<SnapshotWidgetElement> {
public:
    void render(QPainter &painter, const SnapshotWidgetElement &element) const override;
};

// The standard fitting of a source size into a destination size.
struct FittedSizes {
    QSizeF source;
    QSizeF destination;
};
FittedSizes applyBoxFit(BoxFit fit, QSizeF input, QSizeF output);

} // namespace zorv::draw
