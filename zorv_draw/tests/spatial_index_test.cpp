// The spatial index (scan and quad tree), the quad tree itself and fresh ids.
#include "routing_fixtures.h"
#include "zorv_draw/canvas/spatial_index.h"
#include "zorv_draw/utils/quad_tree.h"
#include "zorv_draw/utils/uuid_generator.h"

#include <QRegularExpression>
#include <QSet>

#include <numeric>
#include <random>

namespace zorv::draw {
namespace {

// Collects the ids in the order the index visits them, so comparing two results also compares
// their order.
QStringList queryIds(SpatialIndex &index, const QList<ElementPtr> &elements, const Rect &rect) {
    QStringList ids;
    index.query(elements, rect, [&](const ElementPtr &e) {
        ids << e->id();
        return true;
    });
    return ids;
}

// The reference answer for the index: visible elements whose bounds overlap the rectangle, in list
// order, with no tree and no early stop.
QStringList plainScan(const QList<ElementPtr> &elements, const Rect &rect) {
    QStringList ids;
    for (const ElementPtr &e : elements) {
        if (e->visible() && e->bounds().overlaps(rect))
            ids << e->id();
    }
    return ids;
}

// Shapes of every size on a square world, a tenth hidden, some without width or height.
QList<ElementPtr> randomBoard(int count, std::mt19937 &random) {
    std::uniform_real_distribution<double> where(-5000, 5000);
    std::uniform_real_distribution<double> size(0, 300);
    std::uniform_int_distribution<int> kind(0, 19);
    QList<ElementPtr> out;
    for (int i = 0; i < count; ++i) {
        const double x = where(random), y = where(random);
        // Each value has a chance of 1 in 20: 0 gives no width, 1 a width of 4000, 2 no height,
        // and 3 and 4 together make the hidden tenth. The very wide ones tend to cross the centre
        // lines of tree nodes and so stay high in the tree.
        const int k = kind(random);
        const double w = k == 0 ? 0 : (k == 1 ? 4000 : size(random));
        const double h = k == 2 ? 0 : size(random);
        out.append(test::rectElement(QString::number(i), {x, y, x + w, y + h}, test::onLayer("default", k != 3 && k != 4)));
    }
    return out;
}

TEST(SpatialIndex, TreeAndScanAnswerAsAPlainScan) {
    std::mt19937 random(20240517);
    for (const int count : {1000, 10000}) {
        SCOPED_TRACE(count);
        const QList<ElementPtr> board = randomBoard(count, random);
        // One index serves all queries on a board, which is what makes the build counts at the end
        // of the loop meaningful.
        SpatialIndex tree;                         // from 200 elements: the quad tree
        SpatialIndex scan(std::numeric_limits<int>::max()); // always the scan
        // Queries may start up to 1000 outside the area where the elements are placed, so the edge
        // of the tree is tested too.
        std::uniform_real_distribution<double> where(-6000, 6000);
        std::uniform_real_distribution<double> size(0, 2500);
        for (int q = 0; q < 300; ++q) {
            const double x = where(random), y = where(random);
            // Every third query is a box of 10 by 10, the size of a hit test; the others reach up
            // to 2500 on a side.
            const Rect rect = q % 3 == 0 ? Rect::fromCenter({x, y}, 10, 10) : Rect{x, y, x + size(random), y + size(random)};
            const QStringList expected = plainScan(board, rect);
            ASSERT_EQ(queryIds(tree, board, rect), expected) << q;
            ASSERT_EQ(queryIds(scan, board, rect), expected) << q;
        }
        // Points with the hit-test tolerance.
        for (int q = 0; q < 100; ++q) {
            const QPointF p(where(random), where(random));
            QStringList ids;
            tree.queryPoint(board, p, 5, [&](const ElementPtr &e) {
                ids << e->id();
                return true;
            });
            // A tolerance of 5 around a point is the same as a box of 10 by 10 centred on it.
            ASSERT_EQ(ids, plainScan(board, Rect::fromCenter(p, 10, 10)));
        }
        // 300 rectangle and 100 point queries share a single build.
        EXPECT_EQ(tree.treeBuilds(), 1u);
        EXPECT_EQ(scan.treeBuilds(), 0u);
    }
}

TEST(SpatialIndex, TreeFrom200ElementsKeptWhileTheListIsTheSame) {
    std::mt19937 random(7);
    // One element short of the limit, so the first query must not build a tree.
    QList<ElementPtr> board = randomBoard(199, random);
    const Rect all{-1e6, -1e6, 1e6, 1e6};
    SpatialIndex index;
    queryIds(index, board, all);
    EXPECT_EQ(index.treeBuilds(), 0u);
    // The append brings the list to exactly 200, the first size that uses the tree. Of the two
    // queries that follow, only the first builds it.
    board.append(test::rectElement("200th", {0, 0, 10, 10}));
    queryIds(index, board, all);
    queryIds(index, board, all);
    EXPECT_EQ(index.treeBuilds(), 1u);
    // A copy shares the list's data: the same list.
    const QList<ElementPtr> copy = board;
    queryIds(index, copy, all);
    EXPECT_EQ(index.treeBuilds(), 1u);
    // A changed list is a new list, even at the same size.
    board[5] = test::rectElement("replaced", {1, 1, 2, 2});
    EXPECT_TRUE(queryIds(index, board, all).contains("replaced"));
    EXPECT_EQ(index.treeBuilds(), 2u);
    // invalidate drops the tree.
    index.invalidate();
    queryIds(index, board, all);
    EXPECT_EQ(index.treeBuilds(), 3u);
    // A visitor may stop the walk.
    int seen = 0;
    index.query(board, all, [&](const ElementPtr &) { return ++seen < 4; });
    EXPECT_EQ(seen, 4);
}

TEST(SpatialIndex, EdgesInvisibleElementsAndOrder) {
    QList<ElementPtr> board;
    // 250 elements keep the list above 200, so the tree answers. Number i starts at x = 10 * i and
    // is 5 wide.
    for (int i = 0; i < 250; ++i)
        board.append(test::rectElement(QString::number(i), {i * 10.0, 0, i * 10.0 + 5, 5}));
    board.append(test::rectElement("hidden", {0, 0, 100, 100}, test::onLayer("default", false)));
    board.append(test::rectElement("point on the left edge", {300, 50, 300, 50}));
    board.append(test::rectElement("touching the right edge", {400, 20, 420, 30}));
    // Being first in the list but at x = 350, this element separates list order from position:
    // sorted by place it would come after number 30.
    board.prepend(test::rectElement("first", {350, 40, 360, 45}));
    const Rect rect{300, 0, 400, 100};
    SpatialIndex index;
    const QStringList ids = queryIds(index, board, rect);
    EXPECT_EQ(index.treeBuilds(), 1u);
    EXPECT_FALSE(ids.contains("hidden"));
    // Its left edge at 400 equals the right edge of the query, and sharing an edge is not
    // overlapping.
    EXPECT_FALSE(ids.contains("touching the right edge"));
    // The tree holds the centre of a zero-size element on the rectangle's left edge; the scan does not.
    EXPECT_TRUE(ids.contains("point on the left edge"));
    EXPECT_FALSE(plainScan(board, rect).contains("point on the left edge"));
    // In the list's order.
    EXPECT_EQ(ids.first(), "first");
    // Number 30 starts at x = 300, the left edge of the query; number 29 ends at 295 and is out.
    EXPECT_EQ(ids.mid(1, 3), (QStringList{"30", "31", "32"}));
    // Below the limit the scan leaves the point out.
    const QList<ElementPtr> small = board.mid(0, 10) + board.mid(board.size() - 2, 1);
    EXPECT_FALSE(queryIds(index, small, rect).contains("point on the left edge"));
}

TEST(SpatialIndex, BoundsThatAreNotFiniteNumbers) {
    std::mt19937 random(3);
    QList<ElementPtr> board = randomBoard(300, random);
    // Comparisons with NaN are false, so these bounds overlap nothing. The element must neither be
    // found nor upset the bounds of the tree for the others.
    board.prepend(test::rectElement("not a number", {NAN, 0, 10, 10}));
    // Placed in the middle of the list, so that finding it at the wrong place in the order would
    // show.
    board.insert(150, test::rectElement("endless", {-INFINITY, -INFINITY, INFINITY, INFINITY}));
    board.append(test::rectElement("endless to the right", {0, 0, INFINITY, 10}));
    SpatialIndex index;
    // The second rectangle lies far beyond all finite elements, so only the endless one can answer
    // there; the one that is endless to the right ends at y = 10.
    for (const Rect &rect : {Rect{-100, -100, 100, 100}, Rect{1e6, 1e6, 1e6 + 10, 1e6 + 10}, Rect{-5000, -5000, 5000, 5000}}) {
        const QStringList ids = queryIds(index, board, rect);
        EXPECT_EQ(ids, plainScan(board, rect));
        EXPECT_TRUE(ids.contains("endless"));
        EXPECT_FALSE(ids.contains("not a number"));
    }
    EXPECT_EQ(index.treeBuilds(), 1u);
}

TEST(QuadTree, SubdividesAboveEightEntriesDownToDepthEight) {
    QuadTree<int> tree(Rect{0, 0, 256, 256});
    // Eight entries are the most a node holds before it splits. All of them lie in the top left
    // quarter.
    for (int i = 0; i < 8; ++i)
        tree.insert(Rect{i * 4.0, 0, i * 4.0 + 2, 2}, i);
    EXPECT_FALSE(tree.hasChildren());
    // An entry straddling the centre lines stays in the parent.
    tree.insert(Rect{120, 120, 140, 140}, 8);
    ASSERT_TRUE(tree.hasChildren());
    // The count covers the entries of the node itself and not those of its children: the eight
    // small ones have moved down, and the one across x = 128 and y = 128 stays.
    EXPECT_EQ(tree.entryCount(), 1);
    EXPECT_EQ(tree.child(0).bounds(), (Rect{0, 0, 128, 128}));
    EXPECT_EQ(tree.child(3).bounds(), (Rect{128, 128, 256, 256}));
    EXPECT_EQ(tree.query(Rect{100, 100, 200, 200}), (std::vector<int>{8}));
    // Many entries at one point: nodes split down to depth eight, which keeps them all.
    QuadTree<int> deep(Rect{0, 0, 256, 256});
    // Halving 256 eight times leaves a node 1 unit wide, which still holds 0.25 to 0.5. So the
    // depth limit ends the splitting, not the size of the entries.
    for (int i = 0; i < 100; ++i)
        deep.insert(Rect{0.25, 0.25, 0.5, 0.5}, i);
    const QuadTree<int> *node = &deep;
    // The entries lie at the top left, so following child 0 leads to the node that holds them.
    while (node->hasChildren())
        node = &node->child(0);
    EXPECT_EQ(node->depth(), QuadTree<int>::kMaxDepth);
    EXPECT_EQ(node->entryCount(), 100);
    EXPECT_EQ(deep.query(Rect{0, 0, 1, 1}).size(), 100u);
    // Outside the node altogether: dropped.
    deep.insert(Rect{300, 300, 310, 310}, -1);
    // The query would reach the entry at 300 if it had been kept, so the unchanged 100 shows that
    // it was not stored.
    EXPECT_TRUE(deep.query(Rect{-1000, -1000, 1000, 1000}).size() == 100u);
}

TEST(QuadTree, EachValueFoundOnceInNodeOrder) {
    QuadTree<int> tree(Rect{0, 0, 100, 100});
    // The remainder is at most 96, so with 3 added an entry ends by 99 and lies inside the tree.
    // Forty entries force splits, with some in children and some across centre lines.
    for (int i = 0; i < 40; ++i)
        tree.insert(Rect{double(i * 2 % 97), double(i * 7 % 97), double(i * 2 % 97) + 3, double(i * 7 % 97) + 3}, i);
    std::vector<int> all = tree.query(Rect{0, 0, 100, 100});
    // Values come back in node order, not in the order of insertion, so they are sorted first. A
    // value found twice or missed would then differ from 0 to 39.
    std::sort(all.begin(), all.end());
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(all, expected);
}

TEST(UuidGenerator, VersionFourIds) {
    // The third group must start with the version digit 4, and the fourth with 8, 9, a or b, which
    // marks the variant.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = UuidGenerator::create();
        // 32 digits and 4 dashes. The size check also rules out a line break at the end, which the
        // $ of the pattern would accept.
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set keeps one of each id, so a single repeat would make it smaller than 2000.
    EXPECT_EQ(seen.size(), 2000);
}

} // namespace
} // namespace zorv::draw
