#pragma once
// The floating format toolbar over a selection: whether it shows, where (centred above the
// selection, below when there is less room above), which buttons it offers and what each
// one does. It keeps no state: every rebuild of the editor's floating layer derives the card
// from the controller's selection again.
#include "zorv_editor/editor/cursor/cursor_position.h"
#include "zorv_editor/editor/utils/popup_utils.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace zorv::editor {

class ZorvEditController;
class YsEditController;

// What the selection holds, as the button list needs it.
struct FloatToolSelection {
    bool sameBlock = false;
    bool canLink = false;
    bool hasText = false;
    bool allBold = true;
    bool allItalic = true;
    bool allUnderline = true;
    bool allLineThrough = true;
    bool canAlign = false;
};

enum class FloatToolButtonKind {
    leftAlignment,
    centerAlignment,
    rightAlignment,
    fontColor,
    bgColor,
    bold,
    italic,
    underline,
    lineThrough,
    link,
    clearStyle,
    more,
    // The phone card's text buttons.
    cut,
    copy,
    selectAll,
    paste,
};

struct FloatToolButton {
    FloatToolButtonKind kind;
    // Icon resource name (desktop) or the button's text (phone).
    QString icon;
    QString text;
    // A toggle's initial value (bold, italic, underline, strikethrough).
    bool value = false;
    bool toggle = false;

    bool operator==(const FloatToolButton &other) const = default;
};

// One entry of the "more" menu.
struct FloatToolMenuEntry {
    QString text;
    QString icon;
    FloatToolButtonKind action;
};

class EditFloatToolController {
public:
    static inline const QString kToolbarKey = QStringLiteral("float-tool");
    // The card's stacking order: above the blocks' views (0), below the phone handles (10).
    static constexpr int kLayer = 1;
    static constexpr double kButtonSize = 30;
    // How much lower the selection reaches below the lower caret on a phone.
    static constexpr double kMobileCaretExtra = 24;

    // The positioned card, or nothing when the toolbar must not show.
    static std::optional<PopupPositionWidget> buildDesktopFloatToolWidget(ZorvEditController &controller);
    // Why the card does not show (for the tests and the log), or nothing when it shows.
    static std::optional<QString> hiddenReason(ZorvEditController &controller);

    // The selection's bounding rectangle in document coordinates; zero without usable ends.
    static QRectF getSelectRect(ZorvEditController &controller);
    // A caret rectangle in document coordinates; the current caret when no position is given.
    static std::optional<QRectF> getCursorRect(const ZorvEditController &controller,
                                               const std::optional<CursorPosition> &position = std::nullopt);

    static FloatToolSelection selectionState(const ZorvEditController &controller);
    static std::vector<FloatToolButton> buildDesktopFloatToolButton(const ZorvEditController &controller);
    static std::vector<FloatToolButton> buildMobileFloatToolButton();
    // Whichever list the platform uses.
    static std::vector<FloatToolButton> buildFloatToolButton(const ZorvEditController &controller);
    static std::vector<FloatToolMenuEntry> contextMenuEntries();

    // A tap on a button (not the palettes, which pass an index to the colour operations, nor
    // "more", which opens its menu): `value` is a toggle's new value.
    static void onButtonTap(YsEditController &controller, FloatToolButtonKind kind, bool value = false);
};

} // namespace zorv::editor
