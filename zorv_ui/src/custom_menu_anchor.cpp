/*
 * Opens a menu for a trigger widget and links nested menus into a chain. The anchor holds the
 * trigger and the open state; opening puts a SubmenuView layer on the window's popup overlay, and
 * the layer builds a panel from the style and item builders, then measures and places it. That
 * layout tells on which side of the trigger the menu lands, and when the side changes or the menu
 * first becomes visible the panel is built again on the next turn. While open, the anchor watches
 * taps, keys, the window's size and scrolling, and closes itself or the whole chain.
 */
#include "zorv_ui/custom_menu_anchor.h"

#include "zorv_ui/popup_card_painter.h"
#include "zorvline_shared/device_platform.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <utility>

namespace zorv::ui {
namespace {

// The panel widget is this much larger than the menu on each side, which leaves room to paint the
// shadow. relayout adds the margin and bodyRect takes it off again, so both have to use the same
// value.
constexpr int kMenuShadowMargin = 6;

bool menuKeyTargetIsTextField(const QWidget *w) {
    return w && (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit") ||
                 w->inherits("QAbstractSpinBox"));
}

// A widget counts as inside itself, and null on either side gives false, so callers pass pointers
// unchecked.
bool menuContainsWidget(const QWidget *root, const QWidget *w) { return root && w && (root == w || root->isAncestorOf(w)); }

// Style spacing plus the density's base adjustment: vertical as it is, horizontal never below 0; never negative.
QMarginsF resolvedMenuPadding(const MenuStyle &style) {
    const QMarginsF p = style.padding.value_or(QMarginsF());
    const QPointF adjust = style.visualDensity.value_or(VisualDensity::platformDefault()).baseSizeAdjustment();
    const double dx = std::max(0.0, adjust.x());
    // With an adjustment of (-8, -8), a padding of 20 at the top and 0 elsewhere becomes 12 at the
    // top and 0 elsewhere: the negative horizontal part is dropped and the bottom stops at 0.
    const double dy = adjust.y();
    return {std::max(0.0, p.left() + dx), std::max(0.0, p.top() + dy), std::max(0.0, p.right() + dx),
            std::max(0.0, p.bottom() + dy)};
}

// The material surface of a menu: shadow, background in the style's shape, the side's line,
// and inside the spacing a scrolling column of the entries at their natural height.
class CustomMenuPanel : public QWidget {
public:
    CustomMenuPanel(const MenuStyle &style, QWidget *parent) : QWidget(parent), _style(style) {
        setObjectName(QStringLiteral("CustomMenuPanel"));
        setAttribute(Qt::WA_TranslucentBackground);
        if (style.mouseCursor)
            setCursor(*style.mouseCursor);
        scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        content = new QWidget;
        content->setObjectName(QStringLiteral("MenuPanelContent"));
        content->setAutoFillBackground(false);
        column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->setAlignment(Qt::AlignTop);
        scroll->setWidget(content);
        // QScrollArea::setWidget turns the fill on, so it has to be switched off again after that
        // call.
        content->setAutoFillBackground(false); // the card's surface shows through
        // Lets eventFilter see the layout requests that the entries cause in the content.
        content->installEventFilter(this);
    }

    // Called on the next turn when an entry's size changed after the menu was laid out
    // (an entry that fills in once its data has come).
    std::function<void()> onContentSizeChanged;

    // The body's natural size: the widest entry and the entries' heights plus the spacing.
    QSizeF naturalBodySize(double maxHeight) const {
        // The height is returned uncut even when it exceeds maxHeight, and relayout limits it
        // later. Content 500 high with 8 above and below gives 516; at a maxHeight of 400 only the
        // width grows here.
        const QMarginsF pad = resolvedMenuPadding(_style);
        QSizeF s = QSizeF(content->sizeHint()).grownBy(pad);
        if (s.height() > maxHeight) // the column will scroll: make room for the scroll bar
            s.rwidth() += scroll->verticalScrollBar()->sizeHint().width();
        return s;
    }

    QRectF bodyRect() const {
        return QRectF(rect()).adjusted(kMenuShadowMargin, kMenuShadowMargin, -kMenuShadowMargin, -kMenuShadowMargin);
    }
    QPainterPath bodyPath() const { return _style.shape.value_or(MenuShape()).path(bodyRect()); }

    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;
    // The content's size hint the last layout of the menu used.
    QSize laidOutHint;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath body = bodyPath();
        paintPopupShadow(p, body, _style.elevation.value_or(0), _style.shadowColor.value_or(QColor(Qt::black)));
        p.fillPath(body, _style.backgroundColor.value_or(QColor(Qt::transparent)));
        const MenuShape shape = _style.shape.value_or(MenuShape());
        if (shape.bubble) {
            // The style's side replaces the bubble's own. build fills an unset side from the
            // defaults, so a line set only on the bubble does not show.
            shape.bubble->copyWith(_style.side).paint(p, bodyRect());
        } else if (_style.side && !_style.side->isNone()) {
            p.setPen(QPen(_style.side->color, _style.side->width));
            p.setBrush(Qt::NoBrush);
            p.drawPath(body);
        }
    }

    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const QRectF inner = bodyRect().marginsRemoved(resolvedMenuPadding(_style));
        scroll->setGeometry(inner.toRect());
        // Clipped to the shape with a hard edge.
        const QPolygon outline = bodyPath().translated(-inner.topLeft()).toFillPolygon().toPolygon();
        // A mask is relative to its widget, so the outline was moved by the scroll area's origin
        // first. Without the mask, entries could paint over the rounded corners.
        scroll->setMask(QRegion(outline) & QRegion(scroll->rect()));
    }

    // Several layout requests in one turn lead to a single queued check. The call is queued on the
    // panel, so it is dropped if the panel is deleted before it runs.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == content && event->type() == QEvent::LayoutRequest && onContentSizeChanged &&
            !_contentChangeQueued) {
            _contentChangeQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the callback, so a request raised while the menu is laid out
                    // again can queue another check.
                    _contentChangeQueued = false;
                    const QSize hint = content->sizeHint();
                    // Laying out the menu can itself cause a layout request. Comparing with the
                    // hint that relayout stored ends the round when the size has not changed.
                    if (hint == laidOutHint || !onContentSizeChanged)
                        return;
                    onContentSizeChanged();
                },
                Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    MenuStyle _style;
    bool _contentChangeQueued = false;
};

} // namespace

// ---- controller and dismiss action ----

CustomMenuController::CustomMenuController(QObject *parent) : QObject(parent) {}

// Without an attached anchor the controller's calls do nothing, and isOpen gives false.
void CustomMenuController::open() {
    if (_anchor)
        _anchor->open();
}

void CustomMenuController::close() {
    if (_anchor)
        _anchor->close();
}

bool CustomMenuController::isOpen() const { return _anchor && _anchor->isOpen(); }

void CustomMenuController::attach(CustomMenuAnchor *anchor) { _anchor = anchor; }

// Another anchor may have attached itself in the meantime; only the anchor still in place may
// clear the pointer.
void CustomMenuController::detach(CustomMenuAnchor *anchor) {
    if (_anchor == anchor)
        _anchor = nullptr;
}

bool CustomDismissMenuAction::isEnabled() const { return _controller && _controller->isOpen(); }

// Closing starts at the root, so dismissing from a nested menu takes the whole chain down.
// isEnabled has already made sure that there is a controller with an open anchor.
void CustomDismissMenuAction::invoke() const {
    if (isEnabled())
        _controller->anchor()->rootAnchor()->close();
}

// ---- style ----

VisualDensity VisualDensity::platformDefault() {
    return isMobilePlatform() ? standard() : compact();
}

// A bubble decides the whole outline, and cornerRadius then has no effect.
QPainterPath MenuShape::path(const QRectF &rect) const {
    if (bubble)
        return bubble->outerPath(rect);
    QPainterPath p;
    p.addRoundedRect(rect, cornerRadius, cornerRadius);
    return p;
}

// Fields are chosen one by one and never blended. A bubble style's padding of 20 at the top and 0
// at the bottom replaces the default 8 and 8 as a whole, while its unset elevation falls back to
// 3.
MenuStyle MenuStyle::orElse(const MenuStyle &o) const {
    MenuStyle s;
    s.backgroundColor = backgroundColor ? backgroundColor : o.backgroundColor;
    s.shadowColor = shadowColor ? shadowColor : o.shadowColor;
    s.elevation = elevation ? elevation : o.elevation;
    s.padding = padding ? padding : o.padding;
    s.minimumSize = minimumSize ? minimumSize : o.minimumSize;
    s.fixedSize = fixedSize ? fixedSize : o.fixedSize;
    s.maximumSize = maximumSize ? maximumSize : o.maximumSize;
    s.shape = shape ? shape : o.shape;
    s.side = side ? side : o.side;
    s.mouseCursor = mouseCursor ? mouseCursor : o.mouseCursor;
    s.visualDensity = visualDensity ? visualDensity : o.visualDensity;
    s.alignment = alignment ? alignment : o.alignment;
    return s;
}

MenuStyle MenuStyle::defaults(bool root, const QPalette &palette) {
    MenuStyle s;
    s.backgroundColor = palette.color(QPalette::Base);
    s.shadowColor = QColor(Qt::black);
    s.elevation = 3;
    s.padding = QMarginsF(0, 8, 0, 8);
    s.shape = MenuShape{std::nullopt, 4};
    s.side = editor::BorderSide::none();
    s.visualDensity = VisualDensity::platformDefault();
    // A root menu drops below its trigger; a nested one opens beside its entry.
    s.alignment = root ? editor::DirectionalAlignment::bottomStart() : editor::DirectionalAlignment::topEnd();
    return s;
}

// ---- anchor ----

CustomMenuAnchor::CustomMenuAnchor(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("CustomMenuAnchor"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    _controller = _settings.controller;
    if (_settings.builder) {
        // The controller is handed over before it is attached to this anchor, so calling open() on
        // it inside the builder does not reach this anchor. The builder may return null, which
        // leaves the anchor without a trigger.
        _trigger = _settings.builder(this, _controller);
        if (_trigger)
            box->addWidget(_trigger);
    }
    if (_controller)
        _controller->attach(this);
}

CustomMenuAnchor::~CustomMenuAnchor() {
    // Must come first, while the list of children is intact, so that nested menus close as well.
    // Disposing skips the signal, the parent's update and the focus change.
    close(true);
    if (_parent)
        _parent->_children.removeAll(QPointer<CustomMenuAnchor>(this));
    _parent = nullptr;
    _children.clear();
    if (_controller)
        _controller->detach(this);
}

void CustomMenuAnchor::setController(CustomMenuController *controller) {
    if (controller == _controller)
        return;
    if (_controller)
        _controller->detach(this);
    _controller = controller;
    // Kept in step with _controller, since settings() also hands the controller out.
    _settings.controller = controller;
    if (_controller)
        _controller->attach(this);
}

QList<CustomMenuAnchor *> CustomMenuAnchor::childAnchors() const {
    QList<CustomMenuAnchor *> out;
    for (const auto &c : _children)
        if (c)
            out.append(c);
    return out;
}

CustomMenuAnchor *CustomMenuAnchor::rootAnchor() {
    CustomMenuAnchor *a = this;
    while (a->_parent)
        a = a->_parent;
    return a;
}

// An entry of an open menu lives under the overlay, not under the anchor that opened it, so the
// walk up the widgets also accepts a SubmenuView and takes its anchor as the parent. The nearest
// match wins, and an anchor without one is a root.
void CustomMenuAnchor::resolveParent() {
    CustomMenuAnchor *found = nullptr;
    for (QWidget *w = parentWidget(); w && !found; w = w->parentWidget()) {
        if (auto *anchor = qobject_cast<CustomMenuAnchor *>(w))
            found = anchor;
        else if (auto *layer = qobject_cast<SubmenuView *>(w))
            found = layer->anchor();
    }
    // Returning here also keeps this anchor from being listed twice in its parent's children.
    if (found == _parent)
        return;
    if (_parent)
        _parent->_children.removeAll(QPointer<CustomMenuAnchor>(this));
    _parent = found;
    if (found)
        found->_children.append(this);
}

bool CustomMenuAnchor::event(QEvent *event) {
    // ParentChange is sent only to the widget that was moved itself; Show picks up a move of one
    // of its ancestors.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        resolveParent();
    return QWidget::event(event);
}

void CustomMenuAnchor::open() {
    if (_open)
        return;
    resolveParent();
    if (_parent) {
        // One submenu is open at a time within a menu. This anchor is still closed here, so the
        // call does not touch it.
        _parent->closeChildren(false); // its siblings
        _parent->childOpenChanged();
    }
    PopupOverlay *overlay = PopupOverlay::of(this);
    if (!overlay)
        return;
    // Set before the builders run, so a builder that calls open() again returns at once instead of
    // adding a second layer.
    _open = true;
    auto *layer = new SubmenuView(this);
    _layer = layer;
    // build lays the menu out against the layer's own size and its place in the window, so the
    // layer joins the overlay first.
    overlay->addLayer(layer);
    layer->build();
    watchSurroundings(true);
    if (_controller)
        Q_EMIT _controller->openChanged(true);
}

// Closes from the innermost menu outwards. _open is cleared before the remaining steps, so a
// nested call to close() returns at once. With disposing set, the steps that reach outside, namely
// focus, parent and signal, are left out.
void CustomMenuAnchor::close(bool disposing) {
    if (!_open)
        return;
    closeChildren(disposing);
    _open = false;
    watchSurroundings(false);
    if (_layer)
        _layer->close();
    _layer = nullptr;
    if (!disposing)
        giveKeyboardBack();
    if (disposing)
        return;
    if (_parent)
        _parent->childOpenChanged();
    if (_controller)
        Q_EMIT _controller->openChanged(false);
}

void CustomMenuAnchor::closeChildren(bool disposing) {
    const auto children = _children; // closing may change the list
    for (const auto &child : children)
        if (child)
            child->close(disposing);
}

// Asks for a repaint of each anchor from the root down to this one, as a trigger may look
// different while a menu below it is open.
void CustomMenuAnchor::childOpenChanged() {
    if (_parent)
        _parent->childOpenChanged();
    update();
}

// Searches this anchor and its descendants, so callers start at the root to cover the whole chain.
// For a menu the position counts too, because the panel widget includes the shadow margin: with a
// menu starting at x 100 the panel starts at 94, and a tap at 96 hits the panel but lies outside
// the menu.
bool CustomMenuAnchor::isInChain(const QWidget *widget, const QPointF &globalPos) {
    if (!widget)
        return false;
    QList<CustomMenuAnchor *> pending{this};
    while (!pending.isEmpty()) {
        CustomMenuAnchor *a = pending.takeFirst();
        if (menuContainsWidget(a, widget))
            return true;
        if (a->_open && a->_layer && menuContainsWidget(a->_layer->panel(), widget) &&
            a->_layer->menuRect().contains(a->_layer->mapFromGlobal(globalPos)))
            return true;
        pending.append(a->childAnchors());
    }
    return false;
}

// Drops the old connections, subscription and filter before anything else, so a second call with
// true does not double them and a call with false only tears down.
void CustomMenuAnchor::watchSurroundings(bool watch) {
    for (const auto &c : std::as_const(_surroundings))
        disconnect(c);
    _surroundings.clear();
    _outsideTaps.reset();
    if (qApp)
        qApp->removeEventFilter(this);
    if (!watch)
        return;

    // A tap outside the chain's triggers and open menus closes this menu; the tap goes on.
    QPointer<CustomMenuAnchor> self(this);
    // The test runs from the root, so a tap in a parent menu or on its trigger leaves this menu
    // open. The guarded pointer covers an anchor destroyed before the callback comes.
    _outsideTaps = PointerDownWatcher::subscribe([self](QWidget *target, const QPointF &globalPos) {
        if (self && self->_open && !self->rootAnchor()->isInChain(target, globalPos))
            self->close();
    });
    // Keys of the menu and of the trigger.
    qApp->installEventFilter(this);
    // The window changed size: the whole chain closes.
    if (PopupOverlay *overlay = PopupOverlay::find(this)) {
        // The starting size is remembered so that a resized signal carrying the same size closes
        // nothing.
        _lastWindowSize = overlay->size();
        _surroundings.append(connect(overlay, &PopupOverlay::resized, this, [this](QSize size) {
            const bool changed = _lastWindowSize && *_lastWindowSize != size;
            _lastWindowSize = size;
            if (changed)
                rootAnchor()->close();
        }));
    }
    // The list around a root's trigger scrolls: the menu closes. Nested anchors leave that to their root.
    if (!_parent) {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w)) {
                _watchedScroll = scroll;
                // Only the nearest scroll area is watched, on both axes. A value changed by code
                // closes the menu just as scrolling by hand does.
                for (QScrollBar *bar : {scroll->verticalScrollBar(), scroll->horizontalScrollBar()})
                    _surroundings.append(connect(bar, &QScrollBar::valueChanged, this, [this] { close(); }));
                break;
            }
        }
    }
}

bool CustomMenuAnchor::eventFilter(QObject *watched, QEvent *event) {
    // An application filter sees a key again each time it is passed on to a parent widget. Taking
    // it only at the focus widget handles each press once.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && watched == QApplication::focusWidget())
        return handleKey(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// The state is kept on the root, so all menus of a chain share it. Only the first call remembers
// the former focus; later calls just focus the root's trigger again. A focus already inside the
// chain is not remembered, as there is nothing to give back.
void CustomMenuAnchor::holdKeyboard() {
    CustomMenuAnchor *root = rootAnchor();
    if (!root->_open || !root->_trigger)
        return;
    QWidget *focus = QApplication::focusWidget();
    if (!root->_keyboardHeld) {
        root->_keyboardHeld = true;
        root->_keyboardBefore = focus && !root->isInChain(focus, focus->mapToGlobal(QPointF(0, 0))) ? focus : nullptr;
    }
    root->_trigger->setFocus(Qt::PopupFocusReason);
}

void CustomMenuAnchor::giveKeyboardBack() {
    // Clearing the flag makes this run once per hold. The flag is set on the root only, so closing
    // a nested menu returns here and leaves the keyboard with the chain.
    if (!std::exchange(_keyboardHeld, false))
        return;
    const QPointer<QWidget> before = std::exchange(_keyboardBefore, nullptr);
    QWidget *focus = QApplication::focusWidget();
    // Only while the keyboard is still the menu's: on its trigger, in one of its menus (being
    // closed now) or nowhere.
    bool ours = !focus || menuContainsWidget(_trigger, focus);
    // Any SubmenuView above the focus counts as ours. If the user has moved the focus elsewhere,
    // it stays there.
    for (const QWidget *w = focus; w && !ours; w = w->parentWidget())
        ours = qobject_cast<const SubmenuView *>(w) != nullptr;
    if (ours && before && before->isVisible())
        before->setFocus(Qt::PopupFocusReason);
}

// Returns true when the key is used up and must not reach the widget, also where it does nothing
// in a menu. Each open anchor of a chain has its own filter, so false is returned for a receiver
// that is neither in this menu nor in its trigger.
bool CustomMenuAnchor::handleKey(QWidget *receiver, QKeyEvent *key) {
    if (!_open)
        return false;
    QWidget *panel = _layer ? _layer->panel() : nullptr;
    const bool inMenu = menuContainsWidget(panel, receiver);
    // A widget in the menu is not counted as part of the trigger, since the two get different key
    // rules.
    const bool inTrigger = !inMenu && menuContainsWidget(this, receiver);
    if (!inMenu && !inTrigger)
        return false;
    CustomMenuAnchor *root = rootAnchor();
    if (!root->isOpen())
        return false;
    const int k = key->key();
    if (k == Qt::Key_Escape) {
        if (inMenu)
            root->close();
        else
            CustomDismissMenuAction(_controller).invoke();
        return true;
    }
    const bool arrow = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right;
    if (arrow && menuKeyTargetIsTextField(receiver))
        return false; // arrows belong to the text field
    const QList<QWidget *> entries = _layer ? _layer->focusableEntries() : QList<QWidget *>();
    // Into a submenu and back out of it, as desktop menus go: the arrow that points away from
    // the parent menu opens the focused entry's submenu, the other one leaves a submenu.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int forward = rtl ? Qt::Key_Left : Qt::Key_Right;
    const int back = rtl ? Qt::Key_Right : Qt::Key_Left;
    if (inTrigger) {
        switch (k) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Only a nested trigger enters its menu sideways; at a root both arrows are swallowed.
            if (k == forward && _parent && _layer)
                _layer->focusFirstEntry();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true; // no anchor is a focusable sibling
        // Only the arrow pointing towards the menu enters it: Down goes to the first entry of a
        // menu below, Up to the last entry of a menu above. The opposite arrow is swallowed.
        case Qt::Key_Down:
            if (_layer && _layer->opensBelow() && !entries.isEmpty())
                entries.first()->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Up:
            if (_layer && !_layer->opensBelow() && !entries.isEmpty())
                entries.last()->setFocus(Qt::BacktabFocusReason);
            return true;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
        case Qt::Key_End:
        case Qt::Key_PageDown:
            if (menuKeyTargetIsTextField(receiver))
                return false; // the caret's keys of a field that opens the menu
            if (!entries.isEmpty()) {
                const bool first = k == Qt::Key_Home || k == Qt::Key_PageUp;
                (first ? entries.first() : entries.last())->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            }
            return true;
        default:
            return false;
        }
    }
    // The receiver may be a widget inside an entry, so containment is tested. The index stays -1
    // when the focus is on none of the entries.
    int index = -1;
    for (int i = 0; i < entries.size() && index < 0; ++i)
        if (menuContainsWidget(entries[i], receiver))
            index = i;
    switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Traversal stays within the menu, wrapping around.
        if (entries.isEmpty())
            return true;
        const int step = k == Qt::Key_Tab ? 1 : -1;
        // Adding the size keeps the remainder from going negative: with 4 entries, Backtab on
        // index 0 gives (0 - 1 + 4) % 4 = 3, and Tab on index 3 gives 8 % 4 = 0. Without a current
        // entry both keys go to the first.
        const int next = index < 0 ? 0 : int((index + step + entries.size()) % entries.size());
        entries[next]->setFocus(k == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    case Qt::Key_Up:
        if (index > 0)
            entries[index - 1]->setFocus(Qt::BacktabFocusReason);
        return true; // on the first entry: nothing
    // With index -1 this goes to the first entry, while Up does nothing in that case.
    case Qt::Key_Down:
        if (index + 1 < entries.size())
            entries[index + 1]->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        if (!entries.isEmpty())
            entries.first()->setFocus(Qt::BacktabFocusReason);
        return true;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        if (!entries.isEmpty())
            entries.last()->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (k == forward) {
            for (CustomMenuAnchor *child : childAnchors())
                if (menuContainsWidget(child->trigger(), receiver)) {
                    // Does nothing if the submenu is already open, and the focus then just moves
                    // into it. For a new one the focus waits until its entries are shown, which
                    // focusFirstEntry takes care of.
                    child->open();
                    if (child->_layer)
                        child->_layer->focusFirstEntry();
                    return true;
                }
        } else if (k == back && _parent) {
            // The focus goes back to the entry in the parent menu before this menu closes, because
            // the focused widget goes away with the panel.
            if (_trigger)
                _trigger->setFocus(Qt::BacktabFocusReason);
            close();
        }
        return true; // no sibling top-level menu
    default:
        return false;
    }
}

// ---- menu layer ----

SubmenuView::SubmenuView(CustomMenuAnchor *anchor, QWidget *parent) : OverlayLayer(parent), _anchor(anchor) {
    setObjectName(QStringLiteral("SubmenuView"));
    // The layer sits under the overlay and would not inherit the direction set around the anchor.
    setLayoutDirection(anchor->layoutDirection());
}

QWidget *SubmenuView::panel() const { return _panel; }

// Goes through the window, the common ancestor, since anchor and layer sit in different branches
// of the widget tree and mapTo and mapFrom accept only ancestors. The result is in the layer's
// coordinates, as is the menu's rect.
QRectF SubmenuView::anchorRect() const {
    if (!_anchor)
        return {};
    QWidget *window = _anchor->window();
    const QPointF inWindow = _anchor->mapTo(window, QPointF(0, 0));
    return QRectF(mapFrom(window, inWindow), QSizeF(_anchor->size()));
}

// Collects every widget in the panel that Tab can reach, so an entry holding two such widgets
// gives two stops. Visibility is judged relative to the panel, which also works while the panel
// itself is hidden.
QList<QWidget *> SubmenuView::focusableEntries() const {
    QList<QWidget *> out;
    auto *panel = static_cast<CustomMenuPanel *>(_panel.data());
    if (!panel)
        return out;
    const QList<QWidget *> all = panel->content->findChildren<QWidget *>();
    for (QWidget *w : all)
        if (w->isVisibleTo(panel) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            out.append(w);
    // Reading order: top to bottom, then by the side the text starts on.
    std::stable_sort(out.begin(), out.end(), [panel](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(panel, QPoint(0, 0)), pb = b->mapTo(panel, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

// Makes the panel from scratch with the side known so far. Each run calls the style and item
// builders again, so an entry must not rely on surviving from one build to the next.
void SubmenuView::build() {
    if (!_anchor || isClosing())
        return;
    const auto &settings = _anchor->settings();
    _styleRequests.append(_opensBelow);
    const MenuStyle built = settings.styleBuilder ? settings.styleBuilder(_anchor, _opensBelow) : MenuStyle();
    _style = built.orElse(MenuStyle::defaults(_anchor->parentAnchor() == nullptr, palette()));
    if (_panel) {
        // Made anew when the menu turns visible or changes side.
        _panel->hide();
        // Deleted later because a call may still be running inside one of the old entries; hiding
        // it first keeps two panels from showing together.
        _panel->deleteLater();
    }
    auto *panel = new CustomMenuPanel(_style, this);
    for (const auto &item : settings.items)
        if (QWidget *entry = item ? item(panel->content) : nullptr)
            panel->column->addWidget(entry);
    // Has to be set before relayout, which works on _panel.
    _panel = panel;
    panel->onContentSizeChanged = [this] { relayout(); };
    // While the opacity is 0 the panel is laid out hidden, just to find its side.
    panel->setVisible(_opacity > 0);
    relayout();
    // If relayout has just scheduled another build, focusFirstEntry sets the flag again, and that
    // build's entries get the focus instead.
    if (_focusFirstWhenShown && _opacity > 0 && _panel == panel) {
        _focusFirstWhenShown = false;
        focusFirstEntry();
    }
}

void SubmenuView::focusFirstEntry() {
    if (_opacity == 0 || _rebuildScheduled) {
        // The entries are made again once the layer shows: the first of those takes the focus.
        _focusFirstWhenShown = true;
        return;
    }
    const QList<QWidget *> entries = focusableEntries();
    if (!entries.isEmpty())
        entries.first()->setFocus(Qt::TabFocusReason);
}

void SubmenuView::relayout() {
    auto *panel = static_cast<CustomMenuPanel *>(_panel.data());
    if (!panel || !_anchor || isClosing())
        return;
    const QSizeF overlaySize = size();
    const QSizeF max = editor::menuLayoutMaxSize(overlaySize);
    // Stored before the panel is resized, so that the check in eventFilter compares later hints
    // with the one used here.
    panel->laidOutHint = panel->content->sizeHint();
    QSizeF natural = panel->naturalBodySize(max.height());
    // Limits of the style, the minimum adjusted by the density, a fixed size overriding both on its finite axes.
    QSizeF minSize = _style.minimumSize.value_or(QSizeF(0, 0));
    const QPointF adjust = _style.visualDensity.value_or(VisualDensity::platformDefault()).baseSizeAdjustment();
    minSize = QSizeF(std::max(0.0, minSize.width() + adjust.x()), std::max(0.0, minSize.height() + adjust.y()));
    QSizeF maxSize = _style.maximumSize.value_or(
        QSizeF(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()));
    if (_style.fixedSize) {
        // An infinite axis leaves the normal limits in force. A finite one is set after the
        // density's adjustment and is therefore not adjusted.
        if (std::isfinite(_style.fixedSize->width()))
            minSize.setWidth(_style.fixedSize->width()), maxSize.setWidth(_style.fixedSize->width());
        if (std::isfinite(_style.fixedSize->height()))
            minSize.setHeight(_style.fixedSize->height()), maxSize.setHeight(_style.fixedSize->height());
    }
    // The inner maximum keeps the bounds in the order std::clamp requires, so a minimum of 200
    // wins over a maximum of 150.
    QSizeF body(std::clamp(natural.width(), minSize.width(), std::max(minSize.width(), maxSize.width())),
                std::clamp(natural.height(), minSize.height(), std::max(minSize.height(), maxSize.height())));
    // The room in the overlay is applied last and wins over the style's minimum and fixed size.
    body = body.boundedTo(max);

    editor::MenuLayoutInput input;
    input.anchor = anchorRect();
    input.textDirection = layoutDirection();
    input.alignment = _style.alignment.value_or(editor::DirectionalAlignment::bottomStart());
    input.offset = _anchor->settings().menuOffset;
    input.childMenu = _anchor->parentAnchor() != nullptr;
    const QPointF topLeft = editor::menuLayoutPosition(input, body, overlaySize);
    _menuRect = QRectF(topLeft, body);
    // Fractions are rounded outwards: a menu from x 10.5 to 110.5 becomes 10 to 111, and with the
    // margin the panel spans 4 to 117.
    const QRect outer = _menuRect.toAlignedRect().adjusted(-kMenuShadowMargin, -kMenuShadowMargin, kMenuShadowMargin,
                                                           kMenuShadowMargin);
    panel->setGeometry(outer);
    // Comes after setGeometry, because inputRegion reads the panel's geometry.
    updateInputRegion();
    onMenuLayout(input.anchor, _menuRect);
}

void SubmenuView::onMenuLayout(const QRectF &anchorRect, const QRectF &menuRect) {
    // A menu whose top is level with or below its trigger's top counts as below.
    const bool below = !(anchorRect.top() > menuRect.top());
    // Ends the cycle of building and laying out: once the menu is shown and its side is unchanged,
    // no further build is scheduled. The first pass goes on even with the side unchanged, since
    // its panel was made hidden.
    if (below == _opensBelow && _opacity == 1)
        return;
    _opensBelow = below;
    _opacity = 1;
    if (_rebuildScheduled)
        return;
    // Queued because build replaces the panel that relayout is still working on. The flag folds
    // several calls into one build and makes focusFirstEntry wait.
    _rebuildScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _rebuildScheduled = false;
            build();
        },
        Qt::QueuedConnection);
}

void SubmenuView::keyPressEvent(QKeyEvent *event) {
    // What the menu's entries leave goes nowhere: not to the page under the menu.
    event->accept();
}

// Empty while closing or hidden, so the layer claims no input then. The region includes the shadow
// margin.
QRegion SubmenuView::inputRegion() const {
    if (isClosing() || !_panel || _panel->isHidden())
        return {};
    return _panel->geometry();
}

void SubmenuView::close() { retire(); }

MenuStyle bubbleMenuStyle(bool opensBelow, std::optional<double> arrowFromLeft, std::optional<double> arrowFromRight) {
    editor::BubbleShapeBorder bubble;
    bubble.side = editor::BorderSide::none();
    bubble.radii = editor::CornerRadii::circular(4);
    // The arrow points at the trigger: up when the menu is below it.
    bubble.arrowDirection = opensBelow ? editor::ArrowDirection::up : editor::ArrowDirection::down;
    bubble.arrowHeight = 12;
    bubble.arrowWidth = 18;
    bubble.arrowRadius = 3;
    // The distance from the left wins over the one from the right; with neither, arrowCentre puts
    // the arrow in the middle.
    bubble.arrowOffset = arrowFromLeft;
    if (!arrowFromLeft)
        bubble.arrowOffsetFromEnd = arrowFromRight;
    MenuStyle style;
    style.shape = MenuShape{bubble, 4};
    style.side = editor::BorderSide::none();
    // Room for the 12-high arrow on the trigger's side.
    style.padding = opensBelow ? QMarginsF(0, 20, 0, 0) : QMarginsF(0, 0, 0, 20);
    return style;
}

} // namespace zorv::ui
