#pragma once
// The one map between screen coordinates and document positions of an editor view. Text
// surfaces and object surfaces register one entry per block path, block rows register their
// row box (for drag reorder), small controls register selection exclusions. Entries hold view
// keys and functions, never geometry: every query reads the current boxes. Rectangles and
// points are global (screen) coordinates unless named local.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/render_box.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

struct VerticalMoveResult {
    std::optional<int> offset; // in the same path; none when the move leaves it
    std::optional<double> x;   // the caret's local x before the move
    friend bool operator==(const VerticalMoveResult &, const VerticalMoveResult &) = default;
};

// One rendered block path. Immutable once built.
struct BlockEntry {
    QString blockId;
    int blockIndex = 0;
    PositionPath path;
    int textLength = 0; // an object surface gives 1
    ViewKeyPtr textKey;
    ViewKeyPtr hitTestKey; // a larger view that takes the hits of this path
    std::function<int(const QPointF &textLocal)> offsetForLocalPosition;
    std::function<TextOffsetRange(int offset)> wordRangeAt;
    std::function<std::optional<QRectF>(int offset)> caretRectAt;      // global
    std::function<std::optional<QRectF>(int offset)> localCaretRectAt; // text-local
    std::function<std::optional<QRectF>(int start, int end)> localComposingRectForRange;
    std::function<VerticalMoveResult(int offset, bool down, std::optional<double> preferredX)> verticalMoveAt;
    std::function<QPointF(const QPointF &hitLocal)> hitToTextMapper; // only with a hit-test key

    std::optional<RenderBoxGeometry> renderBox() const;
    std::optional<RenderBoxGeometry> hitTestBox() const;
    QPointF hitLocalToTextLocal(const QPointF &point) const;
};
using BlockEntryPtr = std::shared_ptr<const BlockEntry>;

struct BlockRowGeometryEntry {
    QString blockId;
    int blockIndex = 0;
    ViewKeyPtr rowKey;
    std::optional<RenderBoxGeometry> renderBox() const;
};
using BlockRowGeometryEntryPtr = std::shared_ptr<const BlockRowGeometryEntry>;

struct BlockTextInputGeometry {
    QSizeF size;
    QTransform transform; // the text box to global coordinates
    QRectF caretRect;     // text-local
    QRectF composingRect; // text-local; the caret rectangle without a composing range
    QRectF globalCaretRect;
};

enum class BlockReorderDropPlacement { before, after };

struct BlockReorderDropTarget {
    QString blockId;
    int blockIndex = 0;
    BlockReorderDropPlacement placement = BlockReorderDropPlacement::before;
    QRectF rect; // the row's global rectangle
};

class BlockGeometryRegistry {
public:
    // ---- registration ----
    // A new path goes to its place in the sorted list; a known one is replaced in place.
    void registerEntry(BlockEntry entry);
    // Only when the stored entry still has this text key.
    void unregisterEntry(const QString &blockId, const PositionPath &path, const ViewKeyPtr &textKey);
    void registerBlockRow(BlockRowGeometryEntry row);
    void unregisterBlockRow(const QString &blockId, const ViewKeyPtr &rowKey);
    void registerSelectionExclusion(const ViewKeyPtr &key);
    void unregisterSelectionExclusion(const ViewKeyPtr &key);
    // Drops the entries and rows of every block whose id is not kept.
    void retainBlocks(const QSet<QString> &blockIds);
    void retainBlocksWhere(const std::function<bool(const QString &blockId)> &keep);

    // ---- queries ----
    std::optional<DocumentPosition> positionFromGlobalOffset(const QPointF &point) const;
    std::optional<QRectF> caretRectForPosition(const DocumentPosition &position) const;
    std::optional<TextOffsetRange> wordRangeAt(const QString &blockId, int offset, const PositionPath &path) const;
    std::optional<TextOffsetRange> paragraphRange(const QString &blockId, const PositionPath &path) const;
    // The lowest bottom edge of all laid-out boxes.
    std::optional<double> contentExtent() const;
    bool isSelectionExcluded(const QPointF &point) const;
    std::optional<VerticalMoveResult> verticalMoveForPosition(const DocumentPosition &position, bool down,
                                                              std::optional<double> preferredX = std::nullopt) const;
    std::optional<BlockTextInputGeometry> textInputGeometryForPosition(
        const DocumentPosition &position, std::optional<TextOffsetRange> composingRange = std::nullopt) const;
    // The row registered for the id, only when it has that very index.
    BlockRowGeometryEntryPtr blockRowEntry(const QString &blockId, int blockIndex) const;
    std::optional<BlockReorderDropTarget> blockReorderDropTargetFromGlobalOffset(const QPointF &point) const;
    std::optional<BlockReorderDropTarget> blockReorderDropTargetAfterLastMountedRowInRange(int start, int end) const;

    // ---- inspection ----
    const std::vector<BlockEntryPtr> &entries() const { return _entries; }
    const std::vector<BlockRowGeometryEntryPtr> &rows() const { return _rows; }
    int exclusionCount() const { return int(_exclusions.size()); }
    BlockEntryPtr entryFor(const QString &blockId, const PositionPath &path) const;

private:
    struct EntryKey {
        QString blockId;
        PositionPath path;
        friend bool operator==(const EntryKey &, const EntryKey &) = default;
        friend size_t qHash(const EntryKey &key, size_t seed = 0) { return qHashMulti(seed, key.blockId, key.path); }
    };
    std::optional<DocumentPosition> clampToNearest(const QPointF &point) const;
    void insertSorted(BlockEntryPtr entry);
    void sortRows();

    std::vector<BlockEntryPtr> _entries;
    QHash<EntryKey, BlockEntryPtr> _entryMap;
    std::vector<BlockRowGeometryEntryPtr> _rows;
    QHash<QString, BlockRowGeometryEntryPtr> _rowMap;
    std::vector<ViewKeyPtr> _exclusions;
};

// The global rectangle of a view's box, or an empty rectangle at the fallback point.
QRectF globalRectForKey(const ViewKeyPtr &key, const QPointF &fallback);
// height × aspect ratio when the height is given and the product is finite and above 0.
std::optional<double> widthForHeight(std::optional<double> height, double aspectRatio);

} // namespace zorv::richtext
