/*
 * Forwards colour requests to the shared layout tokens and builds the input field style of the
 * task views on top of theirs.
 */
#include "features/task/ui/detail/desktop_task_colors.h"

#include "kit/desktop/desktop_layout_tokens.h"

namespace zorv {

QColor DesktopTaskColors::line(const DesktopTheme &c, double alpha) { return DesktopLayoutTokens::line(c, alpha); }

QColor DesktopTaskColors::surfaceMix(double weight) { return DesktopLayoutTokens::surfaceMix(weight); }

DesktopInputDecoration DesktopTaskColors::fieldDecoration(const DesktopTheme &c, const QString &hint,
                                                          const QString &label, const QString &prefixIcon) {
    DesktopFieldDecorationOptions options;
    options.filled = true;
    options.hintText = hint;
    options.labelText = label;
    options.prefixIcon = prefixIcon;
    DesktopInputDecoration d = DesktopLayoutTokens::desktopFieldDecoration(c, options);
    // Set on the finished decoration, so these two values replace whatever the shared builder
    // chose for them.
    d.dense = true;
    d.radius = 8;
    return d;
}

} // namespace zorv
