// A code block under real X input: the copy button puts the code on the X clipboard, and a
// sideways wheel over a long line scrolls the code inside its row.
#include "widgets/code/code_block_renderer.h"
#include "widgets/editor_fixtures.h"
#include "xinput/x_input.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

using test::XInput;

TEST(CodeBlockXInput, CopyButtonFillsTheClipboardAndAWheelScrollsSideways) {
    if (!XInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    const QString code = QStringLiteral("fn main() {\n    let wide = \"") + QString(300, u'w') + QStringLiteral("\";\n}");
    test::EditorHarness harness({test::para("p", "before"), CodeBlockNode::create("c", CodeBlockFields{code, "rust"})},
                                QSize(800, 700));
    test::showEditorForInput(harness);
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    BlockRenderNode *node = harness.editor->builtRowNode("c");
    ASSERT_NE(node, nullptr);
    std::optional<CodeBlockRowProbe> probe = codeBlockRowProbe(*node);
    ASSERT_TRUE(probe);
    const QPoint copy = node->box()->renderBox()->localToGlobal(probe->copyButton.center()).toPoint();
    XInput::moveTo(copy);
    XInput::settle();
    XInput::click();
    EXPECT_TRUE(XInput::waitUntil([&] {
        harness.pump();
        return QGuiApplication::clipboard()->text() == code;
    }));
    // The press moved no caret into the code.
    EXPECT_TRUE(!harness.controller.selection() || harness.controller.selection()->extent.blockId != "c");

    // Shift and the wheel over the code frame: the code scrolls, the editor stays.
    const double editorOffset = harness.editor->scrollOffset();
    const QPoint frame = node->box()->renderBox()->localToGlobal(probe->frame.center()).toPoint();
    XInput::moveTo(frame);
    XInput::settle();
    XInput::run({QStringLiteral("keydown"), QStringLiteral("shift")});
    XInput::wheelDown(3);
    XInput::run({QStringLiteral("keyup"), QStringLiteral("shift")});
    EXPECT_TRUE(XInput::waitUntil([&] {
        harness.pump();
        BlockRenderNode *now = harness.editor->builtRowNode("c");
        return now && codeBlockRowProbe(*now)->scrollOffset > 20;
    }));
    EXPECT_EQ(harness.editor->scrollOffset(), editorOffset);
}

} // namespace
} // namespace zorv::richtext
