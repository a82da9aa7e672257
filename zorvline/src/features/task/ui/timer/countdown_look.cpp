/*
 * Decides how the ring and the remaining-time text look before and after the time-out; both take
 * the same flag, so a caller can turn them rose together.
 */
#include "features/task/ui/timer/countdown_look.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "features/task/ui/timer/circle_timer.h"

namespace zorv {

void showCountdownOnRing(CircleTimer &ring, bool timeout, double progress) {
    // No progress leaves a fraction of 1, so the timed-out ring is full; the real progress of 1
    // would leave no arc.
    ring.setProgress(timeout ? 0.0 : progress);
    ring.setArcColor(timeout ? std::optional<QColor>(DesktopLayoutTokens::roseColor(currentDesktopTheme()))
                             : std::nullopt);
}

DesktopText::StyleBuilder countdownTextStyle(bool timeout, int size, int weight, double height,
                                             QColor (*normalColor)(const DesktopTheme &)) {
    return [=](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.height = height;
        s.color = timeout ? DesktopLayoutTokens::roseColor(t) : normalColor(t);
        return s;
    };
}

} // namespace zorv
