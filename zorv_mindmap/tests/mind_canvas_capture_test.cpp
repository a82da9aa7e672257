// Captures of the canvas with a sample map, kept as PNGs beside the test run: the
// map as shown, and with a node being edited.
#include "mind_views_fixtures.h"
#include "zorv_mindmap/style/mind_style.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

using namespace std::chrono_literals;

MindNodePtr captureSampleTree() {
    MindNodePtr todo = mmNode(QStringLiteral("写周报"));
    todo->info->isTodo = true;
    todo->info->isChecked = true;
    MindNodePtr linked = mmNode(QStringLiteral("参考资料"));
    linked->info->link = QStringLiteral("https://example.com");
    linked->info->linkTitle = QStringLiteral("示例");
    MindNodePtr formula = mmNode(QString());
    formula->info->formula = QStringLiteral("E = mc^2");
    formula->info->formulaWidth = 110;
    formula->info->formulaHeight = 36;
    MindNodePtr folded = mmNode(QStringLiteral("归档 📦"), {mmNode(QStringLiteral("2023")), mmNode(QStringLiteral("2024"))});
    folded->info->expand = false;
    return mmNode(QStringLiteral("项目计划 Plan"),
                  {mmNode(QStringLiteral("目标"), {mmNode(QStringLiteral("季度 OKR")), todo}),
                   mmNode(QStringLiteral("任务"), {linked, formula, folded}),
                   mmNode(QStringLiteral("风险"), {mmNode(QStringLiteral("人手不足"))})});
}

// Pixels of a colour inside a rectangle.
int captureCount(const QImage &image, const QRect &rect, const QColor &colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++count;
    return count;
}

TEST(MindCanvasCapture, SampleMapAndANodeBeingEdited) {
    MindCanvasFixture f(captureSampleTree(), QSize(1000, 700));
    f.canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    f.canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Bring the whole map into view: the root's left edge 60 from the left.
    const MindNodePtr root = f.controller->root();
    zorv::test::pump(30ms);
    const QRectF rootAt0 = root->getStackRect(*f.controller->layoutState().viewportSize, 0.0, 0.0, 1.0);
    f.controller->scrollState().jumpTo(
        QPointF(rootAt0.left() - 60, rootAt0.center().y() - f.viewport()->height() / 2.0));
    f.click(f.centre(QStringLiteral("任务")));
    zorv::test::pump(30ms);
    f.canvas->ensureBuilt();

    const QImage shot = f.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("zorv_mindmap_canvas.png"));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    const QPoint offset = f.viewport()->pos();
    const auto onShot = [&](const QRectF &r) { return r.toAlignedRect().translated(offset).adjusted(4, 4, -4, -4); };
    // The root's black box.
    const QRect rootBox = onShot(f.rect(QStringLiteral("项目计划 Plan")));
    EXPECT_GT(captureCount(shot, rootBox, QColor::fromRgb(0x000000)), rootBox.width() * rootBox.height() / 3);
    // The first branches in their colours.
    const struct {
        const char *node;
        QRgb colour;
    } branches[] = {{"目标", 0xF10505}, {"任务", 0xFF6400}, {"风险", 0xF4A101}};
    for (const auto &branch : branches) {
        const QRect box = onShot(f.rect(QString::fromUtf8(branch.node)));
        EXPECT_GT(captureCount(shot, box, QColor::fromRgb(branch.colour)), box.width() * box.height() / 3) << branch.node;
    }
    // Connector pixels between the root and its first branch, in the branch colour.
    const QRectF goal = f.rect(QStringLiteral("目标"));
    const QRectF rootRect = f.rect(QStringLiteral("项目计划 Plan"));
    const int midX = int((rootRect.right() + goal.left()) / 2) + offset.x();
    int connector = 0;
    for (int y = int(goal.top()); y <= int(rootRect.bottom()); ++y) {
        const QColor c = shot.pixelColor(midX, y + offset.y());
        if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
            ++connector;
    }
    EXPECT_GE(connector, 2);
    // The selected node's toolbar sits above it in the card colour.
    ASSERT_EQ(f.canvas->toolbars().size(), 1u);
    const QRect bar = f.canvas->toolbars().front().bar.toAlignedRect().translated(offset);
    EXPECT_GT(captureCount(shot, bar.adjusted(10, 2, -100, -2), QColor::fromRgb(0xE6E0E9)), 20);

    // The second capture: a node being edited, its editor over the box.
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.waitEditor());
    QTest::keyClicks(f.canvas->nodeEditor(), QStringLiteral(" 2025"));
    zorv::test::pump(30ms);
    f.canvas->ensureBuilt();
    const QImage editing = f.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString editingPath = QDir::current().absoluteFilePath(QStringLiteral("zorv_mindmap_canvas_editing.png"));
    ASSERT_TRUE(editing.save(editingPath));
    const QRectF edited = f.rect(QStringLiteral("任务 2025"));
    EXPECT_TRUE(edited.contains(QRectF(f.canvas->nodeEditor()->geometry())));
    EXPECT_EQ(f.canvas->nodeEditor()->text(), QStringLiteral("任务 2025"));
    // The box behind the editor keeps its colour; the editor's text is drawn on it.
    const QRect editedBox = onShot(edited);
    EXPECT_GT(captureCount(editing, editedBox, QColor::fromRgb(0xFF6400)), editedBox.width() * editedBox.height() / 3);
    EXPECT_LT(captureCount(editing, editedBox, QColor::fromRgb(0xFF6400)), editedBox.width() * editedBox.height());
}

} // namespace
} // namespace zorv::mindmap::test
