#pragma once
// The desktop design tokens: the one place from which desktop views take their
// colours, dialog text styles and control styles. Static members only, no
// state: every token is computed on demand from the build context (the
// desktop theme, see theme/desktop_theme_context.h), or from a brightness, or
// from nothing.
//
// Neutral colours follow only the brightness; palette colours follow the chosen
// desktop preset, or the default preset's palette for the brightness when the
// theme carries none. "X at alpha a" replaces X's alpha with a.
//
//   const DesktopTheme &c = currentDesktopTheme();
//   p.setPen(DesktopLayoutTokens::line(c));
//   button->setStyleBuilder([](const DesktopTheme &c) { return DesktopLayoutTokens::titlebarIconButtonStyle(c); });
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_control_style.h"
#include "zorv_ui/custom_menu_anchor.h"

#include <QColor>
#include <QList>
#include <QString>

namespace zorv {

// The outline of desktop popup menus, dialogs and floating panels.
struct PopupMenuShape {
    double radius = 10;
    QColor sideColor;
    double sideWidth = 1;
};

struct DesktopFieldDecorationOptions {
    bool filled = true;
    QString hintText;
    QString labelText;
    bool neutral = false; // accepted for the callers that pass it; the colours do not change
    QString prefixIcon;
    QString suffixIcon;
};

class DesktopLayoutTokens {
public:
    static constexpr double buttonRadius = 8;
    static constexpr double popupRadius = 10;
    static constexpr double popupWidth = 180;

    static bool isDark(const DesktopTheme &c) { return c.isDark(); }

    // Neutral colours by brightness.
    static QColor neutralTextColor(const DesktopTheme &c);
    static QColor neutralMutedColor(const DesktopTheme &c);
    static QColor neutralFaintColor(const DesktopTheme &c);
    static QColor neutralSurfaceColor(const DesktopTheme &c);
    static QColor neutralSurfaceSoftColor(const DesktopTheme &c);
    static QColor neutralSurfaceHoverColor(const DesktopTheme &c);
    static QColor neutralSurfacePressedColor(const DesktopTheme &c);
    static QColor neutralSurfaceRaisedColor(const DesktopTheme &c);
    static QColor neutralBackgroundColor(const DesktopTheme &c);
    // White (dark) or black (light) at alpha.
    static QColor neutralLineColor(const DesktopTheme &c, double alpha = 0.08);

    // Derived neutral colours.
    static QColor line(const DesktopTheme &c, double alpha = 0.08) { return neutralLineColor(c, alpha); }
    static QColor floatingPanelLineColor(const DesktopTheme &c) { return neutralLineColor(c, 0.08); }
    static QColor splitLayoutDividerColor(const DesktopTheme &c) { return neutralLineColor(c, 0.06); }
    static QColor drawboardPanelBorderColor(const DesktopTheme &c) { return neutralLineColor(c, 0.12); }
    // The soft surface mixed towards the surface at t (0: soft, 1: surface).
    static QColor neutralSurfaceMixColor(const DesktopTheme &c, double t);
    static QColor drawboardPanelHeaderColor(const DesktopTheme &c) { return neutralSurfaceMixColor(c, 0.54); }
    static QColor drawboardCanvasBackgroundColor(const DesktopTheme &c) { return neutralSurfaceMixColor(c, 0.76); }
    // 0xFFF2F3F5 mixed towards white at the weight, whatever the brightness.
    static QColor surfaceMix(double surfaceWeight = 0.96);

    // For code that runs before a themed context exists.
    static QColor neutralBackgroundForBrightness(Brightness brightness);
    static QColor neutralSurfaceRaisedForBrightness(Brightness brightness);
    static QColor neutralLineColorForBrightness(Brightness brightness);

    // Palette colours.
    static DesktopThemePalette palette(const DesktopTheme &c);
    static QColor textColor(const DesktopTheme &c);
    static QColor mutedColor(const DesktopTheme &c);
    static QColor faintColor(const DesktopTheme &c);
    // Text on the colour scheme's primary (filled buttons): white, and in the dark theme, whose
    // primary is light, whichever of white and a near-black reads better on it.
    static QColor onPrimaryColor(const DesktopTheme &c);
    static QColor primaryColor(const DesktopTheme &c);
    static QColor primaryStrongColor(const DesktopTheme &c);
    static QColor primarySoft(const DesktopTheme &c, double alpha = 0.12);
    static QColor popupShadowColor(const DesktopTheme &c);
    static QColor blueColor(const DesktopTheme &c);
    static QColor amberColor(const DesktopTheme &c);
    static QColor violetColor(const DesktopTheme &c);
    static QColor roseColor(const DesktopTheme &c);
    static QList<BoxShadow> drawboardSoftShadow(const DesktopTheme &c);

    // Dialog text styles.
    static DesktopTextStyle dialogTitleStyle(const DesktopTheme &c);
    static DesktopTextStyle dialogBodyStyle(const DesktopTheme &c);
    static DesktopTextStyle dialogMutedStyle(const DesktopTheme &c);

    // Icon-button styles.
    static DesktopButtonStyle titlebarIconButtonStyle(const DesktopTheme &c);
    // `primary` wins over `selected`; disabled wins over both.
    static DesktopButtonStyle iconButtonStyle(const DesktopTheme &c, bool primary = false, bool selected = false);
    static DesktopButtonStyle drawboardToolbarIconButtonStyle(const DesktopTheme &c, bool selected = false);
    static DesktopButtonStyle drawboardPanelHeaderIconButtonStyle(const DesktopTheme &c);
    // Fixed light colours, in dark mode too.
    static DesktopButtonStyle sidebarSectionActionButtonStyle();

    // Text and filled button styles.
    static DesktopButtonStyle primaryButtonStyle(const DesktopTheme &c);
    static DesktopButtonStyle secondaryButtonStyle(const DesktopTheme &c);
    static DesktopButtonStyle dangerButtonStyle(const DesktopTheme &c);

    static DesktopInputDecoration desktopFieldDecoration(const DesktopTheme &c,
                                                         const DesktopFieldDecorationOptions &options = {});

    // Popup shapes and menu styles.
    static PopupMenuShape popupMenuShape(const DesktopTheme &c);
    // A row of a menu panel `width` wide: exactly (width − 12) × height.
    static DesktopButtonStyle popupMenuItemStyle(const DesktopTheme &c, double width, bool danger = false,
                                                 double height = 36);
    // The panel holding such rows: exactly `width` wide, as tall as its rows.
    static ui::MenuStyle popupMenuPanelStyle(const DesktopTheme &c, double width, double padding = 6);
};

} // namespace zorv
