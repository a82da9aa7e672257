#pragma once
// Dialog styles of the phone layout: the dialog shape, its three button
// styles and the outlined text-field decoration.
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_control_style.h"

namespace zorv {

struct DialogShape {
    double radius = 8;
};

class DialogStyles {
public:
    static DialogShape dialogShape() { return {}; }
    // Filled: radius 8, padding 16 × 8, the theme's primary colour.
    static DesktopButtonStyle primaryButtonStyle(const DesktopTheme &context);
    // Text: padding 16 × 8.
    static DesktopButtonStyle secondaryButtonStyle(const DesktopTheme &context);
    // Text in the colour scheme's error colour, padding 16 × 8.
    static DesktopButtonStyle dangerButtonStyle(const DesktopTheme &context);
    // Outlined (radius 8, the theme's default side), not dense, not filled, padding 16 × 12.
    static DesktopInputDecoration inputDecoration(const DesktopTheme &context, const QString &hintText,
                                                  const QString &labelText = {}, const QString &prefixIcon = {});
};

} // namespace zorv
