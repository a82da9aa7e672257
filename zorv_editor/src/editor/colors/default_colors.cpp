/*
 * Holds eight fixed accent colours and lays their shades out, with a column of neutrals, as a flat
 * list of picker colours. Each accent is a function-local static, built on first call and then
 * shared by reference. The list is built once from those accents, and defaultColorAt reads it with
 * a bounds check.
 */
#include "zorv_editor/editor/default_colors.h"

namespace zorv::editor {
namespace {

// Arguments run from darkest to lightest with normal in the middle. All seven are quint32, so a
// swapped pair would compile and silently exchange two shades. As every name is filled in, the
// alpha fallbacks of AccentColor are not used for these colours.
AccentColor accentOf(quint32 darkest, quint32 darker, quint32 dark, quint32 normal, quint32 light, quint32 lighter,
                     quint32 lightest) {
    return AccentColor({{QStringLiteral("darkest"), darkest},
                        {QStringLiteral("darker"), darker},
                        {QStringLiteral("dark"), dark},
                        {QStringLiteral("normal"), normal},
                        {QStringLiteral("light"), light},
                        {QStringLiteral("lighter"), lighter},
                        {QStringLiteral("lightest"), lightest}});
}

} // namespace

const AccentColor &MyColors::yellow() {
    static const AccentColor c = accentOf(0xFFF9A825, 0xFFFBC02D, 0xFFFDD835, 0xFFFFEB3B, 0xFFFFEE58, 0xFFFFF176, 0xFFFFF59D);
    return c;
}
const AccentColor &MyColors::orange() {
    static const AccentColor c = accentOf(0xFF993D07, 0xFFAC4508, 0xFFD1540A, 0xFFF7630C, 0xFFF87A30, 0xFFF99154, 0xFFFA9E68);
    return c;
}
const AccentColor &MyColors::red() {
    static const AccentColor c = accentOf(0xFF8F0A15, 0xFFA20B18, 0xFFB90D1C, 0xFFE81123, 0xFFEC404F, 0xFFEE5865, 0xFFF06B76);
    return c;
}
const AccentColor &MyColors::magenta() {
    static const AccentColor c = accentOf(0xFF6F0061, 0xFF7E006E, 0xFF90007E, 0xFFB4009E, 0xFFC333B1, 0xFFCA4CBB, 0xFFD060C2);
    return c;
}
const AccentColor &MyColors::purple() {
    static const AccentColor c = accentOf(0xFF472F68, 0xFF513576, 0xFF644293, 0xFF744DA9, 0xFF8664B4, 0xFF9D82C2, 0xFFA890C9);
    return c;
}
const AccentColor &MyColors::blue() {
    static const AccentColor c = accentOf(0xFF004A83, 0xFF005494, 0xFF0066B4, 0xFF0078D4, 0xFF268CDA, 0xFF4CA0E0, 0xFF60ABE4);
    return c;
}
const AccentColor &MyColors::teal() {
    static const AccentColor c = accentOf(0xFF006E5B, 0xFF007C67, 0xFF00977D, 0xFF00B294, 0xFF26BDA4, 0xFF4CC9B4, 0xFF60CFBC);
    return c;
}
const AccentColor &MyColors::green() {
    static const AccentColor c = accentOf(0xFF094C09, 0xFF0C5D0C, 0xFF0E6F0E, 0xFF107C10, 0xFF278927, 0xFF4B9C4B, 0xFF6AAD6A);
    return c;
}

// The list is row-major with nine entries a row: eight accents, then one neutral. An entry sits at
// row * 9 + column, so normal blue (row 3, column 5) is at index 32.
const std::vector<std::optional<quint32>> &defaultColors() {
    static const std::vector<std::optional<quint32>> colors = [] {
        const AccentColor *accents[] = {&MyColors::yellow(), &MyColors::orange(), &MyColors::red(),  &MyColors::magenta(),
                                        &MyColors::purple(), &MyColors::blue(),   &MyColors::teal(), &MyColors::green()};
        using Shade = quint32 (AccentColor::*)() const;
        const Shade shades[] = {&AccentColor::darkest, &AccentColor::darker,  &AccentColor::dark,    &AccentColor::normal,
                                &AccentColor::light,   &AccentColor::lighter, &AccentColor::lightest};
        // One neutral for each shade row. The last is empty, so index 62 holds no colour.
        const std::optional<quint32> neutrals[] = {0xFF000000, 0xFF424242, 0xFF757575, 0xFFBDBDBD,
                                                   0xFFEEEEEE, 0xFFFFFFFF, std::nullopt};
        std::vector<std::optional<quint32>> list;
        // 7 rows * (8 accents + 1 neutral) = 63.
        list.reserve(63);
        for (int row = 0; row < 7; ++row) {
            // The shade is taken into a local first: g++ 12 with -fsanitize=bounds evaluates a
            // subscript inside a `->*` call only on one of its branches (an index never set).
            const Shade shade = shades[row];
            for (const AccentColor *accent : accents)
                list.emplace_back((accent->*shade)());
            list.push_back(neutrals[row]);
        }
        return list;
    }();
    return colors;
}

// An empty result has two meanings: the index is outside 0 to 62, or it is the colourless entry at
// 62.
std::optional<quint32> defaultColorAt(int index) {
    const auto &colors = defaultColors();
    if (index < 0 || index >= int(colors.size()))
        return std::nullopt;
    return colors[std::size_t(index)];
}

} // namespace zorv::editor
