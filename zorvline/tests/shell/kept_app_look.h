#pragma once
// What a root view sets for the whole process as it builds its theme (the application's font
// and palette, the text scale, the kit's colours), kept by a test that makes one and put back
// at the test's end: tests after it see the look they would see alone.
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "zorv_ui/app_color.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace zorv::test {

class KeptAppLook {
public:
    KeptAppLook()
        : _font(QApplication::font()), _palette(QApplication::palette()), _scale(textScale()),
          _colours(ui::appColor().theme()), _desktop(DesktopThemeContext::instance().theme()) {}
    ~KeptAppLook() {
        QApplication::setFont(_font);
        QApplication::setPalette(_palette);
        setTextScale(_scale);
        ui::appColor().build(_colours);
        DesktopThemeContext::instance().setTheme(_desktop);
    }
    KeptAppLook(const KeptAppLook &) = delete;
    KeptAppLook &operator=(const KeptAppLook &) = delete;

private:
    QFont _font;
    QPalette _palette;
    double _scale;
    ui::AppColor::Theme _colours;
    DesktopTheme _desktop;
};

} // namespace zorv::test
