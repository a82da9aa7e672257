/*
 * Places a drawer over a page from one number, the shown share from 0 to 1: the animation writes
 * it, place() turns it into the drawer's position and paintEvent() into the barrier's darkness. A
 * resize runs place() again with the current share. A press and a release that both fall outside
 * the drawer run the barrier callback.
 */
#include "kit/mobile/mobile_drawer_layer.h"
#include "moc_mobile_drawer_layer.cpp"

#include <QColor>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace zorv {

MobileDrawerLayer::MobileDrawerLayer(QWidget *drawer, Edge edge, std::function<int(int)> widthFor,
                                     std::function<void()> onBarrier, QWidget *parent)
    : QWidget(parent), _drawer(drawer), _edge(edge), _widthFor(std::move(widthFor)), _onBarrier(std::move(onBarrier)) {
    drawer->setParent(this);
    _slide = new QVariantAnimation(this);
    _slide->setDuration(200);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shown = v.toDouble();
        place();
        update();
    });
}

bool MobileDrawerLayer::isSettled() const { return _slide->state() != QAbstractAnimation::Running; }

void MobileDrawerLayer::open(bool animated) {
    if (!animated) {
        _shown = 1;
        place();
        update();
        return;
    }
    place();
    _slide->start();
}

void MobileDrawerLayer::place() {
    const int w = _widthFor ? _widthFor(width()) : width();
    // On a layer 400 wide with a drawer of 300, a share of 0.5 puts a left drawer at -150 and a
    // right one at 400 - 150 = 250.
    const int x = _edge == Edge::left ? int(std::round(-w * (1.0 - _shown))) : width() - int(std::round(w * _shown));
    _drawer->setGeometry(x, 0, w, height());
}

void MobileDrawerLayer::resizeEvent(QResizeEvent *) { place(); }

void MobileDrawerLayer::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(std::round(0.54 * 255 * _shown))));
}

void MobileDrawerLayer::mousePressEvent(QMouseEvent *event) {
    _barrierPressed = !_drawer->geometry().contains(event->position().toPoint());
}

void MobileDrawerLayer::mouseReleaseEvent(QMouseEvent *event) {
    // The exchange clears the flag even when the release lands on the drawer, so one press serves
    // at most one release.
    if (std::exchange(_barrierPressed, false) && !_drawer->geometry().contains(event->position().toPoint()) &&
        _onBarrier) {
        const std::function<void()> call = _onBarrier; // the call closes the layer
        call();
    }
}

} // namespace zorv
