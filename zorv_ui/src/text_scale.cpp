/*
 * Keeps one factor, shared by the whole program, for scaling text sizes.
 */
#include "zorv_ui/text_scale.h"

#include <algorithm>
#include <cmath>

namespace zorv::ui {

namespace {
double gKitTextScale = 1.0;
} // namespace

double textScale() { return gKitTextScale; }

void setTextScale(double scale) {
    if (scale > 0)
        gKitTextScale = scale;
}

// 13 pixels at 1.5 give 19.5, rounded to 20.
int scaledTextPixels(double pixels) { return std::max(1, int(std::lround(pixels * gKitTextScale))); }

} // namespace zorv::ui
