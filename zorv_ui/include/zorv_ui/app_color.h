#pragma once
// The holder of the current theme's colours that the kit's components read;
// the root view refreshes it on every build.
#include <QColor>

#include <optional>

namespace zorv::ui {

class AppColor {
public:
    struct Theme {
        QColor primary = QColor(0xFF2196F3);
        QColor divider = QColor(0x1F000000);
        QColor hint = QColor(0x99000000);
        std::optional<QColor> bodyMedium;
        bool dark = false;
    };
    static AppColor &instance();
    void build(const Theme &theme) { _theme = theme; }
    const Theme &theme() const { return _theme; }
    QColor primary() const { return _theme.primary; }
    // The divider colour at opacity 0.4.
    QColor splitColor() const;
    QColor hintColor() const { return _theme.hint; }
    // The body-medium text colour; #B3FFFFFF (dark) or #DD000000 (light) when the style has none.
    QColor textColor() const;

private:
    Theme _theme;
};
inline AppColor &appColor() { return AppColor::instance(); }

} // namespace zorv::ui
