/*
 * Keeps one process-wide set of colours and the arithmetic that derives tints from them. The two
 * factories each fill a complete palette, bind() copies one over the stored palette, and the
 * accessors read whichever was stored last. Colours are handed out as values, so a widget that
 * keeps one must be built after the bind it should follow.
 */
#include "features/task/mobile/detail/task_detail_palette.h"

#include "kit/theme/color_scheme.h"
#include "kit/table/scheme_colors.h"

#include <QWidget>

#include <algorithm>

namespace zorv {

namespace {

TaskDetailPalette &activePalette() {
    static TaskDetailPalette palette = TaskDetailPalette::defaults();
    return palette;
}

} // namespace

TaskDetailPalette TaskDetailPalette::defaults() {
    TaskDetailPalette p;
    p.bg = QColor(0xF4F9FF);
    p.surface = Qt::white;
    p.surfaceSoft = QColor(0xE8F3FC);
    p.surfaceHover = QColor(0xF8FBFF);
    p.text = QColor(0x162232);
    p.muted = QColor(0x607184);
    p.faint = QColor(0x95A5B6);
    p.line = TaskDetailTokens::withAlpha(QColor(0x1C5286), 0.13);
    p.primary = QColor(0x2F7ED8);
    p.primaryStrong = QColor(0x2366B6);
    p.primarySoft = TaskDetailTokens::withAlpha(QColor(0x2F7ED8), 0.14);
    p.amber = QColor(0xA87831);
    p.amberSoft = TaskDetailTokens::withAlpha(QColor(0xA87831), 0.14);
    p.danger = QColor(0xBF3F3F);
    p.dangerSoft = TaskDetailTokens::withAlpha(QColor(0xBF3F3F), 0.12);
    return p;
}

// The order of assignments matters: faint, primaryStrong and the soft tints are derived from
// fields set above them. primaryStrong has no shade of its own here and equals primary.
TaskDetailPalette TaskDetailPalette::fromScheme(const ColorScheme &s) {
    const bool dark = s.brightness == Brightness::dark;
    TaskDetailPalette p;
    p.bg = schemeColor(s.background);
    p.surface = schemeColor(dark ? s.surfaceContainerLowest : s.surface);
    p.surfaceSoft = schemeColor(s.surfaceContainerHighest, dark ? 0.46 : 0.48);
    p.surfaceHover = schemeColor(s.surfaceContainerHighest, dark ? 0.36 : 0.28);
    p.text = schemeColor(s.onSurface);
    p.muted = schemeColor(s.onSurfaceVariant);
    p.faint = TaskDetailTokens::withAlpha(p.muted, 0.62);
    p.line = schemeColor(s.outline, dark ? 0.32 : 0.26);
    p.primary = schemeColor(s.primary);
    p.primaryStrong = p.primary;
    p.primarySoft = TaskDetailTokens::withAlpha(p.primary, 0.14);
    p.amber = schemeColor(s.tertiary);
    p.amberSoft = TaskDetailTokens::withAlpha(p.amber, 0.14);
    p.danger = schemeColor(s.error);
    p.dangerSoft = TaskDetailTokens::withAlpha(p.danger, 0.12);
    return p;
}

void TaskDetailTokens::bind(const QWidget *context) { bind(TaskDetailPalette::fromScheme(schemeOf(context))); }

void TaskDetailTokens::bind(const TaskDetailPalette &palette) { activePalette() = palette; }

// Refers to the stored palette itself, so a later bind changes what the reference shows.
const TaskDetailPalette &TaskDetailTokens::active() { return activePalette(); }

// Every channel, alpha included, runs from b at t = 0 to a at t = 1. With the defaults,
// mix(primary, line, 0.26) gets alpha 0.13 + (1 - 0.13) * 0.26, about 0.36.
QColor TaskDetailTokens::mix(const QColor &a, const QColor &b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto lerp = [t](double from, double to) { return from + (to - from) * t; };
    return QColor::fromRgbF(float(lerp(b.redF(), a.redF())), float(lerp(b.greenF(), a.greenF())),
                            float(lerp(b.blueF(), a.blueF())), float(lerp(b.alphaF(), a.alphaF())));
}

// Replaces the colour's alpha instead of scaling it.
QColor TaskDetailTokens::withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace zorv
