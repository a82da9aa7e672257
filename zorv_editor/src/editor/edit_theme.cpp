/*
 * Supplies the editor's light and dark colour sets and lets a caller derive a variant. Both sets
 * come from one builder, so they differ only where it tests the dark flag.
 */
#include "zorv_editor/editor/edit_theme.h"

namespace zorv::editor {
namespace {

EditTheme makeEditTheme(bool dark) {
    EditTheme t;
    t.isDark = dark;
    // The values are read as alpha, red, green, blue; fromRgba keeps the alpha, which the
    // translucent colours below need.
    t.codeBgColor = QColor::fromRgba(dark ? 0xFF494949 : 0xFFEFEFEF);
    t.textColor = QColor::fromRgba(dark ? 0xFFFFFFFF : 0xFF000000);
    t.disabledTextColor = QColor::fromRgba(dark ? 0xFFD2D2D2 : 0xFFADADAD);
    t.cursorColor = QColor::fromRgba(0xFFFA5902);
    // The cursor colour at alpha 0x66, or 40 percent, so text stays readable beneath it.
    t.selectColor = QColor::fromRgba(0x66FA5902);
    t.treeItemHoverColor = QColor::fromRgba(dark ? 0xFF2D2D2D : 0xFFD6D6D6);
    t.quoteBgColor = QColor::fromRgba(dark ? 0xFF333333 : 0xFFEEEEEE);
    t.quoteBarColor = QColor::fromRgba(dark ? 0xFF444444 : 0xFFDDDDDD);
    t.lineColor = QColor::fromRgba(dark ? 0x22FFFFFF : 0x22000000);
    t.fontSize = 16;
    return t;
}

} // namespace

const EditTheme &EditTheme::light() {
    // Built on first use and shared from then on, so the returned reference stays valid.
    static const EditTheme theme = makeEditTheme(false);
    return theme;
}

const EditTheme &EditTheme::dark() {
    static const EditTheme theme = makeEditTheme(true);
    return theme;
}

// The first five arguments always replace their fields, while the two optional ones do so only
// when set. Other colours and isDark carry over from this theme.
EditTheme EditTheme::copyWith(QColor codeBg, QColor cursor, QColor select, EditTextStyle style, double size,
                              std::optional<QColor> treeItemHover, std::optional<QColor> quoteBg) const {
    EditTheme t = *this;
    t.codeBgColor = codeBg;
    t.cursorColor = cursor;
    t.selectColor = select;
    t.textStyle = std::move(style);
    t.fontSize = size;
    if (treeItemHover)
        t.treeItemHoverColor = *treeItemHover;
    if (quoteBg)
        t.quoteBgColor = *quoteBg;
    return t;
}

QString EditTheme::fontFamily() const { return textStyle.fontFamily.value_or(QStringLiteral("Noto Sans CJK SC")); }

} // namespace zorv::editor
