#pragma once
// The colour scheme a view is built with: the scheme of the application theme
// of the view's window, or the default desktop preset's for the current
// brightness when the view lives outside the application window.
#include "kit/theme/color_scheme.h"

#include <QColor>

class QWidget;

namespace zorv {

ColorScheme schemeOf(const QWidget *context);
// A scheme colour as a QColor, optionally with its alpha replaced.
QColor schemeColor(const ArgbColor &color, std::optional<double> alpha = std::nullopt);

} // namespace zorv
