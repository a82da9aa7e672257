#include "kit/theme/text_base_font.h"

#include <QApplication>

#include <optional>

namespace zorv {
namespace {
// Read and set on the UI thread only, as the kit's texts are.
std::optional<QFont> &fontAhead() {
    static std::optional<QFont> font;
    return font;
}
} // namespace

QFont textBaseFont() { return fontAhead() ? *fontAhead() : QApplication::font(); }

TextBaseFontAhead::TextBaseFontAhead(const QFont &font) { fontAhead() = font; }

TextBaseFontAhead::~TextBaseFontAhead() { fontAhead().reset(); }

} // namespace zorv
