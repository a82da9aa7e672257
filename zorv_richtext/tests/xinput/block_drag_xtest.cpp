// The drag handle under real X input: hovering a row shows its handle, a drag of the third of
// five rows shows the snapshot and the drop line and drops it after the first; a click on the
// handle opens the block menu, whose copy item puts the block's text on the clipboard.
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/row_chrome.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "x_input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

using test::XInput;

class BlockDragOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XInput::available())
            GTEST_SKIP() << "needs an X display and xdotool";
    }
};

BlockRowChrome *xChrome(const test::EditorHarness &harness, const QString &id) {
    const auto &rows = harness.editor->privateState().rows;
    const auto it = rows.find(id);
    return it == rows.end() ? nullptr : dynamic_cast<BlockRowChrome *>(it->second.node.get());
}

QPoint xScreen(const test::EditorHarness &harness, const QString &id, QPointF local) {
    return xChrome(harness, id)->box()->renderBox()->localToGlobal(local).toPoint();
}

QPoint xRowPoint(const test::EditorHarness &harness, const QString &id, double fraction) {
    const QSizeF size = xChrome(harness, id)->box()->size();
    return xScreen(harness, id, QPointF(size.width() / 2, size.height() * fraction));
}

QStringList xOrder(const test::EditorHarness &harness) {
    QStringList ids;
    harness.controller.document()->forEachBlock([&](int, const BlockPtr &b) { ids << b->id(); });
    return ids;
}

TEST_F(BlockDragOnX, ADragWithPreviewAndLineDropsTheThirdRowAfterTheFirst) {
    test::EditorHarness harness(test::paragraphs(5), QSize(800, 600));
    test::showEditorForInput(harness);
    XInput::moveTo(xRowPoint(harness, "b2", 0.5));
    ASSERT_TRUE(XInput::waitUntil([&] { return xChrome(harness, "b2")->handle()->targetOpacity() > 0.7; }));
    const QPoint handle = xScreen(harness, "b2", xChrome(harness, "b2")->handleRect().center());
    XInput::moveTo(handle);
    XInput::down();
    const QPoint target = xRowPoint(harness, "b0", 0.8);
    for (int step = 1; step <= 5; ++step)
        XInput::moveTo(handle + (target - handle) * step / 5);
    ASSERT_TRUE(XInput::waitUntil([&] {
        BlockDragHandle *h = xChrome(harness, "b2")->handle();
        return h->isDragging() && h->dropTarget() && h->dropTarget()->insertionIndex == 1;
    }));
    harness.pump();
    BlockDragHandle *dragging = xChrome(harness, "b2")->handle();
    ASSERT_NE(dragging->dragPreview(), nullptr);
    ASSERT_NE(dragging->dropIndicator(), nullptr);
    EXPECT_TRUE(dragging->dragPreview()->isVisible());
    EXPECT_TRUE(dragging->dropIndicator()->isVisible());
    // The line lies on the first row's bottom edge.
    const QRect line = dragging->dropIndicator()->geometry();
    const QPoint bottom = harness.window->mapFromGlobal(xRowPoint(harness, "b0", 1.0));
    EXPECT_NEAR(line.center().y(), bottom.y(), 2);
    XInput::up();
    ASSERT_TRUE(XInput::waitUntil([&] { return xOrder(harness) == QStringList({"b0", "b2", "b1", "b3", "b4"}); }));
    harness.pump();
    EXPECT_EQ(harness.editor->overlayHost()->entryCount(), 0);
    EXPECT_TRUE(harness.controller.canUndo());
}

TEST_F(BlockDragOnX, AClickOnTheHandleOpensTheMenuAndItsCopyItemCopies) {
    test::EditorHarness harness({test::para("a", "第一段"), test::para("b", "第二段 🙂 text")}, QSize(800, 600));
    test::showEditorForInput(harness);
    harness.placeCaret("a", 1);
    harness.pump();
    const std::optional<DocumentSelection> caret = harness.controller.selection();
    XInput::moveTo(xRowPoint(harness, "b", 0.5));
    XInput::settle(60);
    XInput::moveTo(xScreen(harness, "b", xChrome(harness, "b")->handleRect().center()));
    XInput::click();
    PopupMenuItemRow *copy = nullptr;
    ASSERT_TRUE(XInput::waitUntil([&] {
        // The row class has no meta-object of its own: rows are picked out by their real type.
        for (QWidget *w : harness.window->findChildren<QWidget *>())
            if (auto *row = dynamic_cast<PopupMenuItemRow *>(w);
                row && row->isVisible() && row->content().label == QStringLiteral("复制块内容"))
                copy = row;
        return copy != nullptr;
    }));
    EXPECT_EQ(harness.controller.selection(), caret); // the handle is no text
    XInput::moveTo(copy->mapToGlobal(copy->rect().center()));
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("第二段 🙂 text"); }));
    EXPECT_EQ(harness.editor->overlayHost()->routeCount(), 0);
}

} // namespace
} // namespace zorv::richtext
