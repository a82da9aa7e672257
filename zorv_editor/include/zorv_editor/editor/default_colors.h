#pragma once
// The block editor's fixed text and background palette. Documents store the chosen entry's
// ARGB value while the toolbar hands the controller an index, so the list's order is fixed:
// seven rows of nine, one shade (darkest to lightest) of the eight accents and a neutral entry.
#include "zorv_editor/editor/accent_color.h"

#include <optional>
#include <vector>

namespace zorv::editor {

struct MyColors {
    static const AccentColor &yellow();
    static const AccentColor &orange();
    static const AccentColor &red();
    static const AccentColor &magenta();
    static const AccentColor &purple();
    static const AccentColor &blue();
    static const AccentColor &teal();
    static const AccentColor &green();
};

// The 63 entries; the last one is empty (it removes the colour).
const std::vector<std::optional<quint32>> &defaultColors();

// The entry at index, or nothing for the empty entry and an index outside the list.
std::optional<quint32> defaultColorAt(int index);

} // namespace zorv::editor
