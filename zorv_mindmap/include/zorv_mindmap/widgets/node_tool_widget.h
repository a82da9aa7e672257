#pragma once
// The floating toolbar of the selected node: edit, add child, add sibling, image
// information and the "more" menu, right-aligned in a 142 × 32 card.
#include "zorv_mindmap/data/mind_node.h"

#include <QRectF>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace zorv::mindmap {

struct MindCanvasTheme;

class NodeToolWidget {
public:
    enum class Item { edit, addChild, addSibling, imageInfo, more };

    explicit NodeToolWidget(MindNodePtr node) : node(std::move(node)) {}
    MindNodePtr node;

    static constexpr double kWidth = 142;
    static constexpr double kHeight = 32;
    static constexpr double kViewHeight = 40;

    // The buttons and their 24 × 24 boxes, right-aligned 8 apart with 8 of padding.
    std::vector<std::pair<Item, QRectF>> items(const QRectF &bar) const;
    std::optional<Item> hitTest(const QRectF &bar, QPointF point) const;
    void paint(QPainter &painter, const QRectF &bar, const MindCanvasTheme &theme,
               std::optional<Item> pressed = std::nullopt) const;
    // The "more" menu's entries in order.
    QStringList moreMenuEntries() const;
};

} // namespace zorv::mindmap
