/*
 * Turns a sideways drag into a fractional page position and places the child pages from it. The
 * gesture writes the position while dragging, then passes it with the finger's speed to
 * settleAfterSwipe(), which picks a page and calls setCurrentIndex(). That animates back through
 * setPosition(), the one place that changes the position and reports it. The current index changes
 * only in setCurrentIndex(), so the drag itself leaves it alone.
 */
#include "kit/mobile/mobile_touch_pager.h"
#include "moc_mobile_touch_pager.cpp"

#include "kit/mobile/mobile_touch_gesture.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <cmath>

namespace zorv {

class MobileSwipePagerGesture : public MobileTouchGesture {
public:
    explicit MobileSwipePagerGesture(MobileSwipePager *pager) : MobileTouchGesture(pager), _pager(pager) {}

protected:
    void pressed(const MobilePointer &) override { _dragging = false; }
    void moved(const MobilePointer &pointer) override {
        const QPointF d = pointer.travel();
        if (!_dragging) {
            // Needs more than 8 px across and at least 1.2 times the vertical travel: 12 across
            // and 9 down passes, 12 and 11 does not. Failing only waits, so a later move can still
            // qualify.
            if (std::abs(d.x()) <= kMobileTouchSlop || std::abs(d.x()) < std::abs(d.y()) * 1.2)
                return;
            // With fewer than two pages there is nothing to turn, so the sequence is left to an
            // outer gesture.
            if (_pager->count() < 2) {
                withdraw();
                return;
            }
            if (!claim())
                return;
            _dragging = true;
            _pager->_animation->stop();
            // Starts from wherever a stopped animation left the pages, so catching them in
            // mid-turn causes no jump.
            _pager->_dragStart = _pager->_position;
            // Measures from the edge of the slop, not from the press: pressed at 100 and moved
            // right to 110, the pages shift 2 px instead of 10.
            _claimX = pointer.pressPosition.x() + (d.x() > 0 ? kMobileTouchSlop : -kMobileTouchSlop);
        }
        const double width = std::max(1, _pager->width());
        // Moving the finger left raises the position: 100 px on a 400 px wide pager adds 0.25.
        double wanted = _pager->_dragStart - (pointer.position.x() - _claimX) / width;
        const double last = _pager->count() - 1;
        // Past the first or last page the pages move a third as far.
        if (wanted < 0)
            wanted /= 3;
        else if (wanted > last)
            wanted = last + (wanted - last) / 3;
        // Pulling 0.6 of a page too far shows 0.2, and the limit of 0.3 is reached at 0.9.
        _pager->setPosition(std::clamp(wanted, -0.3, last + 0.3));
    }
    void released(const MobilePointer &pointer) override {
        if (!_dragging)
            return;
        _dragging = false;
        _pager->settleAfterSwipe(_pager->_position, pointer.velocity.x());
    }
    void cancelled() override {
        if (!_dragging)
            return;
        _dragging = false;
        _pager->setCurrentIndex(_pager->_current, true);
    }

private:
    MobileSwipePager *_pager;
    bool _dragging = false;
    double _claimX = 0;
};

MobileSwipePager::MobileSwipePager(QWidget *parent) : QWidget(parent), _animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("MobileSwipePager"));
    _animation->setDuration(turnMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setPosition(v.toDouble()); });
    new MobileSwipePagerGesture(this);
}

int MobileSwipePager::addPage(QWidget *page) {
    page->setParent(this);
    _pages << page;
    layoutPages();
    page->show();
    return int(_pages.size()) - 1;
}

QWidget *MobileSwipePager::page(int index) const { return index >= 0 && index < _pages.size() ? _pages[index] : nullptr; }

void MobileSwipePager::setCurrentIndex(int index, bool animated) {
    if (_pages.isEmpty())
        return;
    index = std::clamp(index, 0, int(_pages.size()) - 1);
    const bool changed = index != _current;
    _current = index;
    _animation->stop();
    // A hidden pager, or one already in place, jumps without an animation.
    if (animated && isVisible() && std::abs(_position - index) > 0.001) {
        _animation->setStartValue(_position);
        _animation->setEndValue(double(index));
        _animation->start();
    } else {
        setPosition(index);
    }
    // Sent at once, not when the animation ends, and not if the clamped index was already current.
    if (changed)
        Q_EMIT currentChanged(index);
}

void MobileSwipePager::settleAfterSwipe(double releasedPosition, double velocityX) {
    const double moved = releasedPosition - _current;
    int target = _current;
    // Leftward speed is negative while the position grows, hence the opposite signs. A flick must
    // agree with the drag; otherwise distance decides. From page 1, release at 1.1 with -600 px/s
    // goes to 2, while a slow release at 1.2 stays and one at 1.3 goes to 2.
    if (velocityX <= -flickSpeed && moved > 0.02)
        target = _current + 1;
    else if (velocityX >= flickSpeed && moved < -0.02)
        target = _current - 1;
    else if (moved > 0.25)
        target = int(std::ceil(releasedPosition));
    else if (moved < -0.25)
        target = int(std::floor(releasedPosition));
    // Pulling beyond the last page can round up to an index that does not exist.
    target = std::clamp(target, 0, int(_pages.size()) - 1);
    const bool turned = target != _current;
    // Also called when the page stays the same, to slide it back into place. currentChanged
    // therefore comes before swiped.
    setCurrentIndex(target, true);
    if (turned)
        Q_EMIT swiped(target);
}

void MobileSwipePager::setPosition(double position) {
    if (std::abs(position - _position) < 1e-6)
        return;
    _position = position;
    layoutPages();
    Q_EMIT positionChanged(position);
}

void MobileSwipePager::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The position counts pages, not pixels, so it survives a change of width.
    layoutPages();
}

void MobileSwipePager::layoutPages() {
    const int w = width();
    for (int i = 0; i < _pages.size(); ++i) {
        // At position 0.25 and width 400, page 0 lies at -100, page 1 at 300 and page 2 at 700,
        // out of sight.
        const int x = int(std::lround((i - _position) * w));
        _pages[i]->setGeometry(x, 0, w, height());
        // Pages wholly out of sight are hidden so that they take no paint or input.
        _pages[i]->setVisible(x > -w && x < w);
    }
}

} // namespace zorv
