/*
 * Opens and folds a child widget by animating one number, _progress, between 0 and 1, which drives
 * both the reported height and the opacity. While opening, the live child is drawn through an
 * opacity effect; while folding, it is hidden at once and a snapshot fades in its place. Both are
 * dropped when the animation finishes.
 */
#include "zorv_draw/ui/palette_cross_fade.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <cmath>

namespace zorv::draw {

PaletteCrossFade::PaletteCrossFade(QWidget *child, bool shown, QWidget *parent)
    : QWidget(parent), _child(child), _shown(shown), _progress(shown ? 1 : 0) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _child->setParent(this);
    _child->installEventFilter(this);
    _child->setVisible(shown);
    _fade.setDuration(kDurationMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    connect(&_fade, &QVariantAnimation::finished, this, [this] {
        _picture = QPixmap();
        if (_child)
            _child->setGraphicsEffect(nullptr);
        update();
    });
}

void PaletteCrossFade::setShown(bool shown) {
    if (shown == _shown || !_child)
        return;
    _shown = shown;
    // A change halfway starts from the current progress: folding at 0.4 runs from 0.4 to 0,
    // without a jump.
    _fade.stop();
    if (shown) {
        _picture = QPixmap();
        auto *effect = new QGraphicsOpacityEffect(_child);
        effect->setOpacity(_progress);
        _child->setGraphicsEffect(effect);
        _child->show();
    } else {
        if (_child->isVisible() && _child->width() > 0 && _child->height() > 0) {
            // The picture without the fade's own effect, at the opacity it had.
            const double from = _progress;
            _child->setGraphicsEffect(nullptr);
            _picture = _child->grab();
            _progress = from;
        }
        _child->hide();
    }
    _fade.setStartValue(_progress);
    _fade.setEndValue(shown ? 1.0 : 0.0);
    _fade.start();
}

void PaletteCrossFade::setProgress(double progress) {
    _progress = progress;
    if (_child) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_child->graphicsEffect()))
            effect->setOpacity(progress);
    }
    updateGeometry();
    update();
}

// The child's full height, whatever the progress.
int PaletteCrossFade::childHeight() const {
    if (!_child)
        return 0;
    return std::max(_child->sizeHint().height(), _child->minimumSizeHint().height());
}

QSize PaletteCrossFade::sizeHint() const {
    const int w = _child ? _child->sizeHint().width() : 0;
    // A child 200 high reports 50 at a progress of 0.25.
    return {w, int(std::lround(childHeight() * _progress))};
}

QSize PaletteCrossFade::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PaletteCrossFade::placeChild() {
    if (_child)
        _child->setGeometry(0, 0, width(), childHeight());
}

void PaletteCrossFade::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeChild();
}

bool PaletteCrossFade::eventFilter(QObject *watched, QEvent *event) {
    // The child sits in no layout here, so its changes of size must be passed on by hand.
    if (watched == _child && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return QWidget::eventFilter(watched, event);
}

void PaletteCrossFade::paintEvent(QPaintEvent *) {
    // Paints the snapshot alone; a visible child draws itself.
    if (_picture.isNull() || _progress <= 0)
        return;
    QPainter p(this);
    p.setOpacity(_progress);
    p.drawPixmap(0, 0, _picture);
}

} // namespace zorv::draw
