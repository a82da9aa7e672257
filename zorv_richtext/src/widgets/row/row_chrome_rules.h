#pragma once
// The measures of the row chrome at the leading edge of every block row: the line extent the
// drag handle and the heading collapse button are centred against, their tops, the width of
// the chrome column, the collapse button's place and tooltip, and what a row's chrome shows.
#include "widgets/block_move_range.h"

#include <QString>

#include <optional>

namespace zorv::richtext {

class BlockNode;
struct EditorTokens;
struct EditorViewContext;
struct TextStyleSpec;

struct HeadingCollapseState {
    bool canCollapse = false;
    bool collapsed = false;
    int coveredBlockCount = 0;
    friend bool operator==(const HeadingCollapseState &, const HeadingCollapseState &) = default;
};

// What a row's chrome shows besides the block itself; the row is made again when it changes.
struct RowChromeInputs {
    bool showChrome = false; // editable, or an outline reserves the collapse column
    bool reserveHeadingCollapseColumn = false;
    std::optional<HeadingCollapseState> headingCollapse;
    friend bool operator==(const RowChromeInputs &, const RowChromeInputs &) = default;
};

inline constexpr double kBlockDragHandleExtent = 28;
inline constexpr double kHeadingCollapseButtonExtent = 24;
inline constexpr double kBlockDragHandleStart = 4;
// Image and video rows start their frame this far down.
inline constexpr double kMediaChromeTopInset = 9.6;

// Code 36, other objects 28, text the block style's font size × line height (14 × 1.35 when
// unset; the minimum row extent when the size is not positive), task rows at least the
// minimum row extent.
double rowChromeLineExtentFor(const EditorViewContext &view, const BlockNode &block, const TextStyleSpec &baseStyle);
// (line − item) / 2, never below 0; 1 when either value is not a positive finite number.
double rowChromeTopFor(double itemExtent, double lineExtent);
double blockRowChromeWidth(bool reserveCollapse, bool showHandle, const EditorTokens &tokens);
double headingCollapseStartFor(bool showHandle);
QString headingCollapseTooltip(const HeadingCollapseState &state);

} // namespace zorv::richtext
