/*
 * Lets the user pick a square of a picture in a dialog and hands it back as an image. The canvas
 * keeps the selection in picture pixels, so resizing the window changes only how it is drawn;
 * scale() and imageRect() convert between picture and view coordinates. Drags, the wheel and the
 * keys all end in setSelection(), which makes the rectangle square, fits it into the picture and
 * repaints. The confirm button closes the dialog with cropped() as its result, and the coroutine
 * crop() awaits that result and turns it into an optional image.
 */
#include "features/account/ui/avatar_crop_dialog.h"
#include "moc_avatar_crop_dialog.cpp"

#include "features/account/ui/account_form.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zorv {

AvatarCropCanvas::AvatarCropCanvas(QImage image, QWidget *parent) : QWidget(parent), _image(std::move(image)) {
    setObjectName(QStringLiteral("AvatarCropCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    // The arrows move the square and +/- scale it: the ring shows the keys go here.
    showKeyboardRing(this, 4);
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change over the handles.
    setMouseTracking(true);
    setMinimumSize(120, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The largest centred square at first.
    const double side = std::min(_image.width(), _image.height());
    // A picture of 800 x 600 starts with side 600 at (100, 0).
    _selection = QRectF((_image.width() - side) / 2, (_image.height() - side) / 2, side, side);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

// View pixels per picture pixel, with 8 px kept free on every side. A canvas of 460 x 340 shows an
// 800 x 600 picture at min(444 / 800, 324 / 600) = 0.54. The factor may exceed 1, so small
// pictures are enlarged. A null picture gives 1, which avoids a division by zero here and in the
// mouse code.
double AvatarCropCanvas::scale() const {
    if (_image.isNull())
        return 1;
    return std::min((width() - 16) / double(_image.width()), (height() - 16) / double(_image.height()));
}

QRectF AvatarCropCanvas::imageRect() const {
    const double s = scale();
    const QSizeF size(_image.width() * s, _image.height() * s);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QRectF AvatarCropCanvas::viewSelection() const {
    const QRectF image = imageRect();
    const double s = scale();
    return QRectF(image.left() + _selection.left() * s, image.top() + _selection.top() * s, _selection.width() * s,
                  _selection.height() * s);
}

// The size is settled before the position, because the limits of left and top depend on the side.
// The lower bound is min(kMinSide, maxSide), since std::clamp needs low <= high: a picture of 10 x
// 40 gets side 10, not 16.
QRectF AvatarCropCanvas::clamped(QRectF square) const {
    const double maxSide = std::min(_image.width(), _image.height());
    const double side = std::clamp(square.width(), std::min(kMinSide, maxSide), maxSide);
    square.setSize(QSizeF(side, side));
    square.moveLeft(std::clamp(square.left(), 0.0, _image.width() - side));
    square.moveTop(std::clamp(square.top(), 0.0, _image.height() - side));
    return square;
}

// A rectangle that is not square is cut to its shorter side from its top left corner, then fitted
// into the picture.
void AvatarCropCanvas::setSelection(const QRectF &selection) {
    const double side = std::min(selection.width(), selection.height());
    _selection = clamped(QRectF(selection.topLeft(), QSizeF(side, side)));
    update();
}

// Near an edge the clamping in setSelection() shifts the enlarged square back inside, so its
// centre may move.
void AvatarCropCanvas::scaleBy(double factor) {
    const QPointF centre = _selection.center();
    const double side = _selection.width() * factor;
    setSelection(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
}

QImage AvatarCropCanvas::cropped(int maxSide) const {
    // toAlignedRect() rounds outward to whole pixels; the intersection keeps the copy within the
    // picture, where QImage::copy would otherwise fill in blank pixels.
    const QRect area = _selection.toAlignedRect().intersected(_image.rect());
    QImage out = _image.copy(area);
    if (out.width() > maxSide || out.height() > maxSide)
        out = out.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return out;
}

// The corners are tested before the inside, because their reach overlaps it. Each reaches kHandle
// to both sides, an area twice as wide as the handle drawn. When a small selection puts several
// corners within reach, the first in this order wins.
AvatarCropCanvas::Drag AvatarCropCanvas::hitTest(const QPointF &p) const {
    const QRectF v = viewSelection();
    const double h = kHandle;
    auto near = [&](const QPointF &corner) { return std::abs(p.x() - corner.x()) <= h && std::abs(p.y() - corner.y()) <= h; };
    if (near(v.topLeft()))
        return Drag::topLeft;
    if (near(v.topRight()))
        return Drag::topRight;
    if (near(v.bottomLeft()))
        return Drag::bottomLeft;
    if (near(v.bottomRight()))
        return Drag::bottomRight;
    return v.contains(p) ? Drag::move : Drag::none;
}

void AvatarCropCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    _drag = hitTest(event->position());
    const QRectF image = imageRect();
    // The start of the drag is kept in picture pixels together with the selection of that moment.
    // Each move is computed from these two, so clamping and rounding do not add up during a drag.
    _pressPicture = (event->position() - image.topLeft()) / scale();
    _pressSelection = _selection;
    setFocus();
}

void AvatarCropCanvas::mouseMoveEvent(QMouseEvent *event) {
    // With no drag under way this is plain hovering, and only the cursor follows what a press
    // would take hold of.
    if (_drag == Drag::none) {
        const Drag over = hitTest(event->position());
        setCursor(over == Drag::move                                    ? Qt::SizeAllCursor
                  : over == Drag::topLeft || over == Drag::bottomRight ? Qt::SizeFDiagCursor
                  : over == Drag::none                                  ? Qt::ArrowCursor
                                                                        : Qt::SizeBDiagCursor);
        return;
    }
    const QPointF at = (event->position() - imageRect().topLeft()) / scale();
    const QPointF delta = at - _pressPicture;
    const QRectF s = _pressSelection;
    if (_drag == Drag::move) {
        setSelection(s.translated(delta));
        return;
    }
    // The corner opposite the handle stays where it is; the side follows the larger movement.
    QPointF fixed;
    // Signed growth of the side, positive when the corner moves outward. Taking the maximum means
    // shrinking follows the axis that moved inward least: the bottom right corner moved by (-20,
    // -5) gives -5, the top left moved by (-30, -10) gives 30.
    double grow = 0;
    switch (_drag) {
    case Drag::topLeft:
        fixed = s.bottomRight();
        grow = std::max(-delta.x(), -delta.y());
        break;
    case Drag::topRight:
        fixed = s.bottomLeft();
        grow = std::max(delta.x(), -delta.y());
        break;
    case Drag::bottomLeft:
        fixed = s.topRight();
        grow = std::max(-delta.x(), delta.y());
        break;
    default:
        fixed = s.topLeft();
        grow = std::max(delta.x(), delta.y());
        break;
    }
    // The side may grow only as far as the picture lets it from the fixed corner.
    double room = 0;
    switch (_drag) {
    case Drag::topLeft:
        room = std::min(fixed.x(), fixed.y());
        break;
    case Drag::topRight:
        room = std::min(_image.width() - fixed.x(), fixed.y());
        break;
    case Drag::bottomLeft:
        room = std::min(fixed.x(), _image.height() - fixed.y());
        break;
    default:
        room = std::min(_image.width() - fixed.x(), _image.height() - fixed.y());
        break;
    }
    // The limit is applied here, before the square is placed, because clamped() alone would keep
    // an oversized square by shifting it and so move the fixed corner. With the top left handle
    // and the fixed corner at (700, 500) the side ends at 500.
    const double side = std::clamp(s.width() + grow, std::min(kMinSide, room), room);
    QRectF next(0, 0, side, side);
    switch (_drag) {
    case Drag::topLeft:
        next.moveBottomRight(fixed);
        break;
    case Drag::topRight:
        next.moveBottomLeft(fixed);
        break;
    case Drag::bottomLeft:
        next.moveTopRight(fixed);
        break;
    default:
        next.moveTopLeft(fixed);
        break;
    }
    setSelection(next);
}

void AvatarCropCanvas::mouseReleaseEvent(QMouseEvent *) { _drag = Drag::none; }

void AvatarCropCanvas::wheelEvent(QWheelEvent *event) {
    // One notch of a usual wheel is 120 units. Two notches up scale by 0.81, and a fine wheel
    // sending 60 scales by about 0.95.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        scaleBy(std::pow(0.9, steps)); // up: a smaller square, i.e. closer in
    event->accept();
}

void AvatarCropCanvas::keyPressEvent(QKeyEvent *event) {
    // A fiftieth of the side, but at least one picture pixel: 12 for a side of 600, 1 for a side
    // of 16.
    const double step = std::max(1.0, _selection.width() / 50);
    QPointF move;
    switch (event->key()) {
    case Qt::Key_Left:
        move = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        move = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        move = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        move = QPointF(0, step);
        break;
    case Qt::Key_Plus:
    // The equals key counts as plus, so that no Shift is needed on layouts where they share a key.
    case Qt::Key_Equal:
        scaleBy(1 / 0.9);
        return;
    case Qt::Key_Minus:
        scaleBy(0.9);
        return;
    default:
        // The base class ignores the key, so it travels on to the parent widgets.
        QWidget::keyPressEvent(event);
        return;
    }
    setSelection(_selection.translated(move));
}

void AvatarCropCanvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesktopTheme &c = currentDesktopTheme();
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceSoftColor(c));
    const QRectF image = imageRect();
    p.drawImage(image, _image);
    const QRectF v = viewSelection();
    // Outside the square darkened, the circle the avatar shows outlined inside it.
    QPainterPath outside;
    outside.addRect(image);
    QPainterPath square;
    square.addRect(v);
    // Subtracting the square leaves a frame-shaped path, so the shade never covers the selected
    // part.
    p.fillPath(outside.subtracted(square), QColor(0, 0, 0, 120));
    p.setPen(QPen(QColor(255, 255, 255, 150), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(v);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawRect(v);
    p.setPen(QPen(DesktopLayoutTokens::primaryColor(c), 1));
    p.setBrush(Qt::white);
    const double h = kHandle;
    for (const QPointF &corner : {v.topLeft(), v.topRight(), v.bottomLeft(), v.bottomRight()})
        p.drawRect(QRectF(corner.x() - h / 2, corner.y() - h / 2, h, h));
}

AvatarCropDialog::AvatarCropDialog(QImage image, QString tag, QWidget *parent)
    : QWidget(parent), _canvas(new AvatarCropCanvas(std::move(image))), _tag(std::move(tag)) {
    setObjectName(QStringLiteral("AvatarCropDialog"));
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    box->addWidget(_canvas, 1);
    _hint = accountNote(QStringLiteral("拖动选框调整位置，拖动角点或滚动滚轮调整大小"));
    box->addWidget(_hint);
    // The button's callback may outlive the dialog, so it holds a guarded pointer.
    QPointer<AvatarCropDialog> self(this);
    auto *buttons = AccountButtonRow::forDialog(this, QStringLiteral("确定"), [self] {
        if (self)
            closeDesktopDialog(self, QVariant::fromValue(self->_canvas->cropped()));
    });
    buttons->setObjectName(QStringLiteral("AvatarCropButtons"));
    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("裁剪头像");
    s.icon = QStringLiteral("crop");
    s.width = 480;
    s.height = 520;
    s.content = content;
    s.actions = {buttons};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopDialogFrame(s));
}

void AvatarCropDialog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A small window keeps the room for the picture.
    _hint->setVisible(height() >= 420);
}

// The arguments are taken by value, so they stay valid in the coroutine while the dialog is open.
// A result that holds no QImage, or a null one, becomes nullopt.
QCoro::Task<std::optional<QImage>> AvatarCropDialog::crop(QWidget *context, QImage image, QString tag) {
    auto builder = [image, tag]() -> QWidget * { return new AvatarCropDialog(image, tag); };
    const QVariant result = co_await showDesktopDialog(context, builder, false);
    if (result.typeId() != QMetaType::QImage)
        co_return std::nullopt;
    const QImage cropped = result.value<QImage>();
    if (cropped.isNull())
        co_return std::nullopt;
    co_return cropped;
}

} // namespace zorv
