// PNG export: its size, the map copied fully expanded at zoom 1, nothing of the
// editor's selection, and maps too large for one image.
#include "mind_views_fixtures.h"
#include "zorv_mindmap/utils/mind_png_export.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

// Runs the export; answers the decoded image (null when the callback got nothing).
QImage exportImage(MindMapController &controller, double ratio, int *calls = nullptr) {
    QByteArray bytes;
    MindExportContext context;
    context.devicePixelRatio = ratio;
    context.surfaceColor = QColor::fromRgb(0xFEF7FF);
    zorv::test::run(exportMindPng(context, controller, [&](QByteArray png) -> QCoro::Task<> {
        bytes = png;
        if (calls)
            ++*calls;
        co_return;
    }));
    return QImage::fromData(bytes, "PNG");
}

// The tree's size when every branch is open, at zoom 1.
QSizeF exportExpandedSize(const MindNodePtr &tree) {
    MindFixture copy(tree);
    copy.controller->root()->visitChildren([](MindNode &n) { n.info->expand = true; });
    copy.controller->layout();
    return copy.controller->root()->treeSize;
}

TEST(MindPngExport, SizeIsTheTreePlusMarginsTimesTheRatio) {
    for (const double ratio : {1.0, 2.0}) {
        MindFixture f(mmSampleTree());
        const QSizeF tree = f.controller->root()->treeSize;
        const QImage image = exportImage(*f.controller, ratio);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), int(std::ceil((tree.width() + 64) * ratio)));
        EXPECT_EQ(image.height(), int(std::ceil((tree.height() + 64) * ratio)));
        // The margin has the theme's surface colour; the root's box is black.
        EXPECT_EQ(image.pixelColor(5, 5), QColor::fromRgb(0xFEF7FF));
        const MindNodePtr root = f.controller->root();
        const QPointF inRoot = (QPointF(32, 32) + root->position + QPointF(6, 4)) * ratio;
        EXPECT_EQ(image.pixelColor(inRoot.toPoint()), QColor::fromRgb(0x000000));
    }
    // A single root: its box plus 32 on each side.
    MindFixture solo(mmNode(QStringLiteral("独")));
    const QSizeF box = solo.controller->root()->size;
    const QImage image = exportImage(*solo.controller, 1.0);
    EXPECT_EQ(image.size(), QSize(int(std::ceil(box.width() + 64)), int(std::ceil(box.height() + 64))));
}

// A new map's empty root tells how to fill it ("按空格键编辑", faint on its box) on the canvas,
// and the export draws the box alone.
TEST(MindPngExport, AnEmptyNodesHintShowsOnTheCanvasButNotInTheExport) {
    auto light = [](const QImage &image, const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixelColor(x, y).lightness() > 60;
        return n;
    };
    MindCanvasFixture f(mmNode(QString()));
    f.canvas->ensureBuilt();
    const MindNodePtr root = f.controller->root();
    const QRect box = f.canvas->nodeRect(root).value_or(QRectF()).toAlignedRect().adjusted(6, 6, -6, -6);
    ASSERT_FALSE(box.isEmpty());
    const QImage shown = f.viewport()->grab().toImage();
    EXPECT_GT(light(shown, box), 30) << "no hint on the empty root";

    const QImage image = exportImage(*f.controller, 1.0);
    ASSERT_FALSE(image.isNull());
    const QRect exported = QRectF(QPointF(32, 32) + root->position, root->size).toAlignedRect().adjusted(6, 6, -6, -6);
    EXPECT_EQ(light(image, exported), 0) << "the hint reached the export";
}

TEST(MindPngExport, CollapsedBranchesAreExportedExpandedAndTheEditorKeepsThem) {
    MindCanvasFixture f(mmSampleTree());
    const MindNodePtr b = f.find(QStringLiteral("B"));
    f.controller->toggleExpand(b);
    const QSizeF expanded = exportExpandedSize(mmSampleTree());
    ASSERT_LT(f.controller->root()->treeSize.height(), expanded.height());
    const QImage image = exportImage(*f.controller, 1.0);
    EXPECT_EQ(image.height(), int(std::ceil(expanded.height() + 64)));
    EXPECT_TRUE(f.find(QStringLiteral("B"))->isCollapsed());
}

TEST(MindPngExport, IndependentOfZoomScrollAndSelection) {
    MindCanvasFixture plain(mmSampleTree());
    const QImage reference = exportImage(*plain.controller, 1.0);
    MindCanvasFixture f(mmSampleTree());
    // A node selected with its toolbar, a rubber band showing, zoomed to 2.5 and scrolled.
    f.click(f.centre(QStringLiteral("B1")));
    ASSERT_EQ(f.canvas->toolbars().size(), 1u);
    while (f.controller->scale < 2.45)
        f.canvas->zoom(QPointF(10, 10), -1);
    f.controller->scrollState().jumpTo(QPointF(120, 40));
    f.canvas->state().showSelectRect = true;
    const QImage image = exportImage(*f.controller, 1.0);
    EXPECT_EQ(image.size(), reference.size());
    EXPECT_EQ(image, reference); // no selection border, toolbar or band
    EXPECT_DOUBLE_EQ(f.controller->scale, 2.5);
    // No blue selection pixel anywhere.
    bool blue = false;
    for (int y = 0; y < image.height() && !blue; ++y)
        for (int x = 0; x < image.width() && !blue; ++x)
            blue = image.pixelColor(x, y) == QColor::fromRgb(0x2196F3);
    EXPECT_FALSE(blue);
}

TEST(MindPngExport, ConnectorsAreTwoPixelsWide) {
    MindFixture f(mmSampleTree());
    const QImage image = exportImage(*f.controller, 1.0);
    const MindNodePtr root = f.controller->root();
    const MindNodePtr a = f.find(QStringLiteral("A"));
    // Just right of the root's box, on its middle line: the three branches' straight starts,
    // the last one (branch 2) on top, 2 pixels thick.
    const int x = int(32 + root->position.x() + root->size.width() + 4);
    const int middle = int(32 + root->position.y() + root->size.height() / 2);
    int ink = 0;
    for (int y = middle - 6; y <= middle + 6; ++y)
        if (image.pixelColor(x, y) != QColor::fromRgb(0xFEF7FF))
            ++ink;
    EXPECT_GE(ink, 2);
    EXPECT_LE(ink, 3);
    const QColor top = image.pixelColor(x, middle);
    EXPECT_GT(top.red(), 200);
    EXPECT_GT(top.green(), 120); // #F4A101
    EXPECT_LT(top.blue(), 60);
    // A's own connector, near A's left edge, is red.
    const QPointF nearA(32 + a->position.x() + 1, std::floor(32 + a->position.y() + a->size.height() / 2));
    const QColor aInk = image.pixelColor(nearA.toPoint());
    EXPECT_GT(aInk.red(), 200);
    EXPECT_LT(aInk.green(), 80);
}

TEST(MindPngExport, LargeMapsLowerTheRatioAndHugeOnesFailWithoutOutput) {
    EXPECT_EQ(mindExportPixelRatio(QSizeF(1000, 800), 2.0), 2.0);
    EXPECT_NEAR(*mindExportPixelRatio(QSizeF(1000, 20000), 2.0), 16384.0 / 20000, 1e-3);
    EXPECT_LE(*mindExportPixelRatio(QSizeF(16000, 16000), 1.0) * 16000, 16384);
    const double areaRatio = *mindExportPixelRatio(QSizeF(16000, 16000), 1.0);
    EXPECT_LE(std::ceil(16000 * areaRatio) * std::ceil(16000 * areaRatio), double(1 << 28));
    EXPECT_FALSE(mindExportPixelRatio(QSizeF(1000, 70000), 1.0).has_value());

    // 700 leaves under one root: about 34,000 points tall, drawn below 16,384 pixels.
    MindNodePtr tall = mmNode(QStringLiteral("根"));
    for (int i = 0; i < 700; ++i)
        tall->addNodeToChildren(mmNode(QStringLiteral("叶 %1").arg(i)));
    MindFixture f(tall);
    const QImage image = exportImage(*f.controller, 2.0);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.height(), 16384);
    EXPECT_LE(double(image.width()) * image.height(), double(1 << 28));

    // 2,000 leaves would need less than a quarter pixel per point: a clear error, no output.
    MindNodePtr huge = mmNode(QStringLiteral("根"));
    for (int i = 0; i < 2000; ++i)
        huge->addNodeToChildren(mmNode(QStringLiteral("叶 %1").arg(i)));
    MindFixture g(huge);
    int calls = 0;
    QByteArray bytes;
    MindExportContext context;
    try {
        zorv::test::run(exportMindPng(context, *g.controller, [&](QByteArray png) -> QCoro::Task<> {
            bytes = png;
            ++calls;
            co_return;
        }));
        ADD_FAILURE() << "no error";
    } catch (const MindExportError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("思维导图太大，无法导出为图片"));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(bytes.isEmpty());
}

} // namespace
} // namespace zorv::mindmap::test
