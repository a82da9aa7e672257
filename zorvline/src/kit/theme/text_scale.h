#pragma once
// The scale of the interface's text: the theme's font size over 16 (16 gives the kit's own
// sizes, 20 a quarter more). The root view sets it on every theme build; the kit's text styles
// multiply their sizes by it, and a change signals the desktop theme's change, so that every
// view that follows the theme shows it at once; a widget given a font of its own with a pixel
// size takes the new scale then too.
#include <QString>

#include <functional>

class QWidget;

namespace zorv {

double textScale();
// Signals `DesktopThemeContext::changed` when the scale differs from the one held.
void setTextScale(double scale);
// A text size in logical pixels at the current scale, rounded, never below 1.
int scaledTextPixels(double pixels);
// A style sheet with each "font-size: Npx" at the current scale.
QString scaledTextCss(const QString &css);
// Runs `fit` now and again whenever the widget's font changes (a widget sized by its text at
// the scale that held when it was made).
void fitToFont(QWidget *widget, std::function<void()> fit);
// A glyph fitted into a fixed box (a badge's count, an avatar's initial) keeps the size its
// widget's font names when the scale changes.
void keepTextSize(QWidget *widget);

} // namespace zorv
