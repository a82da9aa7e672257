/*
 * Fills a settings value and returns a new DesktopButton whose style callback starts from the
 * shared icon-button tokens of the theme it is handed.
 */
#include "kit/desktop/desktop_icon_button.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"

namespace zorv {

DesktopButton *desktopIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                 double iconSize, bool primaryIcon) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.tooltip = tooltip;
    s.iconSize = iconSize;
    s.style = [primaryIcon](const DesktopTheme &t) {
        DesktopButtonStyle st = DesktopLayoutTokens::iconButtonStyle(t);
        // resolvedIcon takes an iconColor before the foreground, so this one colour holds in each
        // state.
        if (primaryIcon)
            st.iconColor = [t](ControlStates) -> std::optional<QColor> { return DesktopLayoutTokens::primaryColor(t); };
        return st;
    };
    s.onPressed = std::move(onPressed);
    return new DesktopButton(s);
}

} // namespace zorv
