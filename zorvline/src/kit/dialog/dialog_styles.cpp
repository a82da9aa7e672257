/*
 * Turns a theme into plain style values for dialog buttons and text fields; nothing is kept
 * between calls. The colour lambdas capture QColor copies, not the theme, so a style stays usable
 * after the theme reference is gone, yet shows a new theme only once it is built again.
 */
#include "kit/dialog/dialog_styles.h"

#include "kit/desktop/desktop_layout_tokens.h"

namespace zorv {

DesktopButtonStyle DialogStyles::primaryButtonStyle(const DesktopTheme &context) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::filled;
    s.radius = 8;
    s.padding = QMarginsF(16, 8, 16, 8);
    const QColor primary = context.primary;
    const QColor disabledBackground = colorAtAlpha(DesktopLayoutTokens::neutralTextColor(context), 0.12);
    // Only the disabled state changes the fill; hovered or pressed states get the same primary
    // colour.
    s.backgroundColor = [primary, disabledBackground](ControlStates st) -> std::optional<QColor> {
        return st.testFlag(ControlState::disabled) ? disabledBackground : primary;
    };
    const QColor onPrimary = DesktopLayoutTokens::onPrimaryColor(context);
    s.foregroundColor = [onPrimary](ControlStates st) -> std::optional<QColor> {
        // No colour is named for the disabled state, which leaves that choice to the code reading
        // the style.
        if (st.testFlag(ControlState::disabled))
            return std::nullopt;
        return onPrimary;
    };
    return s;
}

DesktopButtonStyle DialogStyles::secondaryButtonStyle(const DesktopTheme &) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.padding = QMarginsF(16, 8, 16, 8);
    return s;
}

DesktopButtonStyle DialogStyles::dangerButtonStyle(const DesktopTheme &context) {
    // Built on the secondary style, so a change to its kind or padding carries over here.
    DesktopButtonStyle s = secondaryButtonStyle(context);
    const QColor error = context.error;
    s.foregroundColor = [error](ControlStates st) -> std::optional<QColor> {
        if (st.testFlag(ControlState::disabled))
            return std::nullopt;
        return error;
    };
    return s;
}

DesktopInputDecoration DialogStyles::inputDecoration(const DesktopTheme &context, const QString &hintText,
                                                     const QString &labelText, const QString &prefixIcon) {
    DesktopInputDecoration d;
    d.dense = false;
    d.filled = false;
    d.radius = 8;
    d.contentPadding = QMarginsF(16, 12, 16, 12);
    // The resting borders share the neutral text colour at 38% alpha; focus alone switches to
    // primary.
    const QColor side = colorAtAlpha(DesktopLayoutTokens::neutralTextColor(context), 0.38);
    d.border = side;
    d.enabledBorder = side;
    d.focusedBorder = context.primary;
    d.hintText = hintText;
    d.labelText = labelText;
    d.prefixIcon = prefixIcon;
    return d;
}

} // namespace zorv
