/*
 * Draws a scrollable strip of tabs and keeps it in step with a controller that owns the tab list,
 * the selection and the drag state. Mouse input goes from a Slot to the controller, directly or
 * through the bar; sync() later reads the changed state and brings slots, scroll extents,
 * indicator and drag copy up to date. Slots and overlay are children of one content widget, so
 * moving that widget by the scroll offset scrolls them together. Resizing and a change of
 * controller also end in sync().
 */
#include "zorv_ui/reorderable_tab_bar.h"

#include "zorvline_shared/device_platform.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zorv::ui {
namespace {
constexpr double kTabDragSlop = 1;  // a mouse that moved further sideways drags the tab
constexpr double kTabTapSlop = 18;  // a press released further away is no tap
constexpr double kTabWheelNotch = 60;

// Position and size are mixed and rounded separately: halfway from left 0, width 100 to left 50,
// width 80 the result has left 25 and width 90.
QRect lerpRect(const QRect &from, const QRect &to, double t) {
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QRect(QPoint(mix(from.left(), to.left()), mix(from.top(), to.top())),
                 QSize(mix(from.width(), to.width()), mix(from.height(), to.height())));
}
} // namespace

// One tab in the strip: hosts the tab's title view and turns presses into taps and drags.
class ReorderableTabBar::Slot : public QWidget {
public:
    Slot(ReorderableTabBar *bar, TabItemPtr item, QWidget *parent) : QWidget(parent), tab(std::move(item)), _bar(bar) {}

    TabItemPtr tab;
    QPointer<QWidget> title;
    std::optional<QString> builtTitle;
    // Kept apart from builtTitle because a tab without a title equals an empty builtTitle;
    // comparing those two alone would skip the first build.
    bool titleBuilt = false;
    // Whether the tab was the selected one when its title was last asked to paint.
    bool shownSelected = false;

    bool dragging() const { return _dragging; }
    // Makes the view a child of the slot. A null view still counts as built, so a builder that
    // returns none is not asked again on each sync().
    void setTitle(QWidget *view) {
        if (title)
            title->deleteLater();
        title = view;
        titleBuilt = true;
        if (view) {
            view->setParent(this);
            view->setGeometry(rect());
            view->show();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (title)
            title->setGeometry(rect());
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        // Global coordinates, because the slot itself moves while tabs change places and local
        // ones would shift with it.
        _press = e->globalPosition();
        _dragging = false;
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!_press || !(e->buttons() & Qt::LeftButton))
            return;
        const double x = e->globalPosition().x();
        if (!_dragging) {
            // Phones only tap tabs.
            if (isMobilePlatform() || std::abs(x - _press->x()) <= kTabDragSlop)
                return;
            _dragging = true;
            // The drag counts from the present x and not from the press, so the floating copy
            // begins exactly over its tab: pressed at 100 and first moved to 103, it starts from
            // 103.
            _bar->beginDrag(this, x);
            return;
        }
        if (ReorderableTabController *c = _bar->controller())
            c->dragUpdate(x);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton || !_press)
            return;
        const QPointF press = *_press;
        _press.reset();
        if (_dragging) {
            _dragging = false;
            if (ReorderableTabController *c = _bar->controller())
                c->dragEnd();
            return;
        }
        // Measured in both directions. With a mouse, a sideways move beyond kTabDragSlop has
        // already become a drag, so there this limit decides about vertical movement: 10 down is
        // still a tap, 30 down is not.
        if (QLineF(press, e->globalPosition()).length() <= kTabTapSlop)
            _bar->tapTab(this);
    }

private:
    ReorderableTabBar *_bar;
    std::optional<QPointF> _press;
    bool _dragging = false;
};

// Above the tabs: the indicator line and the floating copy of a dragged tab.
class ReorderableTabBar::Overlay : public QWidget {
public:
    explicit Overlay(ReorderableTabBar *bar, QWidget *parent) : QWidget(parent), _bar(bar) {
        // The overlay covers the whole strip, so mouse events have to fall through to the slots
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (_bar->_indicatorShown.width() > 0)
            p.fillRect(_bar->_indicatorShown, _bar->_indicatorColor);
        if (_bar->_dragCopyShown) {
            const QRectF r = _bar->_dragCopyShownRect;
            p.fillRect(r, _bar->palette().color(QPalette::Window));
            p.drawPixmap(r.topLeft(), _bar->_dragPixmap);
        }
    }

private:
    ReorderableTabBar *_bar;
};

ReorderableTabBar::ReorderableTabBar(ReorderableTabController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller), _indicatorColor(Qt::gray) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("tabStrip"));
    _overlay = new Overlay(this, _content);
    // One run from 0 to 1 drives all slots at once, each between its entries in _animationFrom and
    // _targets. A slot without a start entry goes straight to its target.
    _placement = new QVariantAnimation(this);
    _placement->setStartValue(0.0);
    _placement->setEndValue(1.0);
    _placement->setDuration(ReorderableTabController::slideMs);
    connect(_placement, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        for (auto it = _targets.cbegin(); it != _targets.cend(); ++it) {
            const QRect r = lerpRect(_animationFrom.value(it.key(), it.value()), it.value(), t);
            if (it.key()->geometry() != r)
                it.key()->setGeometry(r);
        }
    });
    _indicatorAnimation = new QVariantAnimation(this);
    _indicatorAnimation->setDuration(ReorderableTabController::slideMs);
    connect(_indicatorAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setIndicatorShown(v.toRectF()); });
    listenToScroll();
}

ReorderableTabBar::~ReorderableTabBar() { stopListening(); }

void ReorderableTabBar::listenToScroll() {
    _scroll = _controller->scrollController;
    _scroll->attach();
    _scrollListener = _scroll->addListener([this] { placeContent(); });
}

void ReorderableTabBar::stopListening() {
    if (!_scroll)
        return;
    _scroll->removeListener(_scrollListener);
    _scroll->detach();
    _scroll.reset();
}

void ReorderableTabBar::setController(ReorderableTabController *controller) {
    if (controller == _controller || !controller)
        return;
    _controller = controller;
    // A controller that took over its predecessor's scroll controller keeps the existing listener
    // and the scroll position.
    if (_scroll != controller->scrollController) {
        stopListening();
        listenToScroll();
    }
    sync();
}

void ReorderableTabBar::setIndicatorColor(const QColor &color) {
    if (color == _indicatorColor)
        return;
    _indicatorColor = color;
    _overlay->update(_indicatorShown.toAlignedRect());
}

QWidget *ReorderableTabBar::tabWidget(const QString &id) const {
    for (Slot *slot : _slots)
        if (slot->tab->id == id)
            return slot;
    return nullptr;
}

QRectF ReorderableTabBar::dragCopyRect() const { return _dragCopyShown ? _dragCopyShownRect : QRectF(); }

void ReorderableTabBar::setIndicatorShown(const QRectF &rect) {
    const QRect dirty = _indicatorShown.toAlignedRect().united(rect.toAlignedRect());
    _indicatorShown = rect;
    _overlay->update(dirty);
}

void ReorderableTabBar::placeContent() {
    // The strip moves left as the offset grows: an offset of 30.4 puts it at x = -30, on a whole
    // pixel.
    const QPoint at(-int(std::lround(_scroll->offset())), 0);
    if (_content->pos() != at)
        _content->move(at);
}

// The order matters: slots must exist before they are placed, and their summed width sets the
// scroll range. Places and the indicator are compared with their last targets, so a repeated call
// with no change starts no animation.
void ReorderableTabBar::sync() {
    ReorderableTabController *c = _controller;
    if (!c)
        return;
    const QList<TabItemPtr> &tabs = c->tabs;

    // One slot per tab, its title view built again only when the title changed.
    QSet<const TabItem *> present;
    present.reserve(tabs.size());
    for (const TabItemPtr &tab : tabs) {
        present.insert(tab.get());
        Slot *slot = _slots.value(tab.get());
        if (!slot) {
            slot = new Slot(this, tab, _content);
            _slots.insert(tab.get(), slot);
            slot->show();
        }
        const bool selected = c->selected == tab;
        if (!slot->titleBuilt || slot->builtTitle != tab->title) {
            slot->builtTitle = tab->title;
            slot->setTitle(tab->buildTitleWidget(this));
        } else if (selected != slot->shownSelected && slot->title) {
            // A title drawn by whether its tab is the selected one paints again when that changes.
            slot->title->update();
        }
        slot->shownSelected = selected;
    }
    for (auto it = _slots.begin(); it != _slots.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        Slot *gone = it.value();
        // This slot is going away, so its mouse release will not end the drag. The call waits for
        // the event loop because dragEnd() asks for another view update while this loop is still
        // erasing; with c as context it is dropped if the controller is deleted first.
        if (gone->dragging())
            QTimer::singleShot(0, c, [c] { c->dragEnd(); });
        // The placement animation walks _targets on each step, so a slot has to leave the maps
        // before it is deleted.
        _targets.remove(gone);
        _animationFrom.remove(gone);
        gone->hide();
        gone->deleteLater();
        it = _slots.erase(it);
    }

    // Places: animated while a tab is dragged, at once otherwise.
    double left = 0;
    bool moved = false;
    for (int i = 0; i < tabs.size(); ++i) {
        const double w = c->getTabWidth(i);
        // Both edges are rounded from the exact running sum, so neighbours share an edge: two tabs
        // of 50.4 span 0 to 50 and 50 to 101, with no gap.
        const int l = int(std::lround(left)), r = int(std::lround(left + w));
        left += w;
        Slot *slot = _slots.value(tabs[i].get());
        const QRect target(l, 0, r - l, barHeight);
        const auto known = _targets.constFind(slot);
        if (known == _targets.cend()) {
            slot->setGeometry(target); // a new tab appears in its place
            _targets.insert(slot, target);
        } else if (*known != target) {
            _targets.insert(slot, target);
            moved = true;
        }
        // The dragged tab's slot stays as a gap and only its title hides. isHidden() reports an
        // explicit hide, so the comparison also works while the whole bar is off screen.
        const bool hidden = c->isDragging && c->dragItem == tabs[i];
        if (slot->title && slot->title->isHidden() != hidden)
            slot->title->setVisible(!hidden);
    }
    if (c->isDragging) {
        if (moved) {
            // Each slot starts from where it is now, so a second swap during a slide carries on
            // without a jump. start() does nothing on a running animation, hence the stop() before
            // it.
            _animationFrom.clear();
            for (auto it = _targets.cbegin(); it != _targets.cend(); ++it)
                _animationFrom.insert(it.key(), it.key()->geometry());
            _placement->stop();
            _placement->start();
        }
    } else {
        _placement->stop();
        for (auto it = _targets.cbegin(); it != _targets.cend(); ++it)
            if (it.key()->geometry() != it.value())
                it.key()->setGeometry(it.value());
    }

    // The strip takes the tabs' width; spare width stays empty on the right.
    const double total = left;
    const QSize contentSize(int(std::ceil(total)), barHeight);
    if (_content->size() != contentSize) {
        _content->resize(contentSize);
        _overlay->resize(contentSize);
    }
    // Slots created above were stacked over the overlay, so it goes back on top.
    _overlay->raise();
    // The extents must be set before the offset is checked against them. Tabs 500 wide in a bar of
    // 300 give a range of 0 to 200, tabs 250 wide give 0 to 0. An offset past the new end is
    // pulled back, but a running scroll is not cut off.
    _scroll->applyViewportDimension(width());
    _scroll->applyContentDimensions(0, std::max(0.0, total - width()));
    if (_scroll->offset() > _scroll->maxScrollExtent() && !_scroll->isAnimating())
        _scroll->jumpTo(_scroll->maxScrollExtent());
    placeContent();
    c->barSize = QSizeF(size());

    // The indicator slides to the selected tab.
    const QRectF indicator(c->getIndicatorPosition(), barHeight - indicatorHeight, c->getIndicatorWidth(),
                           indicatorHeight);
    if (indicator != _indicatorTarget) {
        // The very first indicator appears in place; later ones slide from wherever the line is
        // drawn now, even halfway through an earlier slide.
        const bool first = _indicatorTarget.isNull() && _indicatorShown.isNull();
        _indicatorTarget = indicator;
        _indicatorAnimation->stop();
        if (first) {
            setIndicatorShown(indicator);
        } else {
            _indicatorAnimation->setStartValue(_indicatorShown);
            _indicatorAnimation->setEndValue(indicator);
            _indicatorAnimation->start();
        }
    }

    // The floating copy of the dragged tab.
    const int dragIndex = c->dragItemIndex();
    // dragItemIndex() is 0 without a drag item and -1 for one that has left the list, so both are
    // checked.
    const bool copyShown = c->isDragging && c->dragItem && dragIndex >= 0;
    const QRectF copy = copyShown ? QRectF(c->dragLeft, 0, c->getTabWidth(dragIndex), barHeight) : QRectF();
    if (copyShown != _dragCopyShown || copy != _dragCopyShownRect) {
        const QRect dirty = _dragCopyShownRect.toAlignedRect().united(copy.toAlignedRect());
        _dragCopyShown = copyShown;
        _dragCopyShownRect = copy;
        _overlay->update(dirty);
    }
    if (!copyShown)
        _dragPixmap = QPixmap();
}

void ReorderableTabBar::beginDrag(QWidget *tab, double globalX) {
    if (!_controller)
        return;
    auto *slot = static_cast<Slot *>(tab);
    const int index = int(_controller->tabs.indexOf(slot->tab));
    if (index < 0)
        return;
    // Grabbed before dragStart(), because during a drag sync() hides the title the picture needs.
    _dragPixmap = slot->grab();
    _controller->dragStart(index, globalX);
}

void ReorderableTabBar::tapTab(QWidget *tab) {
    if (_controller)
        _controller->handleTabTap(static_cast<Slot *>(tab)->tab);
}

void ReorderableTabBar::resizeEvent(QResizeEvent *) { sync(); }

void ReorderableTabBar::wheelEvent(QWheelEvent *event) {
    double delta = 0;
    // Pixel distances win over wheel steps, and sideways movement over vertical, so a plain
    // vertical wheel scrolls the strip too. An angle delta of -120 gives 120 / 120 * 60 = 60
    // towards the end.
    if (!event->pixelDelta().isNull()) {
        const QPoint d = event->pixelDelta();
        delta = -(d.x() != 0 ? d.x() : d.y());
    } else {
        const QPoint d = event->angleDelta();
        delta = -(d.x() != 0 ? d.x() : d.y()) / 120.0 * kTabWheelNotch;
    }
    const double target = std::clamp(_scroll->offset() + delta, 0.0, _scroll->maxScrollExtent());
    if (target != _scroll->offset())
        _scroll->jumpTo(target);
    event->accept();
}

} // namespace zorv::ui
