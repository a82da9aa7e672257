/*
 * Hands out one shared colour source and derives from its current theme the divider's fainter
 * split colour and the body text colour.
 */
#include "zorv_ui/app_color.h"

namespace zorv::ui {

AppColor &AppColor::instance() {
    static AppColor colour;
    return colour;
}

QColor AppColor::splitColor() const {
    QColor c = _theme.divider;
    c.setAlphaF(c.alphaF() * 0.4f);
    return c;
}

QColor AppColor::textColor() const {
    if (_theme.bodyMedium)
        return *_theme.bodyMedium;
    return _theme.dark ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0xDD000000);
}

} // namespace zorv::ui
