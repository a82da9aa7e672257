// The format toolbar and the slash menu under real X input: a drag selection over CJK text
// shows the card only after the release, its bold toggle and a palette cell change the
// document, and a typed "/" opens the menu whose row a click runs.
#include "xinput/editor_x_input.h"

#include "zorv_editor/editor/block/code_block.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/edit_float_tool_controller.h"
#include "zorv_editor/widgets/edit_float_tool_card.h"
#include "zorv_editor/widgets/popup/slash_menu_view.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/toggle_item.h"

#include <gtest/gtest.h>

namespace editortest {
namespace {

using X = EditorXInput;

const char *const kToolbarNote = R"([{"type":"text","level":0,"text":"第一行文字"},{"type":"text","level":0,"text":"选中中文的这一段"},)"
                                 R"({"type":"text","level":0,"text":""}])";

EditFloatToolCard *visibleCard(WidgetFixture &f) {
    auto *card = f.view->viewport()->findChild<EditFloatToolCard *>();
    return card && card->isVisible() ? card : nullptr;
}


// Presses the primary button at `from` and drags to `to` until the editor holds a selection;
// the button stays down.
void xPressAndDrag(WidgetFixture &f, QPoint from, QPoint to) {
    MouseKeyboardState &state = f.c().mouseKeyboardState;
    X::moveTo(from);
    X::down();
    ASSERT_TRUE(X::waitUntil([&] { return state.isMouseDown; }));
    X::moveTo(from + QPoint(3, 0));
    X::moveTo(from + QPoint(6, 0));
    ASSERT_TRUE(X::waitUntil([&] { return state.isDragging; }));
    X::moveTo(to);
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return f.c().selectState.hasSelect(); }));
}

} // namespace

TEST(ToolbarXInput, ADragSelectionShowsTheCardAfterTheReleaseAndItsButtonsChangeTheText) {
    if (!EditorXInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    WidgetFixture f(kToolbarNote, {}, QSize(700, 500));
    showForXInput(f);
    const QPoint from = f.view->viewport()->mapToGlobal(f.pointAt(1, 0));
    const QPoint to = f.view->viewport()->mapToGlobal(f.pointAt(1, 4));
    MouseKeyboardState &state = f.c().mouseKeyboardState;
    ASSERT_NO_FATAL_FAILURE(xPressAndDrag(f, from, to));
    f.pump();
    EXPECT_EQ(visibleCard(f), nullptr) << "no card while the button is held";
    X::up();
    ASSERT_TRUE(X::waitUntil([&] { return !state.isMouseDown; }));
    EditFloatToolCard *card = nullptr;
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return (card = visibleCard(f)) != nullptr; }));
    // Above the selection.
    const QRect cardRect(card->mapToGlobal(QPoint()), card->size());
    EXPECT_LE(cardRect.bottom(), to.y());
    ui::ToggleItem *bold = card->button(FloatToolButtonKind::bold);
    ASSERT_NE(bold, nullptr);
    EXPECT_FALSE(bold->value());
    xClick(f, centreOnScreen(bold));
    ASSERT_TRUE(X::waitUntil([&] {
        f.pump();
        return f.c().blockManager.blocks[1]->element().toJson().dump().find("\"bold\":true") != std::string::npos;
    }));
    ASSERT_TRUE(X::waitUntil([&] {
        f.pump();
        card = visibleCard(f);
        return card && card->button(FloatToolButtonKind::bold) && card->button(FloatToolButtonKind::bold)->value();
    }));
    // The text colour palette: a cell stores red (index 29) and closes it.
    xClick(f, centreOnScreen(card->button(FloatToolButtonKind::fontColor)));
    QWidget *panel = nullptr;
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return (panel = card->paletteFor(FloatToolButtonKind::fontColor)) != nullptr; }));
    QWidget *red = panel->findChild<QWidget *>(QStringLiteral("PaletteCell29"));
    ASSERT_NE(red, nullptr);
    xClick(f, centreOnScreen(red));
    ASSERT_TRUE(X::waitUntil([&] {
        f.pump();
        return f.c().blockManager.blocks[1]->element().toJson().dump().find(std::to_string(0xFFE81123u)) != std::string::npos;
    }));
    EXPECT_TRUE(X::waitUntil([&] { f.pump(); return !card->isPaletteOpen(FloatToolButtonKind::fontColor); }));
    // The presses left the keyboard with the editor: Ctrl+Z at once takes the colour back.
    EXPECT_TRUE(f.view->hasFocus());
    X::run({QStringLiteral("key"), QStringLiteral("ctrl+z")});
    EXPECT_TRUE(X::waitUntil([&] {
        f.pump();
        return f.c().blockManager.blocks[1]->element().toJson().dump().find(std::to_string(0xFFE81123u)) == std::string::npos;
    }));
}

TEST(ToolbarXInput, ATypedSlashOpensTheMenuAndAClickOnARowRunsIt) {
    if (!EditorXInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    WidgetFixture f(kToolbarNote, {}, QSize(700, 500));
    showForXInput(f);
    xClick(f, f.view->viewport()->mapToGlobal(f.pointAt(2, 0)));
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return f.view->hasFocus(); }));
    X::run({QStringLiteral("type"), QStringLiteral("/h2")});
    ui::DropMenuWidget *menu = nullptr;
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return (menu = f.view->slashMenu()->menu()) && menu->rows(0).size() == 1; }));
    f.pump();
    menu = f.view->slashMenu()->menu(); // the menu is made again at each refresh
    ASSERT_NE(menu, nullptr);
    xClick(f, centreOnScreen(menu->rows(0).at(0)));
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return f.tree().blockMap(2)->get(QStringLiteral("level")).toInt() == 2; }))
        << f.text(2).toStdString() << " menu " << (f.view->slashMenu()->menu() != nullptr);
    EXPECT_EQ(f.text(2), QString());
    EXPECT_TRUE(f.view->hasFocus());
}

TEST(ToolbarXInput, OverARealCodeBlockOnlyMoreAndOverARealPictureAlignmentAndMore) {
    if (!EditorXInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    using K = FloatToolButtonKind;
    const std::string note =
        R"([{"type":"text","level":0,"text":"前言 intro"},)"
        R"({"type":"code","level":0,"code":"let x = 1;\nlet y = 2;","language":"rust"},)"
        R"({"type":"image","level":0,"id":"a1","file":"","width":200,"height":100,"showWidth":null,"showHeight":null},)"
        R"({"type":"text","level":0,"text":"结尾 tail"}])";
    WidgetFixture f(note, {}, QSize(700, 600));
    showForXInput(f);
    ASSERT_NE(dynamic_cast<CodeBlock *>(f.c().blockManager.blocks.at(1).get()), nullptr);
    ASSERT_NE(dynamic_cast<ImageBlock *>(f.c().blockManager.blocks.at(2).get()), nullptr);
    auto shownKinds = [&] {
        std::vector<K> kinds;
        if (EditFloatToolCard *card = visibleCard(f))
            for (const FloatToolButton &b : card->buttons())
                if (card->button(b.kind) && card->button(b.kind)->isVisible())
                    kinds.push_back(b.kind);
        return kinds;
    };
    auto dragOver = [&](QPoint from, QPoint to) {
        ASSERT_NO_FATAL_FAILURE(xPressAndDrag(f, from, to));
        X::up();
        ASSERT_TRUE(X::waitUntil([&] { return !f.c().mouseKeyboardState.isMouseDown; }));
    };

    // A drag inside the code's first line: the card holds "more" alone.
    QWidget *viewport = f.view->viewport();
    ASSERT_NO_FATAL_FAILURE(dragOver(viewport->mapToGlobal(f.pointAt(1, 1)), viewport->mapToGlobal(f.pointAt(1, 8))));
    EXPECT_TRUE(X::waitUntil([&] { f.pump(); return shownKinds() == std::vector<K>{K::more}; }));

    // The caret at the start of the last line, Left onto the picture's end and Shift+Left over
    // it: the picture alone is selected, and once Shift is up the card offers its alignments.
    xClick(f, viewport->mapToGlobal(f.pointAt(3, 0)));
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return !f.c().selectState.hasSelect() && !visibleCard(f); }));
    X::run({QStringLiteral("key"), QStringLiteral("Left")});
    X::keyDown(QStringLiteral("shift"));
    X::run({QStringLiteral("key"), QStringLiteral("Left")}); // Shift+Left: the held key counts
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return f.c().selectState.hasSelect(); }));
    f.pump();
    EXPECT_EQ(visibleCard(f), nullptr) << "no card while Shift is held";
    X::keyUp(QStringLiteral("shift"));
    const std::vector<K> pictureKinds = {K::leftAlignment, K::centerAlignment, K::rightAlignment, K::more};
    EXPECT_TRUE(X::waitUntil([&] { f.pump(); return shownKinds() == pictureKinds; }))
        << shownKinds().size() << " buttons, "
        << EditFloatToolController::hiddenReason(f.c()).value_or(QStringLiteral("not hidden")).toStdString();
    const std::optional<CursorPosition> &start = f.c().selectState.start(), &end = f.c().selectState.end();
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->blockIndex, 2);
    EXPECT_EQ(end->blockIndex, 2);
}

} // namespace editortest
