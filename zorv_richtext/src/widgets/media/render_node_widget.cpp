/*
 * Lets a render node live in a plain widget by acting as its host: the node is mounted on
 * construction, unmounted on destruction, and laid out when the widget is resized or the node
 * asks. One transform links the two, applied forwards to painting and inverted for mouse
 * positions.
 */
#include "widgets/media/render_node_widget.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace zorv::richtext {

RenderNodeWidget::RenderNodeWidget(std::unique_ptr<BlockRenderNode> node, QWidget *parent)
    : QWidget(parent), _node(std::move(node)) {
    setMouseTracking(false);
    if (_node) {
        QPointer<RenderNodeWidget> self(this);
        // Maps node coordinates through the zoom and pan first and then to the screen: at scale 2
        // with the widget at (100, 50), the node's (10, 10) is at (120, 70). The guarded pointer
        // makes it answer none once the widget is gone.
        _node->box()->setRootTransform([self]() -> std::optional<QTransform> {
            if (!self)
                return std::nullopt;
            const QPointF origin = self->mapToGlobal(QPointF(0, 0));
            return self->_transform * QTransform::fromTranslate(origin.x(), origin.y());
        });
        _node->mount(*this, nullptr);
    }
}

RenderNodeWidget::~RenderNodeWidget() {
    // Done while the widget can still serve as host, since the node itself is destroyed only after
    // this body.
    if (_node) {
        _node->unmount();
        _node->box()->detach();
    }
}

void RenderNodeWidget::setNodeTransform(const QTransform &transform) {
    _transform = transform;
    update();
}

// Repaints the whole widget, which spares mapping the rectangle through the transform.
void RenderNodeWidget::repaintBox(const RenderBox &, const QRectF &) { update(); }

void RenderNodeWidget::addPostFrameCallback(std::function<void()> callback) {
    // The widget is the timer's context, so a callback still waiting is dropped with it.
    QTimer::singleShot(0, this, std::move(callback));
}

void RenderNodeWidget::requestLayout(BlockRenderNode &) {
    relayout();
    update();
}

void RenderNodeWidget::relayout() {
    if (!_node)
        return;
    _node->layout(width());
    _node->box()->setSize(QSizeF(size()));
}

void RenderNodeWidget::resizeEvent(QResizeEvent *) { relayout(); }

void RenderNodeWidget::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (_background.alpha() > 0)
        painter.fillRect(rect(), _background);
    if (!_node || width() <= 0 || height() <= 0)
        return;
    painter.setTransform(_transform, true);
    // The exposed area is in widget coordinates, and the node expects its clip in its own.
    _node->paint(painter, _transform.inverted().mapRect(QRectF(event->rect())));
}

bool RenderNodeWidget::forward(QMouseEvent *event, RowPointerEvent::Kind kind) {
    if (!_node)
        return false;
    RowPointerEvent row;
    row.kind = kind;
    row.pointer = _pointer;
    row.buttons = event->buttons();
    row.button = event->button();
    row.modifiers = event->modifiers();
    row.localPosition = _transform.inverted().map(event->position());
    row.globalPosition = event->globalPosition();
    row.timeMs = QDateTime::currentMSecsSinceEpoch();
    return _node->pointerEvent(row);
}

void RenderNodeWidget::mousePressEvent(QMouseEvent *event) {
    // A new number for each press; the moves and the release that follow carry the same one.
    ++_pointer;
    // A press the node refuses stays unaccepted and goes on to the parent widget, and its moves
    // and release are not forwarded.
    _pressed = forward(event, RowPointerEvent::Kind::down);
    event->setAccepted(_pressed);
}

void RenderNodeWidget::mouseMoveEvent(QMouseEvent *event) {
    if (_pressed)
        forward(event, RowPointerEvent::Kind::move);
    event->setAccepted(_pressed);
}

void RenderNodeWidget::mouseReleaseEvent(QMouseEvent *event) {
    if (_pressed)
        forward(event, RowPointerEvent::Kind::up);
    event->setAccepted(_pressed);
    _pressed = false;
}

} // namespace zorv::richtext
