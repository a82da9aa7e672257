#pragma once
// The scale of the kit's text: 1 gives the kit's own sizes. The App sets it from the theme's font
// size; the kit's views multiply their text sizes by it.
namespace zorv::ui {

double textScale();
void setTextScale(double scale);
// A text size in logical pixels at the current scale, rounded, never below 1.
int scaledTextPixels(double pixels);

} // namespace zorv::ui
