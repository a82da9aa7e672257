/*
 * Paints soft box shadows and keeps one behind a widget as that widget moves. The free functions
 * draw a shadow, derive one from an elevation and tell how far it reaches. DesktopShadowCaster
 * watches its target's events and lets follow place a ShadowView, a sibling just below the target
 * that is larger by the shadow's reach. The view calls the shadow builder at each paint, so a
 * theme change needs just a repaint.
 */
#include "widgets/desktop/desktop_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {

void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF base = box.translated(shadow.offset).adjusted(-shadow.spreadRadius, -shadow.spreadRadius,
                                                               shadow.spreadRadius, shadow.spreadRadius);
    // Nested rings, each a little larger and fainter: a Gaussian edge of sigma ≈ blur / 2.
    const int steps = std::clamp(int(std::ceil(shadow.blurRadius / 1.5)), 1, 16);
    const double alpha = shadow.color.alphaF();
    // Goes from the largest ring inwards: with a blur of 12 they grow the box by 6 down to 0.75.
    // The layers overlap, so the colour gets denser towards the box.
    for (int i = steps; i >= 1; --i) {
        const double grow = shadow.blurRadius * (double(i) / steps) * 0.5;
        QColor c = shadow.color;
        c.setAlphaF(float(alpha / steps * 1.2));
        painter.setBrush(c);
        const QRectF r = base.adjusted(-grow, -grow, grow, grow);
        painter.drawRoundedRect(r, radius + grow, radius + grow);
    }
    painter.restore();
}

BoxShadow elevationShadow(double elevation, const QColor &color) {
    QColor c = color;
    c.setAlphaF(float(std::min(1.0, color.alphaF() * 0.35)));
    // Elevation 4 with an opaque colour gives alpha 0.35, a downward offset of 2 and a blur of
    // 6.4.
    return BoxShadow{c, QPointF(0, elevation * 0.5), elevation * 1.6, 0};
}

double shadowExtent(const BoxShadow &shadow) {
    // Half the blur is the largest growth in paintBoxShadow; the two must agree or the view cuts
    // the shadow off.
    return shadow.blurRadius * 0.5 + shadow.spreadRadius + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
}

} // namespace zorv

#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

namespace zorv {
namespace {

// The sibling under a widget that paints its shadows.
class ShadowView : public QWidget {
public:
    ShadowView(QWidget *parent, double radius, DesktopShadowCaster::ShadowBuilder shadows)
        : QWidget(parent), _radius(radius), _shadows(std::move(shadows)) {
        // The view reaches beyond the target, and clicks there must get to what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }
    QRect boxIn; // the target's box in this view's coordinates

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        for (const BoxShadow &s : _shadows())
            paintBoxShadow(p, QRectF(boxIn), _radius, s);
    }

private:
    double _radius;
    DesktopShadowCaster::ShadowBuilder _shadows;
};

} // namespace

DesktopShadowCaster *DesktopShadowCaster::attach(QWidget *target, double radius, ShadowBuilder shadows) {
    return new DesktopShadowCaster(target, radius, std::move(shadows));
}

DesktopShadowCaster::DesktopShadowCaster(QWidget *target, double radius, ShadowBuilder shadows)
    : QObject(target), _target(target), _radius(radius), _shadows(std::move(shadows)) {
    target->installEventFilter(this);
    follow();
}

// The view is a child of the target's parent, so it does not go with the target by itself.
DesktopShadowCaster::~DesktopShadowCaster() { delete _view.data(); }

void DesktopShadowCaster::follow() {
    if (!_target || _following)
        return;
    // Stops events that reach the target during placement from starting another pass.
    _following = true;
    follow(_target->parentWidget());
    _following = false;
}

void DesktopShadowCaster::follow(QWidget *parent) {
    if (!parent) {
        delete _view.data();
        return;
    }
    if (!_view || _view->parentWidget() != parent) {
        delete _view.data();
        _view = new ShadowView(parent, _radius, _shadows);
    }
    double reach = 0;
    for (const BoxShadow &s : _shadows())
        reach = std::max(reach, shadowExtent(s));
    // A reach of 5.2 gives a margin of 8, so a 200 by 80 target gets a view of 216 by 96 with its
    // box at (8, 8).
    const int m = int(std::ceil(reach)) + 2;
    const QRect box = _target->geometry();
    _view->setGeometry(box.adjusted(-m, -m, m, m));
    static_cast<ShadowView *>(_view.data())->boxIn = QRect(QPoint(m, m), box.size());
    // Asked relative to the parent, so a parent not shown yet does not count as hidden.
    _view->setVisible(_target->isVisibleTo(parent));
    _view->stackUnder(_target);
    _view->update();
}

bool DesktopShadowCaster::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    // The target still handles the event itself.
    return false;
}

} // namespace zorv
