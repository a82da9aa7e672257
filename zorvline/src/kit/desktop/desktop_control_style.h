#pragma once
// The value types of the desktop design kit: text styles, box shadows, and the
// state-dependent styles of the painted controls (buttons, icon buttons, menu
// rows, text fields). A state-dependent colour is a resolver over the states
// the control is in; the resolvers of the kit's styles apply ordered
// first-match rules and answer none ("unset") where the control's own default
// applies.
#include "kit/theme/desktop_theme_context.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

enum class ControlState : unsigned {
    hovered = 1,
    focused = 2,
    pressed = 4,
    disabled = 8,
};
Q_DECLARE_FLAGS(ControlStates, ControlState)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlStates)

// None: unset, the control's default for the state applies.
using StateColor = std::function<std::optional<QColor>(ControlStates)>;

// The colour with its alpha replaced by `alpha` (0..1), not multiplied.
QColor colorAtAlpha(const QColor &color, double alpha);

// A colour that is the same in every state.
StateColor stateColorAll(const QColor &color);
// Resolves a possibly empty resolver.
inline std::optional<QColor> resolveState(const StateColor &color, ControlStates states) {
    return color ? color(states) : std::nullopt;
}

// A text style over the application font: only what is set overrides the font.
struct DesktopTextStyle {
    std::optional<QColor> color;
    std::optional<double> size;          // logical pixels
    std::optional<int> weight;           // 100..900
    std::optional<double> height;        // line height as a multiple of the size; none: the font's own
    std::optional<double> letterSpacing; // logical pixels

    // The base font with this style's overrides.
    QFont font(const QFont &base) const;
    // The line height in pixels for the font made by font(base).
    double lineHeight(const QFont &base) const;
};

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;
    bool operator==(const BoxShadow &other) const = default;
};

// The style of a painted button: icon buttons, text buttons, filled buttons and menu rows.
struct DesktopButtonStyle {
    enum class Kind { icon, text, filled, menuItem };
    Kind kind = Kind::text;
    // Deletes or ends something: Enter never presses it for a dialog.
    bool destructive = false;

    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> fixedSize; // exactly this size
    QMarginsF padding;
    double radius = 8;
    bool compactDensity = false;
    bool shrinkTapTarget = false; // the tap target is the visible size
    double elevation = 0;
    std::optional<QColor> shadowColor;
    Qt::Alignment alignment = Qt::AlignCenter;

    StateColor backgroundColor;
    StateColor foregroundColor; // text, and icons unless iconColor answers
    StateColor iconColor;
    StateColor overlayColor;    // painted over the background
    StateColor borderColor;     // outlined buttons only
    double borderWidth = 0;
    std::optional<double> iconSize;
    DesktopTextStyle textStyle;

    // The colours for a set of states, with the control's defaults in the theme where a
    // resolver answers none.
    QColor resolvedBackground(ControlStates states, const DesktopTheme &theme) const;
    QColor resolvedForeground(ControlStates states, const DesktopTheme &theme) const;
    QColor resolvedIcon(ControlStates states, const DesktopTheme &theme) const;
    QColor resolvedOverlay(ControlStates states, const DesktopTheme &theme) const;
    QColor resolvedBorder(ControlStates states, const DesktopTheme &theme) const;
};

// The decoration of a text field.
struct DesktopInputDecoration {
    bool dense = false;
    bool collapsed = false; // no borders, no padding of its own
    QMarginsF contentPadding;
    bool filled = false;
    QColor fillColor = Qt::transparent;
    double radius = 4;
    double borderWidth = 1;
    QColor border = QColor(0x61000000);        // the plain border
    QColor enabledBorder = QColor(0x61000000); // while enabled and not focused
    QColor focusedBorder = QColor(0xFF2196F3);
    QString hintText;
    QString labelText;
    QString prefixIcon; // Lucide names
    QString suffixIcon;
    std::optional<QColor> hintColor;
};

} // namespace zorv
