// The outline read from a real block editor over a long note: headings come from the
// document for blocks the editor has not built views for, entries keep their identity when
// a view is built later, and the outline's jumps reach such blocks.
#include "parts/editor/widget/outline_controller.h"
#include "parts/editor/widget/ys_edit_outline_source.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

using namespace zorv;

namespace {

// Every fifth block a heading of level 1 or 2, the others paragraphs, pictures and code.
std::string outlineNote(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            out += R"({"type":"title","level":)" + std::to_string(1 + (i / 5) % 2) + R"(,"text":"标题 )" + n + R"( 😀"})";
            break;
        case 1:
            out += R"({"type":"code","level":0,"code":"x = )" + n + R"(","language":"python"})";
            break;
        case 2:
            out += R"({"type":"image","level":0,"id":"p)" + n + R"(","width":100,"height":50})";
            break;
        default:
            out += R"({"type":"text","level":0,"text":"正文 )" + n + R"("})";
            break;
        }
    }
    return out + "]";
}

} // namespace

TEST(EditorOutlineSource, HeadingsOfALongNoteComeFromTheDocumentAndJumpsReachThem) {
    const int count = 1000;
    QTemporaryDir copies;
    editor::CopyService copyService(copies.path());
    {
        editor::YsEditController controller(&copyService, editor::jsonToYDoc(outlineNote(count)), nullptr, QMarginsF());
        // Laid out as the editor view does when it first shows: one screen.
        controller.onViewLayout(600, 800, QPointF());
        controller.onWidgetInitState(editor::ViewContext());
        controller.blockManager.layout(QSizeF(600, 800), 0, 0, 0);
        const int shown = controller.blockManager.blocks.builtCount();
        ASSERT_LT(shown, 80);
        YsEditOutlineSource source(controller);
        OutlineController outline;
        outline.setEditController(&source);
        // Two heading levels: 100 roots of level 1 with one child of level 2 each.
        ASSERT_EQ(outline.outlineRoots.size(), 100u);
        EXPECT_EQ(outline.outlineRoots[99]->block.text, QStringLiteral("标题 990 😀"));
        ASSERT_EQ(outline.outlineRoots[99]->children.size(), 1u);
        EXPECT_EQ(outline.outlineRoots[99]->children[0]->block.text, QStringLiteral("标题 995 😀"));
        EXPECT_EQ(outline.outlineRoots[99]->children[0]->block.level, 2);
        // Text blocks in order: 3 of each 5 (headings and paragraphs), body text read from the document.
        const std::vector<OutlineTextBlock> blocks = source.textBlocks();
        ASSERT_EQ(blocks.size(), std::size_t(count / 5 * 3));
        EXPECT_EQ(blocks.back().level, 0);
        EXPECT_EQ(blocks.back().text, QStringLiteral("正文 999"));
        // Only the headings got views (their text is exactly the element's), no body text.
        EXPECT_LE(controller.blockManager.blocks.builtCount(), shown + count / 5);
        EXPECT_FALSE(controller.blockManager.blocks.isBuilt(std::size_t(count - 1)));
        // An entry's identity finds its block before and after the block has a view.
        const void *last = blocks.back().block;
        EXPECT_EQ(source.indexOfBlock(last), count - 1);
        ASSERT_TRUE(controller.blockManager.blocks[std::size_t(count - 1)]);
        EXPECT_EQ(source.indexOfBlock(last), count - 1);
        EXPECT_EQ(source.textBlocks().back().block, last);
        // The caret at the end of a far heading.
        source.moveCursorToBlockEnd(995);
        const auto &caret = controller.cursorState.cursorPosition();
        ASSERT_TRUE(caret && caret->block);
        EXPECT_EQ(controller.blockManager.indexOfBlockByBlock(*caret->block), 995);
        EXPECT_EQ(caret->offset(), QStringLiteral("标题 995 😀").size());
        outline.setEditController(nullptr);
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
