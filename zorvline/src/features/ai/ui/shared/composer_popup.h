#pragma once
// A card of the composer's popups (menus, trays) shown in the window's popup layer next to the
// view that opened it; a press outside the card closes it. The card takes the keyboard as it
// opens (on its widget marked "zorvInitialFocus", else its first Tab stop); Escape closes it, and
// the keyboard goes back to the composer's text (else to where it was).
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

struct ComposerPopupPlacement {
    // The card's left edge and bottom edge in the layer (bottom: the distance from the layer's
    // top to the card's bottom), worked out for the layer's size; the card is kept inside it.
    std::function<QPointF(QSizeF layer, QSizeF card)> bottomLeft;
    // The card's size for the layer's size; none: its size hint.
    std::function<QSizeF(QSizeF layer)> size;
    // A card with nothing to choose (a progress ring) leaves the keyboard where it is.
    bool takesKeyboard = true;
};

// Shows the card; null when the context has no window.
ui::PopupWindowWidget *showComposerPopup(QWidget *context, QWidget *card, ComposerPopupPlacement placement);
// Above the anchor (its bottom 4 px above the anchor's top), left-aligned with it; below it when
// there is no room above.
ComposerPopupPlacement composerPopupAbove(QWidget *anchor, QWidget *layerContext);

} // namespace zorv
