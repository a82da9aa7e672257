#pragma once
// Sizing of node boxes by depth (MindStyle) and the level colours every map
// uses (MindLevelStyle). Text is measured as one line with QTextLayout.
#include "zorv_mindmap/data/line_path.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QFont;

namespace zorv::mindmap {

class MindNode;

class MindStyle {
public:
    MindStyle(double connectorWidth, QColor connectorColor);
    virtual ~MindStyle();
    MindStyle(const MindStyle &) = delete;
    MindStyle &operator=(const MindStyle &) = delete;

    double connectorWidth;
    QColor connectorColor;

    static constexpr double kBorderAllowance = 14;
    static constexpr double kMinWidth = 60;
    static constexpr double kIconSize = 32;

    static double fontSizeForDepth(int depth);
    static double horizontalPaddingForDepth(int depth);
    static double verticalPaddingForDepth(int depth);

    // The box at scale 1: the record's "width" and "height" when both are set,
    // else measured from the content kind plus decoration icons and stored there.
    QSizeF getNodeSize(MindNode &node, const QFont *textStyle) const;
    QSizeF getTextSize(const MindNode &node, const QFont *textStyle) const;
    QSizeF getWithBorderSize(const MindNode &node, QSizeF contentSize) const;

    // The connector to a node; none here, so the node's own blue one is used.
    virtual std::optional<LinePath> buildParentPath(MindNode &node, QPointF origin, double scale) const;

    // What an empty text node shows until it is edited (never in a capture), so that a new map
    // does not start as a blank box; its box is as wide as this text.
    static inline const QString kEmptyNodeHint = QStringLiteral("按空格键编辑");
    // The text a node's box is measured for: its content, or the hint when that is empty.
    static QString measuredText(const QString &content) { return content.isEmpty() ? kEmptyNodeHint : content; }
    // One line of text, left to right, no width limit: its natural width and line height.
    static QSizeF measureText(const QString &text, const QFont &font);
    // The base font of node text when no text style is given.
    static QFont plainFont(double pixelSize);
    // The text style with the given size merged over it (a plain style when none).
    static QFont mergeFontSize(const QFont *textStyle, double pixelSize);
    // How many texts were measured so far in this process.
    static std::uint64_t textMeasurements();
};

// The style of every document: connector width 2 and blue, colours by level.
class MindLevelStyle : public MindStyle {
public:
    static const MindLevelStyle &instance();

    using Palette = std::array<QColor, 6>;
    static const Palette secondaryBackgroundColors;
    static const Palette secondaryFontColors;
    static const Palette thirdBackgroundColors;
    static const Palette thirdFontColors;
    static const Palette buttonColors;
    // Indexes modulo 6; a negative index counts from the end.
    static QColor pick(const Palette &palette, int index);

    static QColor getBackgroundColor(const MindNode &node);
    static QColor getFontColor(const MindNode &node);
    static std::optional<QColor> getCursorColor(const MindNode &node);
    static QColor getIconButtonColor(const MindNode &node);
    static QColor getExpandButtonColor(const MindNode &node);
    static QColor getPathColor(const MindNode &node);

    // The connector in the branch's path colour, its ends 4 × scale under the boxes.
    std::optional<LinePath> buildParentPath(MindNode &node, QPointF origin, double scale) const override;

private:
    MindLevelStyle();
};

// The index among its siblings of the node's ancestor at depth 1 (the node itself
// at depth 1); 0 for a root or without such an ancestor.
int getSecondaryIndex(const MindNode &node);

} // namespace zorv::mindmap
