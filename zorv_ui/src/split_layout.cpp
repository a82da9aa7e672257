/*
 * Divides a widget between a primary and a secondary pane, with a draggable band on their
 * boundary. The controller keeps position, the primary pane's extent along the split axis.
 * layoutNow() hands it the widget's size, onBuildLayout() turns the two into three rectangles, and
 * place() moves the boxes there, at once or by animation. Drags on the band and, with the drawer
 * setting, on the primary pane reach the controller as panStart(), panUpdate() and panEnd(). The
 * controller's isClosed, layout size and rectangles date from the last layout, not from the latest
 * change of position.
 */
#include "zorv_ui/split_layout.h"

#include "zorv_ui/app_color.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zorv::ui {

QString paneName(Pane pane) {
    return pane == Pane::primary ? QStringLiteral("Pane.primary") : QStringLiteral("Pane.secondary");
}

// The controller.

void SplitLayoutController::changed() {
    updateView();
    // onBuildLayout() copies this callback from the settings, so it can still be unset before the
    // first layout.
    if (onChanged)
        onChanged();
}

// The 150 ms of opening and closing is meant for one layout. place() reads animationMs when it
// starts an animation, so putting 50 back 16 ms later does not shorten a slide that is already
// running.
void SplitLayoutController::resetAnimationAfterFrame() {
    QTimer::singleShot(16, this, [this] { animationMs = 50; });
}

void SplitLayoutController::updatePosition(double size) {
    animate = true;
    position = size;
    changed();
}

// While dragging, layouts ease towards the pointer; after the release they place the boxes
// directly.
void SplitLayoutController::updatePanStatus(bool dragging) {
    isDragging = dragging;
    animate = dragging;
    changed();
}

void SplitLayoutController::openPrimary() {
    animationMs = 150;
    animate = true;
    // Reopens at the size saved on closing, but not below the minimum: with a minimum of 200, a
    // lastSize of 320 gives 320 and a lastSize of 0 gives 200.
    position = std::max(primaryMinSize, lastSize);
    changed();
    resetAnimationAfterFrame();
}

void SplitLayoutController::closePrimary() {
    animationMs = 150;
    animate = true;
    // The size must be saved before position is zeroed, as openPrimary() restores it from here.
    lastSize = position;
    position = 0;
    changed();
    resetAnimationAfterFrame();
}

// The secondary pane closes by giving the primary the whole extent, which puts the secondary's box
// just past the edge.
void SplitLayoutController::closeSecondary() {
    animate = true;
    lastSize = position;
    position = isHorizontal() ? layoutWidth : layoutHeight;
    changed();
}

// isClosed is the finding of the last layout, so a change of position counts here only once it has
// been laid out.
void SplitLayoutController::showPrimary() {
    if (isClosed)
        openPrimary();
}

void SplitLayoutController::togglePrimary() {
    if (isClosed)
        openPrimary();
    else
        closePrimary();
}

void SplitLayoutController::restoreSize() {
    const double whole = extent();
    // Within 10 pixels of either end counts as closed: in an extent of 800, positions 5 and 795
    // both go back to the primary minimum, while 400 stays.
    if (position >= whole - 10 || position < 10)
        position = primaryMinSize;
    changed();
}

// Brings both panes back from either end. A non-zero position means that the primary pane fills
// the layout, so it shrinks to its minimum; at 0 it is opened through the toggle.
void SplitLayoutController::showTwoPane(const SplitLayout &view) {
    if (position != 0) {
        position = view.settings().primaryMinSize;
        changed();
        return;
    }
    togglePrimary();
}

// Settles a primary pane that was let go below its minimum, by the direction of the last movement.
// With a minimum of 200 and position 150, a last delta of 3 opens it to 200 and one of -3 closes
// it to 0. No recorded movement counts as opening.
void SplitLayoutController::calcPanEndPosition(const SplitLayout &view) {
    const double min = view.settings().primaryMinSize;
    if (position >= min)
        return;
    if (!lastDelta || *lastDelta >= 0) {
        position = min;
    } else {
        // Stores the minimum, not the small size at the release, as the size to reopen at.
        lastSize = min;
        position = 0;
    }
    if (onChanged)
        onChanged();
}

void SplitLayoutController::panUpdate(double dx, double dy) {
    double delta = isHorizontal() ? dx : dy;
    // A primary pane on the right or bottom grows as the pointer moves towards the left or top: on
    // the right, a dx of -5 takes position from 300 to 305.
    if (primaryPosition == PrimaryPosition::right || primaryPosition == PrimaryPosition::bottom)
        delta = -delta;
    lastDelta = delta;
    // The inner max keeps the upper bound from falling below 0, since std::clamp needs its bounds
    // in order.
    updatePosition(std::clamp(position + delta, 0.0, std::max(0.0, extent())));
}

void SplitLayoutController::panEnd(const SplitLayout &view) {
    updatePanStatus(false);
    calcPanEndPosition(view);
}

void SplitLayoutController::onBuildLayout(const SplitLayout &view, double W, double H) {
    const auto &s = view.settings();
    onChanged = s.onChanged;
    primaryPosition = s.primaryPosition;
    layoutWidth = W;
    layoutHeight = H;
    const double E = isHorizontal() ? W : H;
    // Only this local copy is capped. position keeps its value, so without keepRatio a pane cut
    // short by a small window gets its size back when the window grows.
    const double p = std::min(position, E);
    primaryMinSize = s.primaryMinSize;
    // Below its minimum the pane is not squeezed but slides past the edge: on the left with a
    // minimum of 200 and p of 120, its rectangle starts at -80 and is 200 wide, and 120 of it
    // shows.
    const double P = std::max(primaryMinSize, p);
    isClosed = p == 0;
    // Beside a closed primary pane the secondary has the whole extent: its minimum only keeps
    // it from being squeezed by an open primary (a closed one would push it past the edge).
    const double S = isClosed ? E : std::max(s.secondaryMinSize, E - p);
    // The 8 pixel band is centred on the boundary: with W 800 and p 300 it starts at 296 for a
    // left primary and at 496 for a right one. A secondary pane held at its minimum runs out on
    // the side away from the primary: a minimum of 600 there gives 300 to 900 on the left, and
    // -100 to 500 on the right.
    switch (primaryPosition) {
    case PrimaryPosition::left:
        primaryRect = QRectF(p - P, 0, P, H);
        secondaryRect = QRectF(p, 0, S, H);
        splitRect = QRectF(p - 4, 0, 8, H);
        break;
    case PrimaryPosition::right:
        primaryRect = QRectF(W - p, 0, P, H);
        secondaryRect = QRectF(W - p - S, 0, S, H);
        splitRect = QRectF(W - p - 4, 0, 8, H);
        break;
    case PrimaryPosition::top:
        primaryRect = QRectF(0, p - P, W, P);
        secondaryRect = QRectF(0, p, W, S);
        splitRect = QRectF(0, p - 4, W, 8);
        break;
    case PrimaryPosition::bottom:
        primaryRect = QRectF(0, H - p, W, P);
        secondaryRect = QRectF(0, H - p - S, W, S);
        splitRect = QRectF(0, H - p - 4, W, 8);
        break;
    }
    // A single chosen pane overrides the split and fills the layout. The rectangles emptied here
    // are not used for placing: layoutNow() puts those boxes at offscreenRect().
    if (s.pane == Pane::primary) {
        primaryRect = QRectF(0, 0, W, H);
        secondaryRect = splitRect = QRectF();
    } else if (s.pane == Pane::secondary) {
        secondaryRect = QRectF(0, 0, W, H);
        primaryRect = splitRect = QRectF();
    }
}

// The splitter band.

namespace {
// The band has two modes. Between two open panes it is a thin line, and a press starts a drag at
// once. With a pane closed it is an open handle, where a press may still become a click, so the
// drag waits for 3 pixels of movement. _press holds a value only between a left press and its
// release.
class SplitterBand : public QWidget {
public:
    SplitterBand(SplitLayout *layout) : QWidget(layout), _layout(layout) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setProperty(kClaimsWindowEdge, true);
    }

protected:
    SplitLayoutController *c() const { return _layout->splitController(); }
    bool showsOpenHandle() const { return _layout->showsOpenHandle(); }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool horizontal = c()->isHorizontal();
        if (showsOpenHandle()) {
            if (underMouse()) {
                QColor tint = appColor().primary();
                tint.setAlphaF(0.2f);
                p.fillRect(rect(), tint);
            }
            // Without a tooltip text the handle has no grip, just the tint under the pointer.
            if (!_layout->settings().openHandleToolTip.isEmpty())
                paintGrip(p, horizontal);
            return;
        }
        const double thickness = c()->isDragging ? 2.0 : 0.6;
        QColor colour = c()->isDragging ? appColor().primary()
                                        : _layout->settings().splitColor.value_or(appColor().splitColor());
        const QRectF r = rect();
        const QRectF line = horizontal ? QRectF(r.center().x() - thickness / 2, 0, thickness, r.height())
                                       : QRectF(0, r.center().y() - thickness / 2, r.width(), thickness);
        p.fillRect(line, colour);
    }
    void enterEvent(QEnterEvent *) override {
        setCursor(c()->isHorizontal() ? Qt::SplitHCursor : Qt::SplitVCursor);
        update();
    }
    void leaveEvent(QEvent *) override { update(); }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton)
            return;
        // Global coordinates are needed because the band moves with the drag; positions relative
        // to it would shift under a resting pointer.
        _press = e->globalPosition();
        _last = *_press;
        _moved = false;
        if (!showsOpenHandle())
            c()->panStart();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        // With mouse tracking on, moves arrive with no button down as well; those must not drag.
        if (!_press || !(e->buttons() & Qt::LeftButton))
            return;
        const QPointF now = e->globalPosition();
        if (!c()->isDragging) {
            if ((now - *_press).manhattanLength() < 3)
                return;
            c()->panStart();
        }
        _moved = true;
        // Passes on the step since the previous move, not the distance from the press, because
        // panUpdate() adds it to the current position.
        c()->panUpdate(now.x() - _last.x(), now.y() - _last.y());
        _last = now;
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton || !_press)
            return;
        _press.reset();
        if (c()->isDragging) {
            c()->panEnd(*_layout);
            return;
        }
        // Reached when no drag was running: a press and release in place on the open handle brings
        // both panes back.
        if (!_moved && showsOpenHandle())
            c()->showTwoPane(*_layout);
    }

private:
    // A grip on the part of the band inside the layout (half of it lies past the edge beside
    // a closed pane): an edge line in the theme's divider colour and a rounded bar in its hint
    // colour, the primary colour under the pointer.
    void paintGrip(QPainter &p, bool horizontal) {
        // The layout's rectangle in the band's own coordinates. Beside a closed left pane the band
        // runs from -4 to 4, so the part inside is its local 4 to 8.
        const QRectF inside = QRectF(rect()).intersected(QRectF(mapFromParent(QPoint(0, 0)), _layout->size()));
        if (inside.isEmpty())
            return;
        QColor edge = appColor().theme().divider;
        edge.setAlphaF(std::min(1.0f, edge.alphaF() * 2));
        QColor bar = underMouse() ? appColor().primary() : appColor().hintColor();
        const double across = horizontal ? inside.width() : inside.height();
        // For those 4 visible pixels the bar is 3 thick; a strip of 5 or more gives the full 4.
        const double thickness = std::clamp(across - 1, 1.0, 4.0);
        const double length = std::min(48.0, horizontal ? inside.height() : inside.width());
        const QPointF centre = inside.center();
        QRectF line, grip;
        // True if the band's left or top part is cut off, so the layout's edge is where the
        // visible part begins; otherwise it is where that part ends. The edge line goes there.
        const bool farEdge = horizontal ? inside.left() > rect().left() : inside.top() > rect().top();
        if (horizontal) {
            const double x = farEdge ? inside.left() : inside.right() - 1;
            line = QRectF(x, inside.top(), 1, inside.height());
            grip = QRectF(centre.x() - thickness / 2, centre.y() - length / 2, thickness, length);
        } else {
            const double y = farEdge ? inside.top() : inside.bottom() - 1;
            line = QRectF(inside.left(), y, inside.width(), 1);
            grip = QRectF(centre.x() - length / 2, centre.y() - thickness / 2, length, thickness);
        }
        p.fillRect(line, edge);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(grip, thickness / 2, thickness / 2);
    }

    SplitLayout *_layout;
    std::optional<QPointF> _press;
    QPointF _last;
    bool _moved = false;
};

// Hides a pane that lies out of sight. The widget in it that has the keyboard lets it go first:
// hiding would pass it on along the window's chain as a Tab does, and draw a focus ring on
// whatever came next (the window's close button) where no key was pressed.
void hideOutOfSight(QWidget *box) {
    QWidget *focused = box->window()->focusWidget();
    if (focused && box->isAncestorOf(focused))
        focused->clearFocus();
    box->setVisible(false);
}

// The box becomes the parent of the content and so deletes it with itself. Without content it
// stays an empty box that can still be placed.
QWidget *makeBox(QWidget *parent, QWidget *content) {
    auto *box = new QWidget(parent);
    if (content) {
        content->setParent(box);
        content->move(0, 0);
    }
    return box;
}
} // namespace

// The view.

SplitLayout::SplitLayout(SplitLayoutController *controller, Settings settings, QWidget *parent)
    : MvcView(controller, parent), _settings(std::move(settings)) {
    _primaryBox = makeBox(this, _settings.primary);
    _secondaryBox = makeBox(this, _settings.secondary);
    _splitBox = new SplitterBand(this);
    _primaryBox->setObjectName(QStringLiteral("primary"));
    _secondaryBox->setObjectName(QStringLiteral("secondary"));
    _splitBox->setObjectName(QStringLiteral("splitter"));
    // Bottom to top: primary, secondary, splitter.
    _secondaryBox->raise();
    _splitBox->raise();
    for (QWidget *box : {_primaryBox, _secondaryBox})
        box->installEventFilter(this);
    auto makeAnimation = [this](QWidget *box) {
        auto *a = new QPropertyAnimation(box, "geometry", this);
        a->setEasingCurve(QEasingCurve::Linear);
        // Runs when a slide reaches its end, not when place() stops it midway, so a replaced
        // animation neither clears animate nor hides its box.
        connect(a, &QPropertyAnimation::finished, this, [this, box] {
            if (!splitController()->isDragging)
                splitController()->animate = false;
            // The splitter is left out because it has to stay available as the handle that reopens
            // a pane.
            if (box != _splitBox && !box->geometry().intersects(rect()))
                hideOutOfSight(box);
        });
        return a;
    };
    _primaryAnim = makeAnimation(_primaryBox);
    _secondaryAnim = makeAnimation(_secondaryBox);
    _splitAnim = makeAnimation(_splitBox);
}

// True at either end of the range: position 0 closes the primary pane, and the whole extent leaves
// nothing for the secondary.
bool SplitLayout::showsOpenHandle() const {
    const SplitLayoutController *c = splitController();
    return c->position == 0 || c->position >= c->extent();
}

SplitLayoutController *SplitLayout::splitController() const { return static_cast<SplitLayoutController *>(controller()); }

void SplitLayout::onInitState() { splitController()->updatePosition(_settings.primarySize); }

void SplitLayout::build() { layoutNow(); }

void SplitLayout::resizeEvent(QResizeEvent *event) {
    MvcView::resizeEvent(event);
    if (isMounted())
        layoutNow();
}

void SplitLayout::layoutNow() {
    auto *c = splitController();
    const double W = width(), H = height();
    // Must come before onBuildLayout(), which overwrites the old size used here. A position of 300
    // in a width of 600 becomes 450 at 900. An old size of 0 is skipped, as it would divide by
    // zero.
    if (_settings.keepRatio) {
        if (c->isHorizontal() && c->layoutWidth != 0)
            c->position = W / c->layoutWidth * c->position;
        else if (!c->isHorizontal() && c->layoutHeight != 0)
            c->position = H / c->layoutHeight * c->position;
    }
    c->onBuildLayout(*this, W, H);
    auto toRect = [](const QRectF &r) {
        return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                     int(std::lround(r.height())));
    };
    // Read once, so that all three boxes move in the same way.
    const bool animated = c->animate;
    const auto pane = _settings.pane;
    place(_primaryBox, _primaryAnim, pane == Pane::secondary ? offscreenRect() : toRect(c->primaryRect), animated);
    place(_secondaryBox, _secondaryAnim, pane == Pane::primary ? offscreenRect() : toRect(c->secondaryRect), animated);
    place(_splitBox, _splitAnim, pane ? offscreenRect() : toRect(c->splitRect), animated);
    _splitBox->setToolTip(showsOpenHandle() ? _settings.openHandleToolTip : QString());
    _splitBox->update();
}

void SplitLayout::place(QWidget *box, QPropertyAnimation *animation, const QRect &target, bool animated) {
    // The content keeps the pane's size; the box cuts it off at its edges.
    const QList<QWidget *> children = box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The content gets its final size at once, while only the box is animated, so it is not laid
    // out anew for each frame of the slide.
    for (QWidget *child : children)
        child->setGeometry(0, 0, target.width(), target.height());
    // A pane wholly outside the layout is hidden, so that Tab and typing never go where nothing
    // shows them; it shows before it slides in and hides once it has slid out.
    const bool inSight = box == _splitBox || target.intersects(rect());
    if (inSight)
        box->setVisible(true);
    if (animated && isVisible()) {
        // A slide already heading for this target goes on. Restarting it at each layout would give
        // it the full duration again and delay its end.
        if (animation->state() == QAbstractAnimation::Running && animation->endValue().toRect() == target)
            return;
        animation->stop();
        animation->setDuration(splitController()->animationMs);
        // Starts from where the box is now, so a slide interrupted halfway turns without a jump.
        animation->setStartValue(box->geometry());
        animation->setEndValue(target);
        animation->start();
    } else {
        // A running animation would otherwise go on writing its own geometry over this one.
        animation->stop();
        box->setGeometry(target);
        if (!inSight)
            hideOutOfSight(box);
    }
}

bool SplitLayout::eventFilter(QObject *watched, QEvent *event) {
    // The drawer: drags across the primary pane resize it like the splitter.
    if (!_settings.drawer || watched != _primaryBox)
        return MvcView::eventFilter(watched, event);
    // Presses are passed on, and moves and releases are consumed only once a drag has begun, so a
    // plain click in the pane works as usual.
    auto *c = splitController();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        _drawerPress = static_cast<QMouseEvent *>(event)->globalPosition();
        _drawerDragging = false;
        break;
    case QEvent::MouseMove:
        if (_drawerPress) {
            const QPointF now = static_cast<QMouseEvent *>(event)->globalPosition();
            const QPointF d = now - *_drawerPress;
            if (!_drawerDragging) {
                const double along = c->isHorizontal() ? std::abs(d.x()) : std::abs(d.y());
                const double across = c->isHorizontal() ? std::abs(d.y()) : std::abs(d.x());
                // Starts after 8 pixels along the split axis, and only if the movement across it
                // is not larger: for a horizontal split (10, 4) starts a drag, (10, 12) does not.
                // Until then _drawerPress stays at the press, so small moves add up.
                if (along < 8 || along < across)
                    break;
                _drawerDragging = true;
                c->panStart();
            }
            c->panUpdate(d.x(), d.y());
            // From here on each move is measured from the one before, as panUpdate() expects
            // steps.
            _drawerPress = now;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        _drawerPress.reset();
        if (_drawerDragging) {
            _drawerDragging = false;
            c->panEnd(*this);
            return true;
        }
        break;
    default:
        break;
    }
    return MvcView::eventFilter(watched, event);
}

} // namespace zorv::ui
