#pragma once
// The popup layer of a top-level window and the popups shown in it.
//
// Every top-level window has at most one PopupOverlay: a transparent child
// that covers the window (or the view that hosts it), stays above the other
// children and takes pointer input only where one of its layers does. Its
// coordinates are the "window coordinates" of popups. It hosts:
//   - non-modal popups (PopupWindowWidget, modal false): closed by a
//     pointer-down anywhere outside their content, which still reaches its target;
//   - modal popups (modal true): a barrier covers the window, takes the
//     outside clicks and closes the popup on a tap (and on Escape); the
//     keyboard stays inside: Tab and Backtab cycle through the popup's
//     widgets, focus never moves to the page behind and no key or window
//     shortcut reaches it;
//   - menu layers of menu anchors (see custom_menu_anchor.h).
// Layers are stacked in the order they were added, the newest on top.
//
// Keys, modal or not: a popup that holds the keyboard itself gives each key to its content
// once; a key its widgets leave stops at the popup (never sent down again, never passed to
// the page behind); Tab stays among the popup's widgets once the keyboard is inside; Escape
// closes it (a modal one whose barrier is not dismissible leaves Escape to its content).
//
//   auto *popup = PopupOverlay::of(context)->showPopup(content, true);
//   auto closed = popup->whenClosed();          // keep the awaiter in a named local
//   QVariant result = co_await closed;          // completes once, however the popup closed
#include "zorv_ui/pointer_down_watcher.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <vector>

namespace zorv::ui {

class PopupOverlay;
class PopupStack;

// Anything shown in a popup layer. It fills the layer; it paints and takes
// pointer input only inside its input region.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *parent = nullptr);

    PopupOverlay *overlay() const;
    // In the layer's own coordinates, which are the overlay's.
    virtual QRegion inputRegion() const = 0;
    // Takes the current input region; call it after the content moved or changed size.
    void updateInputRegion();
    // Places the content for the layer's current size.
    virtual void relayout() {}
    // Closed or closing: hidden and about to be deleted.
    bool isClosing() const { return _closing; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Hides the layer for good and deletes it later.
    void retire();

private:
    QRegion _appliedRegion;
    bool _closing = false;
};

// The completion of a popup: set once, then every waiter resumes from the event loop.
class PopupCompletion {
public:
    bool isDone() const { return _done; }
    const QVariant &value() const { return _value; }
    // Only the first call counts.
    void complete(QVariant value);
    void addWaiter(std::coroutine_handle<> handle) { _waiters.push_back(handle); }

private:
    bool _done = false;
    QVariant _value;
    std::vector<std::coroutine_handle<>> _waiters;
};

// Awaits a popup's close and answers the value it was closed with. It holds the
// completion, not the popup, so it stays valid after the popup is gone.
class PopupClosed {
public:
    explicit PopupClosed(std::shared_ptr<PopupCompletion> completion) : _completion(std::move(completion)) {}
    bool await_ready() const noexcept { return _completion->isDone(); }
    void await_suspend(std::coroutine_handle<> handle) { _completion->addWaiter(handle); }
    QVariant await_resume() const { return _completion->value(); }
    bool isDone() const { return _completion->isDone(); }

private:
    std::shared_ptr<PopupCompletion> _completion;
};

// The root of every popup: its content fills it. The content is a PopupStack
// (or holds one as a direct child) whose children are the visible cards; any
// other content counts as one card over the whole layer.
class PopupWindowWidget : public OverlayLayer {
    Q_OBJECT
public:
    PopupWindowWidget(QWidget *content, bool modal, QWidget *parent = nullptr);
    ~PopupWindowWidget() override;

    QWidget *child() const { return _content; }
    bool isModal() const { return _modal; }
    // Shown and not yet closed.
    bool isOpen() const { return _attached && !_closed; }
    bool isClosed() const { return _closed; }

    // Hides the popup at once and deletes it later; the result completes once,
    // with this value. Later calls do nothing.
    void close(const QVariant &result = {});
    PopupClosed whenClosed() const { return PopupClosed(_completion); }

    // The barrier of a modal popup: transparent and dismissible unless set otherwise.
    void setBarrierColor(const QColor &color);
    void setBarrierDismissible(bool dismissible) { _barrierDismissible = dismissible; }
    bool isBarrierDismissible() const { return _barrierDismissible; }

    // The popup that encloses a view, or null.
    static PopupWindowWidget *enclosing(const QWidget *context);
    // Where the content's cards are, in this layer's coordinates.
    QRegion contentRegion() const;
    // Whether a point on the screen lies on the content's cards.
    bool hitsContent(const QPointF &globalPos) const;

    QRegion inputRegion() const override;
    void relayout() override;
    // Whether keyboard focus on this widget belongs to this popup: inside it or in a layer above it.
    bool holdsFocusOf(const QWidget *widget) const;

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    friend class PopupOverlay;
    void attached(bool takeFocus);
    PopupStack *stack() const;
    // The topmost open modal popup of the overlay is this one.
    bool isTopModal() const;
    // The widgets inside that Tab reaches, in focus-chain order.
    QList<QWidget *> tabChain() const;
    // The same in reading order: line by line from the top, each line from its start.
    QList<QWidget *> readingOrderChain() const;
    void focusFirstInside();
    void keepFocus(QWidget *now);
    // A shortcut of the popup's own widgets answers this key.
    bool ownsShortcut(const QKeyEvent *event) const;
    // Gives a key the popup holds itself to its content; whether the content took it. A key the
    // content leaves comes back up to the popup, which then drops it.
    bool forwardToContent(QKeyEvent *event);

    QPointer<QWidget> _content;
    bool _modal;
    bool _attached = false;
    bool _closed = false;
    bool _barrierPressed = false;
    bool _barrierDismissible = true;
    bool _forwardingKey = false;
    bool _forwardedKeyCameBack = false;
    QColor _barrierColor = Qt::transparent;
    QPointer<QWidget> _previousFocus;
    QPointer<QWidget> _lastFocusInside;
    std::shared_ptr<PopupCompletion> _completion = std::make_shared<PopupCompletion>();
    std::unique_ptr<PointerDownWatcher::Subscription> _pointerWatch;
    QMetaObject::Connection _focusWatch;
};

class PopupOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers the host and follows its size.
    explicit PopupOverlay(QWidget *host);
    ~PopupOverlay() override;

    // The layer of the context's window: the nearest one above the context, else
    // a new one made on the context's top-level window. Null for a null context.
    static PopupOverlay *of(QWidget *context);
    // Like of(), but never makes one.
    static PopupOverlay *find(const QWidget *context);

    // Takes the layer and puts it on top.
    void addLayer(OverlayLayer *layer);
    // Shows the content in a new popup on top and answers it. A non-modal popup that does not
    // take the focus leaves the keyboard where it was (the editor keeps typing under its menu).
    PopupWindowWidget *showPopup(QWidget *content, bool modal, bool takeFocus = true);

    QList<OverlayLayer *> layers() const;   // bottom first, closing ones excluded
    QList<PopupWindowWidget *> popups() const;

    // Re-reads the input regions of the layers.
    void updateMask();

Q_SIGNALS:
    // The overlay (and so the window) changed size.
    void resized(QSize size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    bool _maskScheduled = false;
};

// Shows the content non-modally in the context window's popup layer; completes when it has closed.
QCoro::Task<> showPopupWindow(QWidget *context, QWidget *content, bool takeFocus = true);
// Closes the popup that contains the context; does nothing when it is in none.
void hideDropMenu(QWidget *context);

} // namespace zorv::ui
