#pragma once
// The two-sided tree of a mind-map card: the root in the middle, its children to
// the left and right, each subtree stacked vertically, scaled (0.42 to 1) and
// centred into the area. Layouts are cached by content and size (64 entries).
#include "parts/note_previews/mind_map_preview_data.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

namespace zorv {

struct MindMapPreviewLayoutCacheKey {
    QString fingerprint;
    QSizeF size;
    double padding = 10;
    bool operator==(const MindMapPreviewLayoutCacheKey &) const = default;
};

struct MindMapPreviewNodeLayout {
    QString title;
    QRectF rect;
    bool isRoot = false;
    MindMapPreviewNodeStyle style;
    int depth = 0;
    int branchIndex = 0;
};

struct MindMapPreviewConnectorLayout {
    QPointF start;
    QPointF end;
    int depth = 1;
    int branchIndex = 0;
    MindMapPreviewNodeStyle style; // the child's
    double strokeWidth = 1;
};

struct MindMapPreviewLayout {
    MindMapPreviewLayoutCacheKey key;
    double scale = 1;
    std::vector<MindMapPreviewNodeLayout> nodes; // root, then left and right, depth first
    std::vector<MindMapPreviewConnectorLayout> connectors;
};

class MindMapPreviewLayoutEngine {
public:
    static constexpr int cacheCapacity = 64;
    static constexpr double padding = 10;

    static std::shared_ptr<const MindMapPreviewLayout> layout(QSizeF size, const MindMapPreviewData &data);
    // Uncached.
    static MindMapPreviewLayout compute(const MindMapPreviewLayoutCacheKey &key, const MindMapPreviewData &data);
    // The default node size for a depth, replaced by the style's within 0.72 to 1.45 times it.
    static QSizeF nodeSize(int depth, const MindMapPreviewNodeStyle &style);
    static int cacheSize();
};

} // namespace zorv
