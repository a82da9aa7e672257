#pragma once
// Colour and field-style helpers of the task views.
#include "kit/desktop/desktop_control_style.h"

#include <QColor>
#include <QString>

namespace zorv {

class DesktopTaskColors {
public:
    // The neutral line colour at an alpha.
    static QColor line(const DesktopTheme &c, double alpha = 0.12);
    // The neutral surface mix at a weight.
    static QColor surfaceMix(double weight = 0.96);
    // The dense, filled, outlined field of task dialogs and input lines: corner radius 8.
    static DesktopInputDecoration fieldDecoration(const DesktopTheme &c, const QString &hint = {},
                                                  const QString &label = {}, const QString &prefixIcon = {});
};

} // namespace zorv
