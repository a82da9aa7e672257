#pragma once
// The two colours of the phone home screens: the page the lists lie on and the cards on it.
#include <QColor>

#include <functional>

class QWidget;

namespace zorv {

struct MobileHomeSurfaceColors {
    // The theme's lowest surface container, else its surface.
    static QColor pageBackground(const QWidget *context);
    static QColor cardSurface(const QWidget *context);
};

// Calls `apply` once after each change of the colour scheme `widget` is shown with (a switch of
// brightness or of scheme), so that colours it took when it was made follow the theme. Ends
// with the widget.
void followColorScheme(QWidget *widget, std::function<void()> apply);

} // namespace zorv
