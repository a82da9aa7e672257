// The geometry registry over fake view keys: containment edges, overlapping boxes, the clamp
// step, stale unregistering, input geometry and drop targets.
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <gtest/gtest.h>

#include <random>

using namespace zorv::richtext;

namespace {

// A view whose box is a plain rectangle in global coordinates, or none.
struct RegistryFakeKey : ViewKey {
    std::optional<QRectF> rect;
    explicit RegistryFakeKey(std::optional<QRectF> r) : rect(r) {}
    std::optional<RenderBoxGeometry> renderBox() const override {
        if (!rect)
            return std::nullopt;
        return RenderBoxGeometry{rect->size(), QTransform::fromTranslate(rect->left(), rect->top())};
    }
};

std::shared_ptr<RegistryFakeKey> registryKey(std::optional<QRectF> rect) {
    return std::make_shared<RegistryFakeKey>(rect);
}

// An entry whose offset under a local point is its x (the last point is kept).
BlockEntry registryEntry(const QString &id, int index, const ViewKeyPtr &key, int textLength = 100,
                         std::shared_ptr<QPointF> lastPoint = nullptr) {
    BlockEntry e;
    e.blockId = id;
    e.blockIndex = index;
    e.path = PositionPath::blockText(id);
    e.textLength = textLength;
    e.textKey = key;
    e.offsetForLocalPosition = [lastPoint](const QPointF &p) {
        if (lastPoint)
            *lastPoint = p;
        return int(p.x());
    };
    e.caretRectAt = [key](int offset) -> std::optional<QRectF> {
        const auto box = key->renderBox();
        if (!box)
            return std::nullopt;
        return QRectF(box->globalOrigin() + QPointF(offset, 0), QSizeF(1.5, 20));
    };
    e.localCaretRectAt = [](int offset) -> std::optional<QRectF> { return QRectF(offset, 2, 1.5, 20); };
    e.localComposingRectForRange = [](int start, int end) -> std::optional<QRectF> {
        return QRectF(start, 2, end - start, 20);
    };
    e.wordRangeAt = [](int offset) { return TextOffsetRange{offset - 1, offset + 1}; };
    e.verticalMoveAt = [](int offset, bool down, std::optional<double>) {
        return VerticalMoveResult{down ? offset + 10 : offset - 10, 3.0};
    };
    return e;
}

} // namespace

TEST(BlockGeometryRegistry, RightAndBottomEdgesAreOutsideTextBoxesButInsideExclusions) {
    BlockGeometryRegistry registry;
    registry.registerEntry(registryEntry("a", 0, registryKey(QRectF(100, 100, 50, 20))));
    // Inside: the offset is the local x.
    EXPECT_EQ(registry.positionFromGlobalOffset({110, 105})->offset, 10);
    EXPECT_EQ(registry.positionFromGlobalOffset({100, 100})->offset, 0);
    // On the right edge: not inside; the clamp step counts that edge in the box's span and
    // probes at the point's x.
    EXPECT_EQ(registry.positionFromGlobalOffset({150, 105})->offset, 50);
    // On the bottom edge: not inside; the clamp step finds the box at distance 0, level
    // with it, so it probes one pixel inside the top.
    const auto point = std::make_shared<QPointF>();
    BlockGeometryRegistry probing;
    probing.registerEntry(registryEntry("a", 0, registryKey(QRectF(100, 100, 50, 20)), 100, point));
    EXPECT_EQ(probing.positionFromGlobalOffset({120, 120})->offset, 20);
    EXPECT_EQ(*point, QPointF(20, 1));

    const auto exclusion = registryKey(QRectF(0, 0, 10, 10));
    registry.registerSelectionExclusion(exclusion);
    EXPECT_TRUE(registry.isSelectionExcluded({10, 10}));
    EXPECT_TRUE(registry.isSelectionExcluded({0, 0}));
    EXPECT_FALSE(registry.isSelectionExcluded({10.5, 5}));
    registry.unregisterSelectionExclusion(exclusion);
    EXPECT_FALSE(registry.isSelectionExcluded({5, 5}));
}

TEST(BlockGeometryRegistry, OverlappingBoxesGoToTheNearerCentreThenTheFirstEntry) {
    BlockGeometryRegistry registry;
    // A table cell inside its table: the cell's centre is nearer to points inside the cell.
    registry.registerEntry(registryEntry("table", 1, registryKey(QRectF(0, 0, 400, 200))));
    BlockEntry cell = registryEntry("table", 1, registryKey(QRectF(10, 10, 100, 40)));
    cell.path = PositionPath::tableCellText("table", 0, 0);
    registry.registerEntry(cell);
    EXPECT_TRUE(registry.positionFromGlobalOffset({50, 30})->path.isTableCellText());
    EXPECT_TRUE(registry.positionFromGlobalOffset({300, 150})->path.isBlockText());
    // Equal distances: the entry that sorts first (block index, then path) wins.
    BlockGeometryRegistry ties;
    ties.registerEntry(registryEntry("late", 5, registryKey(QRectF(0, 0, 100, 100))));
    ties.registerEntry(registryEntry("early", 2, registryKey(QRectF(0, 0, 100, 100))));
    EXPECT_EQ(ties.positionFromGlobalOffset({10, 10})->blockId, QStringLiteral("early"));
}

TEST(BlockGeometryRegistry, TheClampStep) {
    const auto point = std::make_shared<QPointF>();
    BlockGeometryRegistry registry;
    registry.registerEntry(registryEntry("a", 0, registryKey(QRectF(100, 100, 50, 20)), 42, point));
    struct Case {
        QPointF at;
        int offset;
    };
    const Case cases[] = {
        {{120, 50}, 20},   // above, within the span: probe one pixel inside the top
        {{100, 50}, 0},    // the left edge counts as within the span
        {{150, 50}, 50},   // and so does the right edge
        {{120, 300}, 20},  // below: probe one pixel inside the bottom
        {{400, 50}, 42},   // right of the box: the end, whatever the height
        {{400, 300}, 42},
        {{20, 300}, 42},   // left of it and below: the end
        {{20, 50}, 0},     // left of it and above: the start
        {{20, 110}, 0},    // left of it, level with it: the start
    };
    for (const Case &c : cases)
        EXPECT_EQ(registry.positionFromGlobalOffset(c.at)->offset, c.offset) << c.at.x() << "," << c.at.y();
    registry.positionFromGlobalOffset({120, 50});
    EXPECT_EQ(*point, QPointF(20, 1));
    registry.positionFromGlobalOffset({120, 300});
    EXPECT_EQ(*point, QPointF(20, 19));
    // An empty entry and an empty registry.
    BlockGeometryRegistry empty;
    EXPECT_FALSE(empty.positionFromGlobalOffset({0, 0}));
    empty.registerEntry(registryEntry("x", 0, registryKey(QRectF(0, 0, 10, 10)), 0));
    EXPECT_EQ(empty.positionFromGlobalOffset({5, 5})->offset, 0);
    // Boxes that are not laid out are skipped.
    BlockGeometryRegistry unlaid;
    unlaid.registerEntry(registryEntry("x", 0, registryKey(std::nullopt)));
    EXPECT_FALSE(unlaid.positionFromGlobalOffset({5, 5}));
    EXPECT_FALSE(unlaid.contentExtent());
}

TEST(BlockGeometryRegistry, LookupsByBlockIdAndPath) {
    BlockGeometryRegistry registry;
    const auto key = registryKey(QRectF(10, 20, 100, 40));
    registry.registerEntry(registryEntry("a", 3, key, 7));
    const DocumentPosition here = DocumentPosition::text("a", 99, 4); // the index takes no part
    EXPECT_EQ(registry.caretRectForPosition(here), QRectF(14, 20, 1.5, 20));
    EXPECT_EQ(registry.wordRangeAt("a", 4, PositionPath::blockText("a")), (TextOffsetRange{3, 5}));
    EXPECT_EQ(registry.paragraphRange("a", PositionPath::blockText("a")), (TextOffsetRange{0, 7}));
    EXPECT_EQ(registry.verticalMoveForPosition(here, true)->offset, 14);
    EXPECT_EQ(registry.contentExtent(), 60.0);
    // A block without a mounted entry gives nothing.
    const DocumentPosition elsewhere = DocumentPosition::text("b", 3, 1);
    EXPECT_FALSE(registry.caretRectForPosition(elsewhere));
    EXPECT_FALSE(registry.wordRangeAt("b", 1, PositionPath::blockText("b")));
    EXPECT_FALSE(registry.verticalMoveForPosition(elsewhere, false));
    EXPECT_FALSE(registry.caretRectForPosition(DocumentPosition::code("a", 3, 1))); // another path
}

TEST(BlockGeometryRegistry, AStaleSurfaceCannotRemoveItsReplacement) {
    BlockGeometryRegistry registry;
    const auto old = registryKey(QRectF(0, 0, 10, 10));
    const auto replacement = registryKey(QRectF(0, 0, 20, 10));
    registry.registerEntry(registryEntry("a", 0, old));
    registry.registerEntry(registryEntry("a", 0, replacement));
    EXPECT_EQ(registry.entries().size(), 1u);
    registry.unregisterEntry("a", PositionPath::blockText("a"), old);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries().front()->textKey, replacement);
    registry.unregisterEntry("a", PositionPath::blockText("a"), replacement);
    EXPECT_TRUE(registry.entries().empty());

    const auto rowKey = registryKey(QRectF(0, 0, 10, 10));
    registry.registerBlockRow({"a", 4, rowKey});
    EXPECT_TRUE(registry.blockRowEntry("a", 4));
    EXPECT_FALSE(registry.blockRowEntry("a", 5));
    registry.unregisterBlockRow("a", registryKey(QRectF()));
    EXPECT_TRUE(registry.blockRowEntry("a", 4));
    registry.unregisterBlockRow("a", rowKey);
    EXPECT_FALSE(registry.blockRowEntry("a", 4));
}

TEST(BlockGeometryRegistry, EntriesStayInDocumentOrderThroughRandomRegistrations) {
    // Table cells of two tables and plain blocks, registered, replaced and dropped in random
    // order: the list is always what a stable sort by block index and path gives.
    std::mt19937 random(20261218);
    BlockGeometryRegistry registry;
    std::vector<BlockEntryPtr> expected; // in registration order
    const auto key = registryKey(QRectF(0, 0, 10, 10));
    for (int step = 0; step < 600; ++step) {
        const int index = int(random() % 6);
        const QString id = QStringLiteral("b%1").arg(index);
        BlockEntry entry = registryEntry(id, index, key);
        if (index % 2)
            entry.path = PositionPath::tableCellText(id, int(random() % 9), int(random() % 3));
        const bool drop = random() % 4 == 0;
        const auto same = std::find_if(expected.begin(), expected.end(), [&](const BlockEntryPtr &e) {
            return e->blockId == entry.blockId && e->path == entry.path;
        });
        if (drop) {
            registry.unregisterEntry(entry.blockId, entry.path, key);
            if (same != expected.end())
                expected.erase(same);
        } else {
            registry.registerEntry(entry);
            if (same != expected.end())
                *same = registry.entryFor(entry.blockId, entry.path);
            else
                expected.push_back(registry.entryFor(entry.blockId, entry.path));
        }
        std::vector<BlockEntryPtr> sorted = expected;
        std::stable_sort(sorted.begin(), sorted.end(), [](const BlockEntryPtr &a, const BlockEntryPtr &b) {
            return a->blockIndex != b->blockIndex ? a->blockIndex < b->blockIndex
                                                  : PositionPath::compare(a->path, b->path) < 0;
        });
        ASSERT_EQ(registry.entries(), sorted) << "step " << step;
    }
}

TEST(BlockGeometryRegistry, RetainBlocksDropsHiddenAndDeletedBlocks) {
    BlockGeometryRegistry registry;
    for (int i = 0; i < 4; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        registry.registerEntry(registryEntry(id, i, registryKey(QRectF(0, i * 30, 100, 20))));
        registry.registerBlockRow({id, i, registryKey(QRectF(0, i * 30, 100, 20))});
    }
    registry.retainBlocks({"b0", "b2"});
    ASSERT_EQ(registry.entries().size(), 2u);
    EXPECT_EQ(registry.entries()[1]->blockId, QStringLiteral("b2"));
    EXPECT_EQ(registry.rows().size(), 2u);
    EXPECT_FALSE(registry.blockRowEntry("b1", 1));
}

TEST(BlockGeometryRegistry, TextInputGeometry) {
    BlockGeometryRegistry registry;
    registry.registerEntry(registryEntry("a", 0, registryKey(QRectF(10, 20, 100, 40))));
    const DocumentPosition caret = DocumentPosition::text("a", 0, 5);
    const auto plain = registry.textInputGeometryForPosition(caret);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->caretRect, QRectF(5, 2, 1.5, 20));
    EXPECT_EQ(plain->composingRect, plain->caretRect);
    EXPECT_EQ(plain->globalCaretRect, QRectF(15, 22, 1.5, 20));
    EXPECT_EQ(plain->size, QSizeF(100, 40));
    EXPECT_EQ(registry.textInputGeometryForPosition(caret, TextOffsetRange{2, 6})->composingRect,
              QRectF(2, 2, 4, 20));
    // Empty, reversed or negative ranges do not count.
    for (const TextOffsetRange range : {TextOffsetRange{3, 3}, TextOffsetRange{6, 2}, TextOffsetRange{-1, 4}})
        EXPECT_EQ(registry.textInputGeometryForPosition(caret, range)->composingRect, plain->caretRect);
    BlockGeometryRegistry unlaid;
    unlaid.registerEntry(registryEntry("a", 0, registryKey(std::nullopt)));
    EXPECT_FALSE(unlaid.textInputGeometryForPosition(caret));
}

TEST(BlockGeometryRegistry, DropTargets) {
    BlockGeometryRegistry registry;
    EXPECT_FALSE(registry.blockReorderDropTargetFromGlobalOffset({0, 0}));
    // Rows at 0..40, 50..90, 100..140 (registered out of order).
    registry.registerBlockRow({"c", 2, registryKey(QRectF(0, 100, 200, 40))});
    registry.registerBlockRow({"a", 0, registryKey(QRectF(0, 0, 200, 40))});
    registry.registerBlockRow({"b", 1, registryKey(QRectF(0, 50, 200, 40))});
    registry.registerBlockRow({"hidden", 3, registryKey(std::nullopt)});
    struct Case {
        double y;
        QString id;
        BlockReorderDropPlacement placement;
    };
    const auto before = BlockReorderDropPlacement::before;
    const auto after = BlockReorderDropPlacement::after;
    const Case cases[] = {
        {-30, "a", before}, {0, "a", before},  {19, "a", before}, {20, "a", after},  {44, "a", after},
        {45, "b", before},  {46, "b", before}, {70, "b", after},  {140, "c", after}, {900, "c", after},
    };
    for (const Case &c : cases) {
        const auto target = registry.blockReorderDropTargetFromGlobalOffset({10, c.y});
        ASSERT_TRUE(target);
        EXPECT_EQ(target->blockId, c.id) << c.y;
        EXPECT_EQ(target->placement, c.placement) << c.y;
    }
    EXPECT_EQ(registry.blockReorderDropTargetFromGlobalOffset({10, 70})->rect, QRectF(0, 50, 200, 40));
    const auto last = registry.blockReorderDropTargetAfterLastMountedRowInRange(0, 4);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->blockId, QStringLiteral("c"));
    EXPECT_EQ(last->placement, after);
    EXPECT_EQ(registry.blockReorderDropTargetAfterLastMountedRowInRange(0, 2)->blockId, QStringLiteral("b"));
    EXPECT_FALSE(registry.blockReorderDropTargetAfterLastMountedRowInRange(2, 2));
    EXPECT_FALSE(registry.blockReorderDropTargetAfterLastMountedRowInRange(3, 4));
}

TEST(BlockGeometryRegistry, SmallGeometryFunctions) {
    EXPECT_EQ(globalRectForKey(registryKey(QRectF(1, 2, 3, 4)), {9, 9}), QRectF(1, 2, 3, 4));
    EXPECT_EQ(globalRectForKey(registryKey(std::nullopt), {9, 9}), QRectF(9, 9, 0, 0));
    EXPECT_EQ(widthForHeight(100, 1.5), 150.0);
    EXPECT_FALSE(widthForHeight(std::nullopt, 1.5));
    EXPECT_FALSE(widthForHeight(0, 1.5));
    EXPECT_FALSE(widthForHeight(100, std::numeric_limits<double>::infinity()));
}
