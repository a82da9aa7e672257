/*
 * Puts the caller's content into an anchor that opens a bubble menu on a click. The constructor
 * turns the given items into functions that the anchor calls to build its entries, and one
 * controller, owned by this widget, both opens the menu and closes it after an entry's action.
 * Those functions run later, so they hold guarded pointers to this widget and check them before
 * use.
 */
#include "zorv_editor/widgets/popup/hover_drop_down_menu.h"

#include "zorv_ui/app_color.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv::editor {
namespace {

// The anchor made tappable: a tap opens the menu (an open one stays as it is).
class TapToOpen : public QWidget {
public:
    explicit TapToOpen(ui::CustomMenuController *controller, QWidget *parent) : QWidget(parent), _controller(controller) {
        setObjectName(QStringLiteral("HoverMenuAnchor"));
        setCursor(Qt::PointingHandCursor);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // A press of another button is left unaccepted, so Qt passes it on to the parent.
        _pressed = event->button() == Qt::LeftButton;
        event->setAccepted(_pressed);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Qt sends the release to the widget that got the press, even when the pointer has left
        // it, so the position is checked: dragging off the anchor cancels the tap.
        const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        _pressed = false;
        if (tap && _controller && !_controller->isOpen()) {
            _controller->open();
            // Opened by the pointer, the menu takes the keyboard until it closes.
            if (ui::CustomMenuAnchor *anchor = _controller->anchor())
                anchor->holdKeyboard();
        }
    }

private:
    QPointer<ui::CustomMenuController> _controller;
    bool _pressed = false;
};

} // namespace

HoverDropDownMenu::HoverDropDownMenu(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _controller(new ui::CustomMenuController(this)) {
    setObjectName(QStringLiteral("EditHoverDropDownMenu"));
    QPointer<HoverDropDownMenu> self(this);
    ui::CustomMenuAnchor::Settings anchor;
    anchor.controller = _controller;
    anchor.styleBuilder = [](QWidget *, bool opensBelow) { return menuStyle(opensBelow); };
    anchor.menuOffset = kMenuOffset;
    for (const ui::MenuItemButton::Settings &given : _settings.items) {
        // The item's settings are captured by copy, so the function doesn't depend on the loop or
        // on _settings and can build the entry more than once.
        anchor.items.append([self, given](QWidget *context) -> QWidget * {
            ui::MenuItemButton::Settings made;
            made.leadingIcon = given.leadingIcon;
            made.trailingIcon = given.trailingIcon;
            made.label = given.label;
            // Without an action the entry stays disabled; with one it runs, then the menu closes.
            if (given.onPressed) {
                // The action may delete this widget, so the pointer is tested after the action has
                // run and before the controller is used.
                made.onPressed = [self, action = given.onPressed] {
                    action();
                    if (self)
                        self->_controller->close();
                };
            }
            made.onHover = given.onHover;
            auto *item = new ui::MenuItemButton(std::move(made), context);
            // The entry is built in the menu's context, not under this widget, so the layout
            // direction is handed over explicitly.
            if (self)
                item->setLayoutDirection(self->layoutDirection());
            return item;
        });
    }
    anchor.builder = [self](QWidget *context, ui::CustomMenuController *controller) -> QWidget * {
        // The tap widget is returned even without a builder or content, so there is always
        // something to click. Content that accepts mouse presses itself keeps them from this
        // parent, and such a click won't open the menu.
        auto *tap = new TapToOpen(controller, context);
        if (self && self->_settings.builder)
            if (QWidget *content = self->_settings.builder(tap, controller))
                tap->layout()->addWidget(content);
        return tap;
    };
    _anchor = new ui::CustomMenuAnchor(std::move(anchor), this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_anchor);
}

// Needs no instance, which lets the style builder above call it without holding a pointer to the
// widget.
ui::MenuStyle HoverDropDownMenu::menuStyle(bool opensBelow) {
    ui::MenuStyle style = ui::bubbleMenuStyle(opensBelow, kArrowFromLeft);
    // The card follows the editor's brightness, as its entries' text does.
    style.backgroundColor = ui::appColor().theme().dark ? QColor(0xFF2B2B2B) : QColor(Qt::white);
    return style;
}

} // namespace zorv::editor
