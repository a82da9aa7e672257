#pragma once
// The colours of the phone task detail, its item rows and its item sheet, taken from the
// theme at each build so that the screen follows light and dark mode; before any build has
// bound a theme the fixed defaults apply.
#include <QColor>

class QWidget;

namespace zorv {

struct ColorScheme;

struct TaskDetailPalette {
    QColor bg, surface, surfaceSoft, surfaceHover, text, muted, faint, line, primary, primaryStrong, primarySoft,
        amber, amberSoft, danger, dangerSoft;

    static TaskDetailPalette defaults();
    static TaskDetailPalette fromScheme(const ColorScheme &scheme);
};

// The active palette of the process.
class TaskDetailTokens {
public:
    // Makes the palette of the context's theme the active one.
    static void bind(const QWidget *context);
    static void bind(const TaskDetailPalette &palette);
    static const TaskDetailPalette &active();
    // The colour the share t of the way from b towards a (t clamped to 0..1).
    static QColor mix(const QColor &a, const QColor &b, double t);
    static QColor withAlpha(QColor color, double alpha);

    static QColor bg() { return active().bg; }
    static QColor surface() { return active().surface; }
    static QColor surfaceSoft() { return active().surfaceSoft; }
    static QColor surfaceHover() { return active().surfaceHover; }
    static QColor text() { return active().text; }
    static QColor muted() { return active().muted; }
    static QColor faint() { return active().faint; }
    static QColor line() { return active().line; }
    static QColor primary() { return active().primary; }
    static QColor primaryStrong() { return active().primaryStrong; }
    static QColor primarySoft() { return active().primarySoft; }
    static QColor amber() { return active().amber; }
    static QColor amberSoft() { return active().amberSoft; }
    static QColor danger() { return active().danger; }
    static QColor dangerSoft() { return active().dangerSoft; }

    static QColor accentBg() { return mix(primarySoft(), surface(), 0.2); }
    static QColor accentBorder() { return mix(primary(), line(), 0.26); }
    static QColor doneBg() { return mix(primarySoft(), surface(), 0.24); }
    static QColor doneBorder() { return mix(primary(), line(), 0.3); }
    static QColor urgentBg() { return mix(amberSoft(), surface(), 0.18); }
    static QColor urgentBorder() { return mix(amber(), line(), 0.32); }
    static QColor appbar() { return withAlpha(surface(), 0.96); }
};

} // namespace zorv
