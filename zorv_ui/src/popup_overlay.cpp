#include "zorv_ui/popup_overlay.h"

#include "zorv_ui/painting_bands.h"
#include "zorv_ui/popup_stack.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QAction>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace zorv::ui {

// ---- OverlayLayer ----

OverlayLayer::OverlayLayer(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

PopupOverlay *OverlayLayer::overlay() const { return qobject_cast<PopupOverlay *>(parentWidget()); }

void OverlayLayer::updateInputRegion() {
    const QRegion region = inputRegion();
    if (region != _appliedRegion || mask() != region) {
        _appliedRegion = region;
        if (region.isEmpty()) {
            clearMask();
        } else {
            setMask(region);
        }
    }
    // An empty region would mean "no mask" to the toolkit: such a layer is not shown at all.
    const bool wanted = !region.isEmpty() && !_closing;
    if (isVisibleTo(parentWidget()) != wanted && parentWidget())
        setVisible(wanted);
    if (PopupOverlay *o = overlay())
        o->updateMask();
}

void OverlayLayer::retire() {
    if (_closing)
        return;
    _closing = true;
    hide();
    if (PopupOverlay *o = overlay())
        o->updateMask();
    deleteLater();
}

void OverlayLayer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
    updateInputRegion();
}

// ---- PopupCompletion ----

void PopupCompletion::complete(QVariant value) {
    if (_done)
        return;
    _done = true;
    _value = std::move(value);
    // Waiters resume after the current event, never inside the code that closed the popup.
    const auto waiters = std::exchange(_waiters, {});
    if (!qApp)
        return; // the application is gone: nothing runs any more
    for (std::coroutine_handle<> h : waiters)
        QMetaObject::invokeMethod(qApp, [h] { h.resume(); }, Qt::QueuedConnection);
}

// ---- PopupWindowWidget ----

PopupWindowWidget::PopupWindowWidget(QWidget *content, bool modal, QWidget *parent)
    : OverlayLayer(parent), _content(content), _modal(modal) {
    setObjectName(QStringLiteral("PopupWindowWidget"));
    // The popup's focus holder: keyboard input goes to the popup while it is shown.
    setFocusPolicy(Qt::StrongFocus);
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
        if (PopupStack *s = stack())
            connect(s, &PopupStack::laidOut, this, [this] { updateInputRegion(); });
    }
}

PopupWindowWidget::~PopupWindowWidget() {
    if (qApp)
        qApp->removeEventFilter(this);
    // Destroyed without close() (its window went): the result still completes.
    _closed = true;
    // The focus leaves this widget as its QWidget part goes, after this part has gone.
    disconnect(_focusWatch);
    _pointerWatch.reset();
    _completion->complete(QVariant());
}

PopupStack *PopupWindowWidget::stack() const {
    if (!_content)
        return nullptr;
    if (auto *s = qobject_cast<PopupStack *>(_content.data()))
        return s;
    return _content->findChild<PopupStack *>(QString(), Qt::FindDirectChildrenOnly);
}

void PopupWindowWidget::attached(bool takeFocus) {
    _attached = true;
    _previousFocus = QApplication::focusWidget();
    if (takeFocus || _modal)
        setFocus(Qt::PopupFocusReason);
    else
        setFocusPolicy(Qt::NoFocus); // a click on its rows leaves the focus with the page
    if (_modal) {
        // Whatever moves focus to the page behind (a click that got through, a page taking focus
        // as it loads, a hidden widget passing it on), it comes back into the popup.
        _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocus(now); });
        // Tab out of a multi-line field (eventFilter).
        qApp->installEventFilter(this);
    } else {
        // Outside the cards, a pointer-down closes the popup; the event goes on to its target.
        QPointer<PopupWindowWidget> self(this);
        _pointerWatch = PointerDownWatcher::subscribe([self](QWidget *, const QPointF &globalPos) {
            if (self && self->isOpen() && !self->hitsContent(globalPos))
                self->close();
        });
    }
}

void PopupWindowWidget::close(const QVariant &result) {
    if (_closed)
        return;
    _closed = true;
    _pointerWatch.reset();
    disconnect(_focusWatch);
    if (qApp)
        qApp->removeEventFilter(this);
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    retire();
    if (hadFocus && _previousFocus && _previousFocus->isVisible())
        _previousFocus->setFocus(Qt::PopupFocusReason);
    Q_EMIT closed();
    _completion->complete(result);
}

void PopupWindowWidget::setBarrierColor(const QColor &color) {
    _barrierColor = color;
    update();
}

PopupWindowWidget *PopupWindowWidget::enclosing(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *popup = qobject_cast<const PopupWindowWidget *>(w))
            return const_cast<PopupWindowWidget *>(popup);
    return nullptr;
}

QRegion PopupWindowWidget::contentRegion() const {
    if (!_content)
        return {};
    if (PopupStack *s = stack())
        return s->popupRegion().translated(s->mapTo(this, QPoint(0, 0)));
    return _content->geometry();
}

bool PopupWindowWidget::hitsContent(const QPointF &globalPos) const {
    return contentRegion().contains(mapFromGlobal(globalPos.toPoint()));
}

QRegion PopupWindowWidget::inputRegion() const {
    if (_closed)
        return {};
    return _modal ? QRegion(rect()) : contentRegion();
}

void PopupWindowWidget::relayout() {
    if (_content)
        _content->setGeometry(rect());
}

void PopupWindowWidget::paintEvent(QPaintEvent *event) {
    if (!_modal || _barrierColor.alpha() == 0)
        return;
    QPainter p(this);
    // Over the window: in bands, on this thread (a fill that tall waits for the thread pool).
    fillRectInBands(p, QRectF(event->rect() & rect()), _barrierColor);
}

void PopupWindowWidget::mousePressEvent(QMouseEvent *event) {
    // Only a modal popup takes presses outside its cards: that is its barrier.
    _barrierPressed = _modal && event->button() == Qt::LeftButton && !hitsContent(event->globalPosition());
    event->accept();
}

void PopupWindowWidget::mouseReleaseEvent(QMouseEvent *event) {
    const bool tap = _barrierPressed && rect().contains(event->position().toPoint()) &&
                     !hitsContent(event->globalPosition());
    _barrierPressed = false;
    event->accept();
    if (tap && _barrierDismissible)
        close();
}

void PopupWindowWidget::keyPressEvent(QKeyEvent *event) {
    if (_forwardingKey) {
        // The content left the key it was given, and Qt passed it on to the content's parent,
        // this popup: it stops here, never sent down again.
        _forwardedKeyCameBack = true;
        event->accept();
        return;
    }
    // Whatever the popup's widgets leave goes nowhere: not to the page behind, whose keys would
    // act on what the popup covers.
    event->accept();
    if (_closed)
        return;
    const int key = event->key();
    if (key == Qt::Key_Escape && _modal && _barrierDismissible) {
        close();
        return;
    }
    // The popup holding the keyboard itself (nothing inside has it) is its content's focus
    // holder: the key is the content's, as if it came from a field inside (a dialog presses its
    // accepting button on Enter, a menu moves its highlight on the arrows).
    if (hasFocus() && forwardToContent(event))
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        focusNextPrevChild(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return;
    }
    if (key == Qt::Key_Escape && !_modal)
        close();
}

bool PopupWindowWidget::forwardToContent(QKeyEvent *event) {
    if (!_content)
        return false;
    QPointer<PopupWindowWidget> self(this);
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
    _forwardingKey = true;
    _forwardedKeyCameBack = false;
    event->ignore();
    QCoreApplication::sendEvent(_content, event);
    if (!self)
        return true;
    _forwardingKey = false;
    // A key that moved the focus was used (Tab moves it through the focus chain without
    // accepting the key).
    const bool taken = (event->isAccepted() && !_forwardedKeyCameBack) || QApplication::focusWidget() != focusBefore;
    event->accept();
    return taken;
}

void PopupWindowWidget::keyReleaseEvent(QKeyEvent *event) {
    if (_modal) {
        event->accept();
        return;
    }
    OverlayLayer::keyReleaseEvent(event);
}

bool PopupWindowWidget::event(QEvent *event) {
    // A key with focus inside a modal popup is the popup's: the window's shortcuts (back,
    // search, ...) stay quiet unless one of the popup's own widgets has that shortcut.
    if (event->type() == QEvent::ShortcutOverride && _modal && !_closed) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!ownsShortcut(key)) {
            key->accept();
            return true;
        }
    }
    // Every key press, Tab included, goes through keyPressEvent: the content sees Tab before
    // the popup moves the focus with it.
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return OverlayLayer::event(event);
}

bool PopupWindowWidget::ownsShortcut(const QKeyEvent *event) const {
    const QKeySequence pressed(event->keyCombination());
    for (const QShortcut *s : findChildren<QShortcut *>())
        if (s->isEnabled() && s->keys().contains(pressed))
            return true;
    QList<QWidget *> widgets = findChildren<QWidget *>();
    widgets.prepend(const_cast<PopupWindowWidget *>(this));
    for (const QWidget *w : widgets)
        for (const QAction *a : w->actions())
            if (a->isEnabled() && a->shortcuts().contains(pressed))
                return true;
    return false;
}

bool PopupWindowWidget::holdsFocusOf(const QWidget *widget) const {
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    // Menus and popups opened from this one lie in later layers of the same overlay.
    const PopupOverlay *o = overlay();
    if (!o)
        return false;
    bool above = false;
    for (QObject *child : o->children()) {
        if (child == this) {
            above = true;
            continue;
        }
        auto *layer = qobject_cast<OverlayLayer *>(child);
        if (above && layer && (layer == widget || layer->isAncestorOf(widget)))
            return true;
    }
    return false;
}

bool PopupWindowWidget::isTopModal() const {
    const PopupOverlay *o = overlay();
    if (!o)
        return false;
    const QList<PopupWindowWidget *> shown = o->popups();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        if ((*it)->isModal() && (*it)->isOpen())
            return *it == this;
    return false;
}

QList<QWidget *> PopupWindowWidget::tabChain() const {
    QList<QWidget *> chain;
    QWidget *start = window();
    QWidget *w = start->nextInFocusChain();
    for (int guard = 0; w && w != start && guard < 100000; w = w->nextInFocusChain(), ++guard)
        if (w != this && isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            chain.append(w);
    return chain;
}

void PopupWindowWidget::focusFirstInside() {
    if (_lastFocusInside && isAncestorOf(_lastFocusInside) && _lastFocusInside->isVisible() &&
        _lastFocusInside->isEnabled()) {
        _lastFocusInside->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QList<QWidget *> chain = tabChain();
    if (!chain.isEmpty())
        chain.first()->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void PopupWindowWidget::keepFocus(QWidget *now) {
    if (!now) {
        // The focused widget went away (a rebuild deleted it): the keys would go to the window
        // behind, and Escape would no longer close the popup. Once the rebuild is done, the
        // focus comes back inside, unless something took it meanwhile.
        if (_modal && !_closed && window()->isActiveWindow()) {
            QPointer<PopupWindowWidget> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && !self->_closed && !QApplication::focusWidget() && self->isVisible() &&
                    self->isTopModal() && self->window()->isActiveWindow())
                    self->focusFirstInside();
            });
        }
        return;
    }
    if (!_modal || _closed || now->window() != window())
        return;
    if (now != this && isAncestorOf(now))
        _lastFocusInside = now;
    if (holdsFocusOf(now) || !isVisible() || !isTopModal())
        return;
    focusFirstInside();
}

QList<QWidget *> PopupWindowWidget::readingOrderChain() const {
    struct Placed {
        QWidget *widget;
        QRect rect;
        int line = 0;
    };
    QList<Placed> placed;
    const QList<QWidget *> chain = tabChain();
    for (QWidget *w : chain) {
        bool holdsOthers = false;
        for (QWidget *other : chain)
            holdsOthers = holdsOthers || (other != w && w->isAncestorOf(other));
        // A scroll view around a form is no stop of its own: its fields are.
        if (holdsOthers && qobject_cast<QScrollArea *>(w))
            continue;
        // Where it stands with every scroll view around it at its start: the order does not
        // change as a field scrolls into view.
        QPoint at = w->mapTo(this, QPoint(0, 0));
        for (QWidget *p = w->parentWidget(); p && p != this; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p))
                at += QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value());
        // Another container counts as its top edge only, so that it does not make one line of
        // everything it holds.
        placed.append({w, holdsOthers ? QRect(at, QSize(w->width(), 1)) : QRect(at, w->size())});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.rect.top() < b.rect.top(); });
    // A widget whose middle lies within the current line's height stands on that line (a field
    // beside its label, two fields side by side).
    int line = -1, lineTop = 0, lineBottom = -1;
    for (Placed &p : placed) {
        const int middle = p.rect.center().y();
        if (line < 0 || middle < lineTop || middle > lineBottom) {
            ++line;
            lineTop = p.rect.top();
            lineBottom = p.rect.bottom();
        } else {
            lineBottom = std::max(lineBottom, p.rect.bottom());
        }
        p.line = line;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    std::stable_sort(placed.begin(), placed.end(), [rtl](const Placed &a, const Placed &b) {
        if (a.line != b.line)
            return a.line < b.line;
        return rtl ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
    });
    // The controls of a focus group (a container with the "zorvFocusGroup" property: a sidebar
    // beside a page) and those of a scrolling form stay together, where the group's first
    // control stands: a form's fields below the fold come before the buttons under the form.
    const auto groupOf = [this](const QWidget *w) -> const QWidget * {
        const QWidget *outermost = nullptr;
        for (const QWidget *p = w->parentWidget(); p && p != this; p = p->parentWidget())
            if (p->property("zorvFocusGroup").toBool() || qobject_cast<const QScrollArea *>(p))
                outermost = p;
        return outermost;
    };
    QList<QWidget *> out;
    QList<const QWidget *> emitted;
    for (const Placed &p : placed) {
        const QWidget *group = groupOf(p.widget);
        if (!group) {
            out.append(p.widget);
            continue;
        }
        if (emitted.contains(group))
            continue;
        emitted.append(group);
        for (const Placed &member : placed)
            if (groupOf(member.widget) == group)
                out.append(member.widget);
    }
    return out;
}

bool PopupWindowWidget::eventFilter(QObject *watched, QEvent *event) {
    // Tab in a multi-line field of a modal popup moves on to the next control, as in a form,
    // unless the field keeps Tab for itself (the "zorvKeepsTab" property, an editor that
    // indents with it); Ctrl+Tab moves on from any of them.
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (keyEvent && _modal && !_closed && watched->isWidgetType() && isAncestorOf(static_cast<QWidget *>(watched))) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (tab && modifiers == Qt::ControlModifier) {
            // Taken before a shortcut of the page behind or the field sees it.
            key->accept();
            if (event->type() == QEvent::KeyPress)
                focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (event->type() == QEvent::KeyPress && tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            auto *w = static_cast<QWidget *>(watched);
            if (!w->property("zorvKeepsTab").toBool()) {
                if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
                    plain->setTabChangesFocus(true);
                else if (auto *rich = qobject_cast<QTextEdit *>(w))
                    rich->setTabChangesFocus(true);
            }
        }
    }
    return OverlayLayer::eventFilter(watched, event);
}

bool PopupWindowWidget::focusNextPrevChild(bool next) {
    if (_closed || (!_modal && !holdsFocusOf(QApplication::focusWidget())))
        return OverlayLayer::focusNextPrevChild(next);
    // Tab and Backtab go round the popup's own widgets in reading order, never out to the page
    // behind: a popup is a focus scope of its own.
    const QList<QWidget *> chain = readingOrderChain();
    if (chain.isEmpty()) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const QWidget *current = QApplication::focusWidget();
    qsizetype at = chain.indexOf(current);
    for (const QWidget *w = current; at < 0 && w && w != this; w = w->parentWidget())
        at = chain.indexOf(w);
    qsizetype to;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    QWidget *target = chain[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A field below the fold of a scrolling form comes into view.
    for (QWidget *w = target->parentWidget(); w && w != this; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w))
            scroll->ensureWidgetVisible(target, 8, 8);
    return true;
}

// ---- PopupOverlay ----

PopupOverlay::PopupOverlay(QWidget *host) : QWidget(host) {
    setObjectName(QStringLiteral("PopupOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    host->installEventFilter(this);
    setGeometry(host->rect());
    hide();
}

PopupOverlay::~PopupOverlay() = default;

PopupOverlay *PopupOverlay::find(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<const PopupOverlay *>(w))
            return const_cast<PopupOverlay *>(overlay);
        if (auto *overlay = w->findChild<PopupOverlay *>(QString(), Qt::FindDirectChildrenOnly))
            return overlay;
    }
    return nullptr;
}

PopupOverlay *PopupOverlay::of(QWidget *context) {
    if (!context)
        return nullptr;
    if (PopupOverlay *overlay = find(context))
        return overlay;
    return new PopupOverlay(context->window());
}

void PopupOverlay::addLayer(OverlayLayer *layer) {
    layer->setParent(this);
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    layer->relayout();
    layer->updateInputRegion();
}

PopupWindowWidget *PopupOverlay::showPopup(QWidget *content, bool modal, bool takeFocus) {
    auto *popup = new PopupWindowWidget(content, modal);
    addLayer(popup);
    popup->attached(takeFocus);
    return popup;
}

QList<OverlayLayer *> PopupOverlay::layers() const {
    QList<OverlayLayer *> out;
    for (QObject *o : children()) {
        auto *layer = qobject_cast<OverlayLayer *>(o);
        if (layer && !layer->isClosing())
            out.append(layer);
    }
    return out;
}

QList<PopupWindowWidget *> PopupOverlay::popups() const {
    QList<PopupWindowWidget *> out;
    for (OverlayLayer *layer : layers())
        if (auto *popup = qobject_cast<PopupWindowWidget *>(layer))
            out.append(popup);
    return out;
}

void PopupOverlay::updateMask() {
    QRegion region;
    for (QObject *o : children()) {
        auto *layer = qobject_cast<OverlayLayer *>(o);
        if (layer && !layer->isHidden())
            region += layer->inputRegion().translated(layer->pos());
    }
    if (region.isEmpty()) {
        clearMask();
        hide();
        return;
    }
    if (mask() != region)
        setMask(region); // input outside the layers reaches the window below
    if (isHidden())
        show();
    raise();
}

bool PopupOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded && !isHidden()) {
            // Pages added later stay below.
            QTimer::singleShot(0, this, [this] {
                if (!isHidden())
                    raise();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopupOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (QObject *o : children())
        if (auto *layer = qobject_cast<OverlayLayer *>(o))
            layer->setGeometry(rect());
    updateMask();
    Q_EMIT resized(size());
}

void PopupOverlay::childEvent(QChildEvent *event) {
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildRemoved && !_maskScheduled) {
        _maskScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _maskScheduled = false;
                updateMask();
            },
            Qt::QueuedConnection);
    }
}

// ---- operations ----

QCoro::Task<> showPopupWindow(QWidget *context, QWidget *content, bool takeFocus) {
    PopupOverlay *overlay = PopupOverlay::of(context);
    if (!overlay) {
        delete content;
        co_return;
    }
    PopupWindowWidget *popup = overlay->showPopup(content, false, takeFocus);
    PopupClosed closed = popup->whenClosed();
    co_await closed;
}

void hideDropMenu(QWidget *context) {
    // The popup's own layer closes, modal or not: never another page or popup.
    if (PopupWindowWidget *popup = PopupWindowWidget::enclosing(context))
        popup->close();
}

} // namespace zorv::ui
