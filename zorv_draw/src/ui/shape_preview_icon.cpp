/*
 * Draws the outline of one shape, chosen by its key, into a cached pixmap so that later repaints
 * only copy pixels. setShapeKey drops the pixmap when the key changes, and the next paintEvent
 * builds it again through paintShape, which uses no cached data and works on whatever painter it
 * is given.
 */
#include "zorv_draw/ui/shape_preview_icon.h"

#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"

#include <QPainter>

namespace zorv::draw {

ShapePreviewIcon::ShapePreviewIcon(const QString &shapeKey, QWidget *parent) : QWidget(parent), _shapeKey(shapeKey) {
    setFixedSize(kWidth, kHeight);
    // Mouse events pass through to the widget that holds the preview, so a click on the picture
    // still reaches its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapePreviewIcon::setShapeKey(const QString &shapeKey) {
    if (shapeKey == _shapeKey)
        return;
    _shapeKey = shapeKey;
    _picture = QPixmap();
    update();
}

void ShapePreviewIcon::paintShape(QPainter &p, const QString &shapeKey, QSizeF size) {
    ensureDrawioShapeDefinitionsRegistered();
    ElementRendererRegistry::ensureBuiltInsRegistered();
    DrawioShapeElement::Fields f;
    f.shapeKey = shapeKey;
    // The values are left, top, right and bottom. The margin of 2 leaves room for the outline,
    // since half of its 1.6 width falls outside the shape's edge.
    f.rect = {2, 2, size.width() - 2, size.height() - 2};
    f.strokeStyle = PaintStyle{0xFF475569, 1.6, 1.0, StrokeJoin::round, PaintingStyle::stroke};
    f.fillStyle = PaintStyle{0xFFFFFFFF, 0, 1.0, StrokeJoin::round, PaintingStyle::fill};
    const auto element = DrawioShapeElement::create(QStringLiteral("preview"), std::move(f));
    p.setRenderHint(QPainter::Antialiasing);
    ElementRendererRegistry::render(p, *element);
}

void ShapePreviewIcon::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    // A null pixmap means nothing is drawn yet or the key has changed; another ratio means the
    // screen scale did. At ratio 2 the pixmap holds twice as many device pixels each way but is
    // still painted in logical units.
    if (_picture.isNull() || _picture.devicePixelRatio() != ratio) {
        _picture = QPixmap(QSize(kWidth, kHeight) * ratio);
        _picture.setDevicePixelRatio(ratio);
        _picture.fill(Qt::transparent);
        QPainter pp(&_picture);
        paintShape(pp, _shapeKey, QSizeF(kWidth, kHeight));
        ++_paints;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, _picture);
}

} // namespace zorv::draw
