#pragma once
// The cascading menu anchor: a trigger with a menu layer that opens beside it
// in the window's popup layer. Anchors inside an open menu are its submenus;
// the outermost anchor of a chain is its root. The menu closes on a tap
// outside the chain (never on its own trigger), on Escape inside it, when the
// list around the root's trigger scrolls and when the window changes size. In
// the menu, Home and Page Up go to the first entry, End and Page Down to the
// last; a key no entry takes goes nowhere. A menu the pointer opened takes the
// keyboard with holdKeyboard.
//
// The menu's style is built by a callback told whether the menu ended up
// below or above its trigger: the layer is laid out once invisibly, its side
// is reported (onMenuLayout) and only the next turn shows it, in that style.
// The anchor is always driven through a CustomMenuController owned by the caller.
#include "zorv_ui/bubble_shape_border.h"
#include "zorv_ui/menu_layout.h"
#include "zorv_ui/pointer_down_watcher.h"
#include "zorv_ui/popup_overlay.h"

#include <QColor>
#include <QMarginsF>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QScrollArea;
class QVBoxLayout;

namespace zorv::ui {

class CustomMenuAnchor;
class SubmenuView;

class CustomMenuController : public QObject {
    Q_OBJECT
public:
    explicit CustomMenuController(QObject *parent = nullptr);

    // Without an attached anchor (before it starts or after it ends) these do
    // nothing and isOpen is false.
    void open();
    void close();
    bool isOpen() const;
    CustomMenuAnchor *anchor() const { return _anchor; }

Q_SIGNALS:
    void openChanged(bool open);

private:
    friend class CustomMenuAnchor;
    void attach(CustomMenuAnchor *anchor);
    void detach(CustomMenuAnchor *anchor); // only when it is that very anchor
    QPointer<CustomMenuAnchor> _anchor;
};

// The dismiss action of a menu: enabled while the controller's menu is open;
// invoking it closes the root anchor of the controller's chain.
class CustomDismissMenuAction {
public:
    explicit CustomDismissMenuAction(CustomMenuController *controller) : _controller(controller) {}
    bool isEnabled() const;
    void invoke() const;

private:
    QPointer<CustomMenuController> _controller;
};

// The density of a menu's controls; each step is 4 pixels.
struct VisualDensity {
    double horizontal = 0;
    double vertical = 0;
    static VisualDensity standard() { return {0, 0}; }
    static VisualDensity compact() { return {-2, -2}; }
    // Compact on desktop platforms, standard on phones.
    static VisualDensity platformDefault();
    QPointF baseSizeAdjustment() const { return {horizontal * 4, vertical * 4}; }
    bool operator==(const VisualDensity &other) const = default;
};

// A menu panel's outline: a speech bubble when given, else a rounded rectangle.
struct MenuShape {
    std::optional<editor::BubbleShapeBorder> bubble;
    double cornerRadius = 4;
    QPainterPath path(const QRectF &rect) const;
};

// Every value optional: the built style's value, else the default of the menu kind.
struct MenuStyle {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> shadowColor;
    std::optional<double> elevation;
    std::optional<QMarginsF> padding;
    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> fixedSize;
    std::optional<QSizeF> maximumSize;
    std::optional<MenuShape> shape;
    std::optional<editor::BorderSide> side;
    std::optional<Qt::CursorShape> mouseCursor;
    std::optional<VisualDensity> visualDensity;
    std::optional<editor::DirectionalAlignment> alignment;

    // This style's values, else the other's.
    MenuStyle orElse(const MenuStyle &other) const;
    // The defaults of a root anchor (opens below, start edges aligned) or of a nested one (beside its entry).
    static MenuStyle defaults(bool root, const QPalette &palette);
};

// A speech-bubble menu panel whose 12-high arrow points at the trigger (up when the menu
// opened below it), tip 24 from the left edge or as given; 20 of inner space on the arrow's side.
MenuStyle bubbleMenuStyle(bool opensBelow, std::optional<double> arrowFromLeft, std::optional<double> arrowFromRight = {});

class CustomMenuAnchor : public QWidget {
    Q_OBJECT
public:
    using StyleBuilder = std::function<MenuStyle(QWidget *context, bool opensBelow)>;
    using ItemBuilder = std::function<QWidget *(QWidget *context)>;
    using TriggerBuilder = std::function<QWidget *(QWidget *context, CustomMenuController *controller)>;

    struct Settings {
        CustomMenuController *controller = nullptr; // required
        StyleBuilder styleBuilder;
        // Added to the menu's anchor point; mirrored in right-to-left text for a directional alignment.
        QPointF menuOffset;
        QList<ItemBuilder> items; // the menu's entries, top to bottom, made each time the menu is built
        TriggerBuilder builder;
    };

    explicit CustomMenuAnchor(Settings settings, QWidget *parent = nullptr);
    ~CustomMenuAnchor() override;

    const Settings &settings() const { return _settings; }
    // The configuration got another controller: detach from the old one, attach to the new one.
    void setController(CustomMenuController *controller);

    bool isOpen() const { return _open; }
    void open();
    void close() { close(false); }
    // The open chain takes the keyboard (a menu the pointer opened would leave it on the page):
    // it goes to the root's trigger, from which Down and Up go into the menu and Escape closes
    // it, and comes back to where it was when the chain closes, unless it moved on meanwhile.
    void holdKeyboard();

    CustomMenuAnchor *parentAnchor() const { return _parent; }
    QList<CustomMenuAnchor *> childAnchors() const;
    // The outermost anchor of the chain (this one when it has no parent).
    CustomMenuAnchor *rootAnchor();
    QWidget *trigger() const { return _trigger; }
    SubmenuView *menuLayer() const { return _layer; }
    // Whether a widget belongs to the chain's tap region: a trigger or an open menu of the chain.
    bool isInChain(const QWidget *widget, const QPointF &globalPos);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SubmenuView;
    friend class CustomMenuController;
    void close(bool disposing);
    void closeChildren(bool disposing);
    void childOpenChanged();
    void resolveParent();
    void watchSurroundings(bool watch);
    bool handleKey(QWidget *receiver, QKeyEvent *key);
    void giveKeyboardBack();

    Settings _settings;
    QPointer<CustomMenuController> _controller;
    QWidget *_trigger = nullptr;
    QPointer<CustomMenuAnchor> _parent;
    QList<QPointer<CustomMenuAnchor>> _children;
    QPointer<SubmenuView> _layer;
    QPointer<QAbstractScrollArea> _watchedScroll;
    QList<QMetaObject::Connection> _surroundings;
    std::optional<QSize> _lastWindowSize;
    std::unique_ptr<PointerDownWatcher::Subscription> _outsideTaps;
    QPointer<QWidget> _keyboardBefore;
    bool _keyboardHeld = false;
    bool _open = false;
};

// The menu layer of an open anchor: its panel placed beside the trigger.
class SubmenuView : public OverlayLayer {
    Q_OBJECT
public:
    SubmenuView(CustomMenuAnchor *anchor, QWidget *parent = nullptr);

    CustomMenuAnchor *anchor() const { return _anchor; }
    bool opensBelow() const { return _opensBelow; }
    double opacity() const { return _opacity; }
    // The style in use, every value resolved.
    const MenuStyle &style() const { return _style; }
    QWidget *panel() const;
    // The panel's body (without its shadow margin), in the layer's coordinates.
    QRectF menuRect() const { return _menuRect; }
    QRectF anchorRect() const;
    // Focusable entries in reading order.
    QList<QWidget *> focusableEntries() const;
    // Gives the keyboard to the first entry, once the layer shows when it does not yet.
    void focusFirstEntry();
    // Times the style builder ran, with the side it was told.
    const QList<bool> &styleRequests() const { return _styleRequests; }

    void onMenuLayout(const QRectF &anchorRect, const QRectF &menuRect);

    QRegion inputRegion() const override;
    void relayout() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class CustomMenuAnchor;
    void build();
    void close();

    QPointer<CustomMenuAnchor> _anchor;
    bool _opensBelow = true;
    double _opacity = 0;
    bool _rebuildScheduled = false;
    bool _focusFirstWhenShown = false;
    MenuStyle _style;
    QList<bool> _styleRequests;
    QPointer<QWidget> _panel;
    QRectF _menuRect;
};

} // namespace zorv::ui
