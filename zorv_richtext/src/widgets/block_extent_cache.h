#pragma once
// The editor's measured row heights, kept across rebuilds, and the layout index over the
// blocks the list shows: measured blocks count with their height, the others with the
// average of the measured ones (48 before the first). Measurements carry a token of the
// cache's generation and the block's own counter, so that a height measured before a clear
// or before an image changed its display size is ignored.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_change_summary.h"
#include "zorv_richtext/persistent_block_list.h"
#include "zorv_richtext/widgets/block_layout_index.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

// A block list the editor shows: the document's persistent list, or the rows of an outline
// projection as a plain list. Two refs are the same list when they share the object.
class BlockListRef {
public:
    BlockListRef() = default;
    explicit BlockListRef(PersistentBlockListPtr list) : _persistent(std::move(list)) {}
    explicit BlockListRef(std::shared_ptr<const std::vector<BlockPtr>> list) : _plain(std::move(list)) {}

    bool isNull() const { return !_persistent && !_plain; }
    int length() const;
    const BlockPtr &at(int index) const;
    const void *identity() const;
    bool isSameList(const BlockListRef &other) const { return identity() == other.identity(); }
    const PersistentBlockListPtr &persistent() const { return _persistent; }
    // The indexes changed since an older version of the same persistent list.
    std::optional<PersistentBlockDelta> deltaSince(const BlockListRef &older) const;
    // In order, without indexed look-ups.
    template <typename Visit>
    void forEach(Visit &&visit) const {
        int index = 0;
        if (_persistent) {
            for (const BlockPtr &block : *_persistent)
                visit(index++, block);
        } else if (_plain) {
            for (const BlockPtr &block : *_plain)
                visit(index++, block);
        }
    }

private:
    PersistentBlockListPtr _persistent;
    std::shared_ptr<const std::vector<BlockPtr>> _plain;
};

// The gap between two adjacent rows.
double spacingBetweenBlocks(const BlockNode &a, const BlockNode &b);
// The indent attribute clamped into 0..8.
int blockIndentLevel(const BlockNode &block);
// A text block of type quote or with the quoted attribute.
bool isQuoteBlock(const BlockNode &block);

// What tokenFor combines: the pair itself, so that no two states share a token.
struct MeasureToken {
    quint64 generation = 0;
    quint64 counter = 0;
    friend bool operator==(const MeasureToken &, const MeasureToken &) = default;
};

struct ExtentRecordResult {
    QString blockId;
    std::optional<int> index;
    std::optional<double> previousTop;
    double extentDelta = 0;
};

struct ExtentViewportAnchor {
    QString blockId;
    int index = 0;
    double top = 0;
};

class BlockExtentCache {
public:
    static constexpr double defaultBlockSpacing = 8.8;
    static constexpr double defaultEstimatedExtent = 48;

    // Every build hands the whole document block list. With the ids the document changes
    // since the last retained list added and removed (when the caller knows them all), a
    // list of another shape is followed without a pass over every block.
    void retainBlocks(const BlockListRef &blocks, const DocumentChangeSummary *changes = nullptr);
    // Synchronises the layout index with the visible blocks and returns it.
    const BlockLayoutIndex &layoutFor(const BlockListRef &blocks);
    // 0 for an empty list or row < 1; else the top of the row clamped into the list.
    double offsetFor(const BlockListRef &blocks, int row);
    std::optional<ExtentRecordResult> record(const QString &blockId, const MeasureToken &token, double extent);
    MeasureToken tokenFor(const QString &blockId) const;
    std::optional<ExtentViewportAnchor> captureViewportAnchor(double y) const;
    // Moves the anchor to its row's current top and returns how far it moved.
    std::optional<double> updateViewportAnchor(ExtentViewportAnchor &anchor) const;
    std::optional<double> currentLayoutTotalExtent() const;
    void updateContentWidth(std::optional<double> width);
    void clear();
    void removeBlock(const QString &blockId);

    double averageExtent() const;
    std::optional<double> measuredExtent(const QString &blockId) const;
    int measuredCount() const { return int(_extents.size()); }
    // The row of a block in the current layout.
    std::optional<int> rowOf(const QString &blockId) const;
    const BlockLayoutIndex *layoutIndex() const { return _layoutIndex ? &*_layoutIndex : nullptr; }
    std::optional<double> contentWidth() const { return _contentWidth; }
    quint64 generation() const { return _generation; }
    // How many full rebuilds of the index there were (for tests and benchmarks).
    int fullRebuildCount() const { return _fullRebuilds; }

private:
    static std::optional<qint64> measureSignatureFor(const BlockNode &block);
    void syncMeasureSignature(const BlockNode &block);
    void syncLayout(const BlockListRef &blocks);
    // The layout after blocks were inserted or removed, from the previous one; false when the
    // lists cannot tell what moved.
    bool spliceLayout(const BlockListRef &blocks);
    void raiseCounter(const QString &blockId) { ++_measureGenerations[blockId]; }

    QHash<QString, double> _extents;
    QHash<QString, quint64> _measureGenerations;
    QHash<QString, qint64> _measureSignatures;
    QSet<QString> _retainedIds;
    BlockListRef _retainedBlocks;
    BlockListRef _layoutBlocks;
    std::optional<BlockLayoutIndex> _layoutIndex;
    QHash<QString, int> _indexById; // plain lists only; a persistent list knows its ids
    std::optional<double> _layoutSpacing;
    double _extentSum = 0;
    quint64 _generation = 0;
    std::optional<double> _contentWidth;
    int _fullRebuilds = 0;
};

} // namespace zorv::richtext
