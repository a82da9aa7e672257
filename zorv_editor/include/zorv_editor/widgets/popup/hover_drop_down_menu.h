#pragma once
// The block editor's anchored menu (the image bar's "more"): a tap on the anchor opens a
// speech-bubble menu whose arrow points at the anchor, 14 left of the anchor's left edge; it
// opens above when it does not fit below. Hovering changes only the entries' shading. An
// entry's action runs and then the menu closes; an entry without an action is disabled.
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/menu_item_button.h"

#include <QWidget>

#include <functional>

namespace zorv::editor {

class HoverDropDownMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr double kArrowFromLeft = 24;
    static inline const QPointF kMenuOffset{-14, 0};

    struct Settings {
        // The anchor; it may open the menu itself through the controller.
        std::function<QWidget *(QWidget *context, ui::CustomMenuController *controller)> builder;
        QList<ui::MenuItemButton::Settings> items;
    };

    explicit HoverDropDownMenu(Settings settings, QWidget *parent = nullptr);

    ui::CustomMenuController *controller() const { return _controller; }
    ui::CustomMenuAnchor *anchor() const { return _anchor; }

    // The menu's style for the side it opened on.
    static ui::MenuStyle menuStyle(bool opensBelow);

private:
    Settings _settings;
    ui::CustomMenuController *_controller;
    ui::CustomMenuAnchor *_anchor = nullptr;
};

} // namespace zorv::editor
