#pragma once
// A menu button: a trigger that opens a bubble-shaped menu (its arrow
// pointing at the trigger) on a click, or, when so configured, after the
// pointer has rested on it. The menu stays open while the pointer moves from
// the trigger to its entries and closes shortly after it has left both.
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/menu_item_button.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

namespace zorv::ui {

// left: the menu's left edge lines up with the trigger's; right: the right edges line up.
enum class MenuAlignment { left, right };

class HoverDropDownMenu : public QWidget {
    Q_OBJECT
public:
    // A menu item button is made again (its press closes the menu first, and it reports
    // hovering); any other entry is shown as it is.
    using Entry = std::variant<MenuItemButton::Settings, std::function<QWidget *(QWidget *context)>>;

    struct Settings {
        std::function<QWidget *(QWidget *context, CustomMenuController *controller)> triggerBuilder;
        bool openOnHover = true;
        std::optional<double> arrowFromLeft;  // the arrow tip's distance from the menu's left edge
        std::optional<double> arrowFromRight; // used when arrowFromLeft is absent; with neither, the middle
        QList<Entry> items;
        QPointF menuOffset;
        MenuAlignment alignment = MenuAlignment::left;
        int openDelay = 500;  // milliseconds
        int closeDelay = 200; // milliseconds
    };

    explicit HoverDropDownMenu(Settings settings, QWidget *parent = nullptr);
    // Pending timers are cancelled: they never act on a menu that is gone.
    ~HoverDropDownMenu() override;

    CustomMenuController *controller() const { return _controller; }
    CustomMenuAnchor *anchor() const { return _anchor; }
    bool hasPendingOpen() const { return _openTimer && _openTimer->isActive(); }
    bool hasPendingClose() const { return _closeTimer && _closeTimer->isActive(); }

    // Called by the trigger and every remade entry.
    void onHover(bool hovering);

    // The menu's style for the side it opened on.
    static MenuStyle menuStyle(bool opensBelow, std::optional<double> arrowFromLeft,
                               std::optional<double> arrowFromRight);

private:
    QTimer *startTimer(int delay, std::function<void()> action);
    QWidget *makeEntry(const Entry &entry, QWidget *context);

    Settings _settings;
    CustomMenuController *_controller;
    CustomMenuAnchor *_anchor = nullptr;
    QPointer<QTimer> _openTimer;
    QPointer<QTimer> _closeTimer;
};

} // namespace zorv::ui
