/*
 * Draws a small heading that can carry a callback and, with it, an arrow that turns as its group
 * opens or folds. A click just runs the callback; the arrow moves when the owner answers with
 * setExpanded().
 */
#include "zorv_draw/ui/palette_subhead.h"

#include "zorv_draw/ui/ui_icons.h"
#include "zorv_ui/text_scale.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorv::draw {

PaletteSubhead::PaletteSubhead(const QString &title, std::function<void()> onTap, std::optional<bool> expanded,
                               QWidget *parent)
    : QWidget(parent), _title(title), _onTap(std::move(onTap)), _expanded(expanded) {
    // No state counts as open. At 0 the arrow points down, at -90 to the right.
    _angle = _expanded.value_or(true) ? 0 : -90;
    _turn.setDuration(200);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _angle = v.toDouble();
        update();
    });
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PaletteSubhead::sizeHint() const { return {200, 24}; }

void PaletteSubhead::setExpanded(bool expanded) {
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    _turn.stop();
    // Starts from the angle on show, so a quick second click turns the arrow back smoothly.
    _turn.setStartValue(_angle);
    _turn.setEndValue(expanded ? 0.0 : -90.0);
    _turn.start();
}

void PaletteSubhead::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey = palette().color(QPalette::PlaceholderText);
    double x = 0;
    if (_onTap) {
        const QPixmap chevron = lucidePixmap(QStringLiteral("chevron-down"), grey, 14, devicePixelRatioF());
        p.save();
        // Moves the origin to the centre of the 14 wide icon, so that it turns in place; drawing
        // at -7 puts it back around that point.
        p.translate(7, height() / 2.0);
        p.rotate(_angle);
        p.drawPixmap(QPointF(-7, -7), chevron);
        p.restore();
        x = 18;
    }
    QFont f = font();
    f.setPixelSize(ui::scaledTextPixels(12));
    p.setFont(f);
    p.setPen(grey);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, _title);
}

void PaletteSubhead::mousePressEvent(QMouseEvent *event) {
    // Accepting the press keeps it from reaching the parent.
    if (_onTap && event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void PaletteSubhead::mouseReleaseEvent(QMouseEvent *event) {
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _onTap();
}

} // namespace zorv::draw
