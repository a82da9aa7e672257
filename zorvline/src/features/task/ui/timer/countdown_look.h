#pragma once
// How the countdown views show time running out: once timed out the ring is full
// and rose and the remaining time turns rose; before, the ring shows the
// remaining fraction in the primary colour.
#include "kit/desktop/desktop_text.h"

namespace zorv {

class CircleTimer;

void showCountdownOnRing(CircleTimer &ring, bool timeout, double progress);

// The remaining time's text style: rose once timed out, else the normal colour.
DesktopText::StyleBuilder countdownTextStyle(bool timeout, int size, int weight, double height,
                                             QColor (*normalColor)(const DesktopTheme &));

} // namespace zorv
