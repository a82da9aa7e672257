#pragma once
// The format toolbar's card over a selection: one row of 30 x 30 buttons (or the phone's text
// buttons), synced from the controller on every layout pass of the editor. The colour buttons
// open the palette below (or above) them, "more" opens the copy / cut / paste / select-all menu.
#include "zorv_editor/editor/edit_float_tool_controller.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace zorv::ui {
class ToggleItem;
}

namespace zorv::editor {

class YsEditController;

class EditFloatToolCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPaletteWidth = 270;
    static constexpr double kPaletteHeight = 211;

    EditFloatToolCard(YsEditController *controller, bool dark, QWidget *parent = nullptr);

    // Rebuilds the buttons when the list changed; a toggle takes its new initial value.
    void sync(bool dark);
    const std::vector<FloatToolButton> &buttons() const { return _buttons; }
    ui::ToggleItem *button(FloatToolButtonKind kind) const;
    // Whether a palette of this card is open (text colour or background).
    bool isPaletteOpen(FloatToolButtonKind kind) const;

    QSize sizeHint() const override;
    // The row of buttons; it scrolls sideways when the card is narrower than the buttons.
    QScrollArea *strip() const;

    // Opens the palette of a colour button (text colour or background) against the button.
    void togglePalette(FloatToolButtonKind kind);
    // The shown palette's card of a colour button (null while closed).
    QWidget *paletteFor(FloatToolButtonKind kind) const;
    void showMoreMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void tap(const FloatToolButton &button, ui::ToggleItem *row);
    QWidget *makePalettePopup(FloatToolButtonKind kind, ui::ToggleItem *row);

    YsEditController *_controller;
    bool _dark = false;
    std::vector<FloatToolButton> _buttons;
    std::vector<QPointer<ui::ToggleItem>> _rows;
    std::vector<QPointer<QWidget>> _cells; // the rows, a colour row inside its palette's popup
    QScrollArea *_scroll;
    QWidget *_strip;
    QHBoxLayout *_layout;
    QPointer<QWidget> _fontPalette; // the colour buttons' vertical popups
    QPointer<QWidget> _bgPalette;
};

} // namespace zorv::editor
