/*
 * Shows a clickable tile with a rounded box, a picture and a shortened label below it, and runs a
 * callback when the left button is released on it. The picture is either a child widget, which
 * resizeEvent places, or a pixmap, which paintEvent draws; both are centred by the same formula,
 * so a change to one belongs in the other too. Selection is set from outside and hover follows the
 * enter and leave events, and both only ask for a repaint.
 */
#include "zorv_draw/ui/shape_tile.h"
#include "zorv_ui/text_scale.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorv::draw {

namespace {
constexpr int kTileLabelHeight = 16;
}

ShapeTile::ShapeTile(const QString &label, QPixmap icon, QWidget *preview, bool selected, std::function<void()> onTap,
                     QWidget *parent)
    : QWidget(parent), _label(label), _icon(std::move(icon)), _preview(preview), _selected(selected), _onTap(std::move(onTap)) {
    // Reparenting makes the tile the owner, so Qt deletes the preview together with it.
    if (_preview)
        _preview->setParent(this);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when this flag is set; without it the tile would not
    // keep its kAspect proportion.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(label);
    setAccessibleName(label);
}

int ShapeTile::heightForWidth(int width) const { return int(std::round(width / kAspect)); }
QSize ShapeTile::sizeHint() const { return {100, heightForWidth(100)}; }

void ShapeTile::setSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void ShapeTile::resizeEvent(QResizeEvent *) {
    if (!_preview)
        return;
    const QSize s = _preview->size();
    // The label and its spacing take 22 pixels: in a tile 80 high the picture area ends at 58, and
    // a preview 40 high lands at y = 9. The lower limit of 2 keeps a preview that is too tall from
    // starting above the tile.
    const int pictureBottom = height() - kTileLabelHeight - 6;
    _preview->move((width() - s.width()) / 2, std::max(2, (pictureBottom - s.height()) / 2));
}

void ShapeTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the box in by half a pixel puts the centre of a pen 1 wide on pixel centres, so the
    // straight edges stay sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette &pal = palette();
    QColor fill = pal.color(QPalette::Base);
    // Selection wins over hover, and its low alpha lets the background show through.
    if (_selected)
        fill = QColor(0x25, 0x63, 0xEB, 24);
    else if (_hovered)
        fill = pal.color(QPalette::AlternateBase);
    p.setBrush(fill);
    p.setPen(QPen(_selected ? QColor(0x25, 0x63, 0xEB) : pal.color(QPalette::Midlight), _selected ? 1.5 : 1));
    p.drawRoundedRect(box, 8, 8);
    const int pictureBottom = height() - kTileLabelHeight - 6;
    if (!_preview && !_icon.isNull()) {
        const QSizeF s = _icon.deviceIndependentSize();
        p.drawPixmap(QPointF((width() - s.width()) / 2, std::max(2.0, (pictureBottom - s.height()) / 2)), _icon);
    }
    QFont f = font();
    f.setPixelSize(ui::scaledTextPixels(11));
    p.setFont(f);
    p.setPen(pal.color(QPalette::Text));
    const QRect labelBox(4, height() - kTileLabelHeight - 4, width() - 8, kTileLabelHeight);
    p.drawText(labelBox, Qt::AlignCenter, QFontMetrics(f).elidedText(_label, Qt::ElideRight, labelBox.width()));
}

void ShapeTile::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the tile does nothing, and an empty callback is skipped because calling it
    // would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

void ShapeTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ShapeTile::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

} // namespace zorv::draw
