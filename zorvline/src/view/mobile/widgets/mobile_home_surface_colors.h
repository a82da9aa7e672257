#pragma once
// The two colours of the phone home screens: the page the lists lie on and the cards on it.
#include <QColor>

class QWidget;

namespace zorv {

struct MobileHomeSurfaceColors {
    // The theme's lowest surface container, else its surface.
    static QColor pageBackground(const QWidget *context);
    static QColor cardSurface(const QWidget *context);
};

} // namespace zorv
