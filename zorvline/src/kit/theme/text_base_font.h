#pragma once
// The font the kit's texts are measured and drawn over: the application's font, except while
// the root view builds its first screen ahead of the theme (whose colours then polish the new
// views once) — then the theme's font, which the application takes right after. Measured in
// the application's font of before, each size and weight of those texts made font engines of a
// family they never show, and looked for their CJK glyphs through all of its fallbacks.
#include <QFont>

namespace zorv {

QFont textBaseFont();

// Makes `font` the base while it lives; the application's font is the base again after it.
class TextBaseFontAhead {
public:
    explicit TextBaseFontAhead(const QFont &font);
    ~TextBaseFontAhead();
    TextBaseFontAhead(const TextBaseFontAhead &) = delete;
    TextBaseFontAhead &operator=(const TextBaseFontAhead &) = delete;
};

} // namespace zorv
