/*
 * Shows a menu when the pointer rests on a trigger or the trigger is clicked, and closes it some
 * time after the pointer leaves. The constructor turns the settings into a CustomMenuAnchor whose
 * callbacks build the trigger and the entries. Hovering over the trigger and over button entries
 * feeds the same onHover(), which starts and stops delayed calls on the shared controller; clicks
 * and entry presses reach the controller directly.
 */
#include "zorv_ui/hover_drop_down_menu.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zorv::ui {
namespace {

// The pointer region around the trigger: it reports entering and leaving, and a click opens the menu.
class HoverMenuTrigger : public QWidget {
public:
    std::function<void(bool)> onHover;
    std::function<void()> onClick;

    explicit HoverMenuTrigger(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("HoverMenuTrigger"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }

protected:
    void enterEvent(QEnterEvent *event) override {
        QWidget::enterEvent(event);
        if (onHover)
            onHover(true);
    }
    void leaveEvent(QEvent *event) override {
        QWidget::leaveEvent(event);
        if (onHover)
            onHover(false);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Accepting the left press makes this widget receive the matching release; other buttons
        // pass on to the parent.
        _pressed = event->button() == Qt::LeftButton;
        event->setAccepted(_pressed);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release outside the trigger cancels the click.
        const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        _pressed = false;
        if (click && onClick)
            onClick();
    }

private:
    bool _pressed = false;
};

// A wrapper that sets its own text direction for its children. The entries need it because the
// anchor's direction is chosen from the alignment setting and may differ from that of the hover
// menu.
QWidget *ambientBox(QWidget *context, Qt::LayoutDirection direction) {
    auto *box = new QWidget(context);
    box->setLayoutDirection(direction);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

} // namespace

HoverDropDownMenu::HoverDropDownMenu(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _controller(new CustomMenuController(this)) {
    setObjectName(QStringLiteral("HoverDropDownMenu"));
    // The callbacks below are stored in other objects and can outlive this widget, so they test a
    // guarded pointer instead of capturing this.
    QPointer<HoverDropDownMenu> self(this);

    CustomMenuAnchor::Settings anchor;
    anchor.controller = _controller;
    // Copied out so that the style callback needs nothing from this widget.
    const auto fromLeft = _settings.arrowFromLeft;
    const auto fromRight = _settings.arrowFromRight;
    anchor.styleBuilder = [fromLeft, fromRight](QWidget *, bool opensBelow) {
        return menuStyle(opensBelow, fromLeft, fromRight);
    };
    anchor.menuOffset = _settings.menuOffset;
    for (const Entry &entry : _settings.items) {
        // Each entry is made when the menu is built, in the text direction around the hover menu.
        anchor.items.append([self, entry](QWidget *context) -> QWidget * {
            if (!self)
                return nullptr;
            QWidget *box = ambientBox(context, self->layoutDirection());
            if (QWidget *made = self->makeEntry(entry, box))
                box->layout()->addWidget(made);
            return box;
        });
    }
    anchor.builder = [self](QWidget *context, CustomMenuController *controller) -> QWidget * {
        auto *trigger = new HoverMenuTrigger(context);
        trigger->onHover = [self](bool hovering) {
            if (self)
                self->onHover(hovering);
        };
        trigger->onClick = [self] {
            if (!self)
                return;
            self->_controller->open(); // at once, without the delay
            // Opened by a click, the menu takes the keyboard until it closes.
            if (self->_anchor)
                self->_anchor->holdKeyboard();
        };
        if (self && self->_settings.triggerBuilder)
            if (QWidget *content = self->_settings.triggerBuilder(trigger, controller))
                trigger->layout()->addWidget(content);
        return trigger;
    };
    _anchor = new CustomMenuAnchor(std::move(anchor), this);
    // The anchor's own text direction: right-to-left puts the menu's right edge on the
    // trigger's and mirrors the horizontal offset.
    _anchor->setLayoutDirection(_settings.alignment == MenuAlignment::left ? Qt::LeftToRight : Qt::RightToLeft);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(_anchor);
}

// Stops pending timers so that none acts on the controller during teardown. Searching the children
// also finds open timers that _openTimer has since stopped pointing to.
HoverDropDownMenu::~HoverDropDownMenu() {
    for (QTimer *timer : findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
}

QTimer *HoverDropDownMenu::startTimer(int delay, std::function<void()> action) {
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // the delays are part of the behaviour
    connect(timer, &QTimer::timeout, this, [timer, action = std::move(action)] {
        // Deletion waits for the event loop, so the timer and the action held by its connection
        // still exist while the action runs.
        timer->deleteLater();
        action();
    });
    timer->start(delay);
    return timer;
}

// The close delay lets the pointer cross from the trigger to the menu: with a delay of 100 ms,
// reaching a button entry after 60 ms stops the close timer and the menu stays. Leaving the
// trigger before the open delay is over stops the latest open timer in the same way.
void HoverDropDownMenu::onHover(bool hovering) {
    if (!_settings.openOnHover)
        return;
    CustomMenuController *controller = _controller;
    if (hovering) {
        if (_closeTimer) {
            _closeTimer->stop();
            _closeTimer->deleteLater();
        }
        _closeTimer = nullptr;
        // An earlier open timer still pending stays: opening an open menu does nothing.
        _openTimer = startTimer(_settings.openDelay, [controller] { controller->open(); });
    } else {
        if (_openTimer) {
            _openTimer->stop();
            _openTimer->deleteLater();
        }
        _openTimer = nullptr;
        _closeTimer = startTimer(_settings.closeDelay, [controller] { controller->close(); });
    }
}

// A custom builder's widget is returned as it is, with no hover or press handling added here, and
// an empty builder gives null. Button settings are copied field by field, so a field that should
// reach the button must be passed on here.
QWidget *HoverDropDownMenu::makeEntry(const Entry &entry, QWidget *context) {
    if (const auto *builder = std::get_if<std::function<QWidget *(QWidget *)>>(&entry))
        return *builder ? (*builder)(context) : nullptr;
    const auto &given = std::get<MenuItemButton::Settings>(entry);
    QPointer<HoverDropDownMenu> self(this);
    MenuItemButton::Settings remade;
    remade.leadingIcon = given.leadingIcon;
    remade.trailingIcon = given.trailingIcon;
    remade.label = given.label;
    // Always enabled: the press closes the menu, then runs the entry's own action when it has one.
    remade.onPressed = [self, action = given.onPressed] {
        if (!self)
            return;
        // An open timer still running would bring the menu back right after the press had closed
        // it.
        if (self->_openTimer) {
            self->_openTimer->stop();
            self->_openTimer->deleteLater();
        }
        self->_openTimer = nullptr;
        self->_controller->close();
        if (action)
            action();
    };
    // The menu's own timers come first, then the entry's handler, which still runs if the hover
    // menu is gone.
    remade.onHover = [self, hover = given.onHover](bool hovering) {
        if (self)
            self->onHover(hovering);
        if (hover)
            hover(hovering);
    };
    return new MenuItemButton(std::move(remade), context);
}

// Called from the style callback without an object, so it may depend on nothing but its arguments.
MenuStyle HoverDropDownMenu::menuStyle(bool opensBelow, std::optional<double> arrowFromLeft,
                                       std::optional<double> arrowFromRight) {
    return bubbleMenuStyle(opensBelow, arrowFromLeft, arrowFromRight);
}

} // namespace zorv::ui
