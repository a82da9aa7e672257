/*
 * Reads both colours from the context's scheme. A lowest container that is invalid or has alpha 0
 * makes the page fall back to the cards' own surface colour.
 */
#include "view/mobile/widgets/mobile_home_surface_colors.h"

#include "theme/color_scheme.h"
#include "widgets/table/scheme_colors.h"

#include <QWidget>

namespace zorv {

QColor MobileHomeSurfaceColors::pageBackground(const QWidget *context) {
    const ColorScheme s = schemeOf(context);
    const QColor lowest = schemeColor(s.surfaceContainerLowest);
    return lowest.isValid() && lowest.alpha() > 0 ? lowest : schemeColor(s.surface);
}

QColor MobileHomeSurfaceColors::cardSurface(const QWidget *context) { return schemeColor(schemeOf(context).surface); }

} // namespace zorv
