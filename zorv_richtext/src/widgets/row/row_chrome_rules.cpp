/*
 * Works out the sizes and places of a row's leading controls with functions that keep no state. A
 * row's line extent comes from its block's kind and resolved text style, and rowChromeTopFor can
 * then centre an item against that extent. The column width and the collapse button's start both
 * depend on whether a handle is shown, so their numbers have to change together.
 */
#include "widgets/row/row_chrome_rules.h"

#include "widgets/editor_text_styles.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <cmath>

namespace zorv::richtext {

double rowChromeLineExtentFor(const EditorViewContext &view, const BlockNode &block, const TextStyleSpec &baseStyle) {
    if (block.as<CodeBlockNode>())
        return 36;
    const auto *text = block.as<TextBlockNode>();
    if (!text)
        return 28;
    const TextStyleSpec style = blockTextStyle(view, block, baseStyle);
    const double size = style.fontSize.value_or(14);
    const double height = style.height.value_or(1.35);
    // The general set, not the block-chrome one.
    const double minimum = EditorTokens::resolve(view.view).taskRowHeight;
    double extent = size > 0 ? size * height : minimum;
    const BlockAttributes &attributes = block.attributes();
    // A checked value of false still marks a task row, because has_value asks whether it is set,
    // not what it holds.
    if (attributes.listType == QLatin1String("task") || attributes.checked.has_value())
        extent = std::max(extent, minimum);
    return extent;
}

double rowChromeTopFor(double itemExtent, double lineExtent) {
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usable(itemExtent) || !usable(lineExtent))
        return 1;
    // A 28 item on a 36 line starts at 4; on an 18.9 line (14 × 1.35) the half difference is
    // negative, so it starts at 0.
    return std::max(0.0, (lineExtent - itemExtent) / 2);
}

double blockRowChromeWidth(bool reserveCollapse, bool showHandle, const EditorTokens &tokens) {
    const double gap = tokens.blockChromeGap;
    // With a handle, 32 is its start 4 plus its extent 28, and 60 is the collapse button's start
    // 36 plus its extent 24.
    if (showHandle)
        return (reserveCollapse ? 60 : 32) + gap;
    if (!reserveCollapse)
        return 0;
    return tokens.isMobile ? 24 : 24 + gap;
}

double headingCollapseStartFor(bool showHandle) { return showHandle ? 36 : 0; }

QString headingCollapseTooltip(const HeadingCollapseState &state) {
    if (!state.canCollapse)
        return QStringLiteral("无可折叠内容");
    const QString count = QString::number(state.coveredBlockCount);
    if (state.collapsed)
        return QStringLiteral("展开标题内容（") + count + QStringLiteral(" 个块已隐藏）");
    return QStringLiteral("折叠标题内容（") + count + QStringLiteral(" 个块）");
}

} // namespace zorv::richtext
