// The floating format toolbar over real selections of a laid-out editor: its buttons, when it
// shows, its rectangle and its placement, and what its toggles do.
#include "editor_fixture.h"

#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/edit_float_tool_controller.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

using K = FloatToolButtonKind;

// Keeps the toolbar's own order, so comparing the result with a vector checks the order of the
// buttons as well as which ones are there.
std::vector<K> floatToolKinds(const ZorvEditController &c) {
    std::vector<K> kinds;
    for (const FloatToolButton &b : EditFloatToolController::buildDesktopFloatToolButton(c))
        kinds.push_back(b.kind);
    return kinds;
}

// Rebuilds the list on each call, so the returned copy shows the selection and styles as they are
// now; a copy kept from before a tap would still hold the old value. Gives nullopt when the
// toolbar does not offer the kind, so a caller must know that it is offered before using ->.
std::optional<FloatToolButton> floatToolButton(const ZorvEditController &c, K kind) {
    for (const FloatToolButton &b : EditFloatToolController::buildDesktopFloatToolButton(c))
        if (b.kind == kind)
            return b;
    return std::nullopt;
}

// The tests address these blocks by index: 0 and 1 are paragraphs, 2 is code of two lines, 3 is an
// image and 4 is the paragraph "tail". Adding or moving a block shifts the indexes in the cases
// below and the last index that select-all is checked against.
const std::string kFloatToolMixed =
    R"([{"type":"text","level":0,"text":"第一段 alpha"},{"type":"text","level":0,"text":"second 段落"},)"
    R"({"type":"code","level":0,"code":"let x = 1;\nlet y = 2;","language":"rust"},)"
    R"({"type":"image","level":0,"id":"a1","file":"","width":640,"height":480,"showWidth":null,"showHeight":null},)"
    R"({"type":"text","level":0,"text":"tail"}])";

} // namespace

TEST(FloatToolButtons, FollowWhatTheSelectionHolds) {
    // The full set in toolbar order, which the checks depend on because vectors compare element by
    // element.
    const std::vector<K> all = {K::leftAlignment, K::centerAlignment, K::rightAlignment, K::fontColor, K::bgColor,
                                K::bold,          K::italic,          K::underline,      K::lineThrough, K::link,
                                K::clearStyle,    K::more};
    std::vector<K> noLink = all;
    // Erasing from a copy leaves the other eleven in their order, so the two expectations cannot
    // drift apart.
    std::erase(noLink, K::link);
    struct Case {
        const char *name;
        // The selection runs from offset o1 in block i1 to offset o2 in block i2. The start may
        // lie after the end, as in the backwards case, which must give the same buttons as a
        // forward selection.
        int i1, o1, i2, o2;
        std::vector<K> expected;
    };
    // Code alone offers only the more button, but a selection that starts in a paragraph and ends
    // in the code, (1,2) to (2,3), gets the text buttons. The link drops out as soon as two blocks
    // are involved.
    const Case cases[] = {
        {"inside one paragraph, CJK", 0, 0, 0, 3, all},
        {"across two paragraphs", 0, 2, 1, 3, noLink},
        {"inside one code block", 2, 1, 2, 8, {K::more}},
        {"only an image", 3, 0, 3, 1, {K::leftAlignment, K::centerAlignment, K::rightAlignment, K::more}},
        {"from a paragraph into the code", 1, 2, 2, 3, noLink},
        {"backwards across two paragraphs", 1, 3, 0, 2, noLink},
    };
    for (const Case &c : cases) {
        // A new editor for each case, so no selection or change carries over to the next.
        EditorFixture f(kFloatToolMixed);
        f.select(c.i1, c.o1, c.i2, c.o2);
        EXPECT_EQ(floatToolKinds(f.c()), c.expected) << c.name;
    }
}

TEST(FloatToolButtons, InATableTheLinkIsOfferedOnlyInsideOneCell) {
    const std::string note = R"([{"type":"text","level":0,"text":"before"},{"type":"table","level":0,"rows":[)"
                             R"([{"type":"text","level":0,"text":"单元格一"},{"type":"text","level":0,"text":"cell two"}],)"
                             R"([{"type":"text","level":0,"text":"第三格"},{"type":"text","level":0,"text":"four"}]]}])";
    struct Case {
        const char *name;
        // Rows and columns count from 0, and the characters count from the start of the named
        // cell, not of the table.
        int fromRow, fromCol, fromChars, toRow, toCol, toChars;
        bool link;
    };
    const Case cases[] = {
        {"inside one CJK cell", 0, 0, 1, 0, 0, 3, true},
        {"across two cells of a row", 0, 0, 1, 0, 1, 2, false},
        {"across two rows", 0, 1, 0, 1, 1, 2, false},
    };
    for (const Case &c : cases) {
        EditorFixture f(note);
        // The table is the second block. The cast gives null for any other kind of block, and the
        // assertion then ends the whole test before the pointer is used.
        auto *table = dynamic_cast<TableBlock *>(f.c().blockManager.blocks.at(1).get());
        ASSERT_NE(table, nullptr);
        auto at = [&](int row, int col, int chars) {
            // All cells share one range of offsets in the table, so a place inside a cell is the
            // cell's own offset plus the characters into it. For cell (0,0) and 3 characters this
            // is that cell's offset + 3.
            auto p = table->getCursorPosition(TextPosition{table->cellAt(row, col)->offset + chars});
            p.blockIndex = 1;
            return p;
        };
        f.c().setSelection(at(c.fromRow, c.fromCol, c.fromChars), at(c.toRow, c.toCol, c.toChars));
        const std::vector<K> kinds = floatToolKinds(f.c());
        EXPECT_EQ(std::find(kinds.begin(), kinds.end(), K::link) != kinds.end(), c.link) << c.name;
        // Bold has to be there in every case, so a missing link cannot come from a toolbar that is
        // simply empty.
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), K::bold), kinds.end()) << c.name;
    }
}

TEST(FloatToolButtons, ToggleShowsWhetherAllTextHasTheStyleAndATapFlipsTheWholeSelection) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"粗体 bold"}])");
    // The text has 7 characters: two CJK, a space and four letters. Styling 0 to 2 and then
    // selecting 0 to 7 gives a selection of which only a part is bold and underlined.
    f.select(0, 0, 0, 2);
    f.c().setBold(true);
    f.c().setUnderline(true);
    f.select(0, 0, 0, 7);
    // One run bold and one not: inactive, and a tap makes everything bold.
    ASSERT_TRUE(floatToolButton(f.c(), K::bold));
    EXPECT_FALSE(floatToolButton(f.c(), K::bold)->value);
    EXPECT_FALSE(floatToolButton(f.c(), K::underline)->value);
    EXPECT_FALSE(floatToolButton(f.c(), K::italic)->value);
    // The third argument is the state wanted, not the current one. The value is false here, so
    // true is passed and the whole selection becomes bold.
    EditFloatToolController::onButtonTap(f.c(), K::bold, !floatToolButton(f.c(), K::bold)->value);
    f.runFrame();
    // Two runs remain because underline still covers only the first two characters; the bold tap
    // must leave the other styles alone.
    EXPECT_EQ(f.delta(0), Json::parse(R"([{"insert":"粗体","attributes":{"bold":true,"underline":true}},)"
                                      R"({"insert":" bold","attributes":{"bold":true}}])"));
    EXPECT_TRUE(floatToolButton(f.c(), K::bold)->value);
    // Wholly bold: active, and a tap removes bold.
    EditFloatToolController::onButtonTap(f.c(), K::bold, !floatToolButton(f.c(), K::bold)->value);
    f.runFrame();
    EXPECT_FALSE(floatToolButton(f.c(), K::bold)->value);
    // Bold that was switched off is stored as false, and the key stays in the attributes.
    EXPECT_EQ(f.delta(0), Json::parse(R"([{"insert":"粗体","attributes":{"bold":false,"underline":true}},)"
                                      R"({"insert":" bold","attributes":{"bold":false}}])"));
    // Only the underlined part: underline is active.
    f.select(0, 0, 0, 2);
    EXPECT_TRUE(floatToolButton(f.c(), K::underline)->value);
    // Clearing needs no state, so no third argument is passed. Unlike switching bold off, it
    // leaves the run with no attributes at all.
    EditFloatToolController::onButtonTap(f.c(), K::clearStyle);
    f.runFrame();
    EXPECT_EQ(f.delta(0)[0], Json::parse(R"({"insert":"粗体"})"));
    EditFloatToolController::onButtonTap(f.c(), K::centerAlignment);
    // Alignment belongs to the block's map, not to the text runs, so it is read from there and not
    // from the delta.
    EXPECT_EQ(f.map(0)->get(QStringLiteral("alignment")).toString(), QStringLiteral("center"));
    EditFloatToolController::onButtonTap(f.c(), K::leftAlignment);
    // Left is the alignment of a block that holds no alignment string, so choosing it must take
    // "center" away and not write "left".
    EXPECT_FALSE(f.map(0)->get(QStringLiteral("alignment")).isString());
}

TEST(FloatToolWidget, ShowsOnlyWhileEveryConditionHolds) {
    struct Case {
        const char *name;
        // Runs after the selection is made, so each case starts from a visible toolbar and breaks
        // one condition.
        std::function<void(EditorFixture &)> change;
        // No reason means that the toolbar shows; the checks below derive the expected visibility
        // from this alone.
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"a selection", [](EditorFixture &) {}, std::nullopt},
        {"read-only", [](EditorFixture &f) { f.c().editable = false; }, QStringLiteral("read-only")},
        {"context menu open", [](EditorFixture &f) { f.c().isShowContextMenu = true; }, QStringLiteral("context menu open")},
        {"handle dragged", [](EditorFixture &f) { f.c().selectState.isHandleDragging = true; }, QStringLiteral("handle dragged")},
        {"shift held", [](EditorFixture &f) { f.c().mouseKeyboardState.modifiers = Qt::ShiftModifier; }, QStringLiteral("shift held")},
        {"primary button held", [](EditorFixture &f) { f.c().mouseKeyboardState.isMouseDown = true; },
         QStringLiteral("primary button held")},
        {"no selection", [](EditorFixture &f) { f.c().selectState.clearSelect(); }, QStringLiteral("no selection")},
        {"scrolled out of view",
         [](EditorFixture &f) {
             f.c().scrollController.attached = true;
             // The selection sits in the first block, so a jump this far down leaves it above the
             // visible part.
             f.c().scrollController.jumpTo(3000);
         },
         QStringLiteral("selection out of view")},
    };
    std::string note = R"([{"type":"text","level":0,"text":"选中的文字"})";
    // Each added entry starts with its comma, so the list stays valid JSON for any count. The 121
    // blocks give the note enough height to scroll the selection away.
    for (int i = 0; i < 120; ++i)
        note += R"(,{"type":"text","level":0,"text":"line"})";
    note += "]";
    for (const Case &c : cases) {
        EditorFixture f(note, {}, 600, 300);
        f.select(0, 1, 0, 4);
        c.change(f);
        // The same condition is checked at three levels, which have to agree: the reason, the card
        // built from it, and the list of floating widgets that the editor puts on its layer.
        EXPECT_EQ(EditFloatToolController::hiddenReason(f.c()), c.reason) << c.name;
        const auto card = EditFloatToolController::buildDesktopFloatToolWidget(f.c());
        EXPECT_EQ(card.has_value(), !c.reason.has_value()) << c.name;
        const auto floats = f.c().buildFloatWidgets();
        // Looks for the toolbar by its key, so other floating widgets in the list do not affect
        // the result.
        const bool inLayer = std::any_of(floats.begin(), floats.end(), [](const PopupPositionWidget &v) {
            return v.key == EditFloatToolController::kToolbarKey;
        });
        EXPECT_EQ(inLayer, !c.reason.has_value()) << c.name;
    }
    // Releasing the key shows the card again on the next build.
    EditorFixture f(note, {}, 600, 300);
    f.select(0, 1, 0, 4);
    f.c().mouseKeyboardState.modifiers = Qt::ShiftModifier;
    // Both builds use the same editor and selection, and only the modifier differs. Hiding must
    // therefore follow the current state and leave nothing behind that keeps the card away.
    EXPECT_FALSE(EditFloatToolController::buildDesktopFloatToolWidget(f.c()));
    f.c().mouseKeyboardState.modifiers = Qt::NoModifier;
    EXPECT_TRUE(EditFloatToolController::buildDesktopFloatToolWidget(f.c()));
}

TEST(FloatToolWidget, SelectRectBoundsTheSelectionAndTheCardSitsAboveItOrBelowWithoutRoom) {
    EditorFixture f(kFloatToolMixed);
    // With nothing selected the rectangle is the default one, not an error.
    EXPECT_EQ(EditFloatToolController::getSelectRect(f.c()), QRectF());
    // Selected backwards, from block 1 to block 0, so the rectangle has to put the two ends in
    // order: its top comes from (0,2) and its bottom from (1,3).
    f.select(1, 3, 0, 2);
    const QRectF rect = EditFloatToolController::getSelectRect(f.c());
    const auto &blocks = f.c().blockManager.blocks;
    const QRectF startCaret = *EditFloatToolController::getCursorRect(f.c(), f.position(0, 2));
    const QRectF endCaret = *EditFloatToolController::getCursorRect(f.c(), f.position(1, 3));
    EXPECT_DOUBLE_EQ(rect.top(), startCaret.top());
    EXPECT_DOUBLE_EQ(rect.bottom(), endCaret.bottom()); // desktop: no extra below the lower caret
    // Only bounds are checked sideways, because a selection over two lines can reach further left
    // and right than either caret.
    EXPECT_LE(rect.left(), endCaret.left());
    EXPECT_GE(rect.right(), startCaret.right());
    EXPECT_GT(rect.top(), -1);
    EXPECT_GE(rect.bottom(), blocks[1]->top);
    EXPECT_TRUE(blocks[0]->inSelection);
    EXPECT_TRUE(blocks[1]->inSelection);
    EXPECT_FALSE(blocks[2]->inSelection);
    // Each end is kept in the block it falls in, again in document order although the selection
    // was made backwards.
    EXPECT_EQ(blocks[0]->selectionStart->offset, 2);
    EXPECT_EQ(blocks[1]->selectionEnd->offset, 3);
    // A caret rectangle is the block's own moved down by its top.
    const auto caret = EditFloatToolController::getCursorRect(f.c(), f.position(4, 1));
    ASSERT_TRUE(caret);
    EXPECT_DOUBLE_EQ(caret->top(), blocks[4]->getCursorRect(TextPosition{1})->top() + blocks[4]->top);
    // A default position names no block, so there is no rectangle to give.
    EXPECT_FALSE(EditFloatToolController::getCursorRect(f.c(), CursorPosition{}));

    // Placement: above the selection; below when the first block's selection leaves no room above.
    const QSizeF card(12 * EditFloatToolController::kButtonSize, EditFloatToolController::kButtonSize);
    const QSizeF layer(f.c().viewWidth, f.c().viewHeight);
    f.select(4, 0, 4, 4);
    auto widget = EditFloatToolController::buildDesktopFloatToolWidget(f.c());
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->layer, 1);
    EXPECT_TRUE(widget->keepInside);
    // The card's bottom edge meets the anchor's top edge with no gap, which the exact comparison
    // relies on.
    QRectF placed = PopupUtils::place(*widget, card, layer);
    EXPECT_DOUBLE_EQ(placed.bottom(), widget->anchorRect->top());
    // Centred on the selection, pushed back inside the editor at its left edge.
    EXPECT_DOUBLE_EQ(placed.left(), std::max(0.0, widget->anchorRect->center().x() - card.width() / 2));
    f.select(0, 0, 0, 3);
    widget = EditFloatToolController::buildDesktopFloatToolWidget(f.c());
    ASSERT_TRUE(widget);
    placed = PopupUtils::place(*widget, card, layer);
    // Block 0 is at the top of the editor, so the card hangs from the anchor's lower edge.
    EXPECT_DOUBLE_EQ(placed.top(), widget->anchorRect->bottom());
}

TEST(FloatToolButtons, PhoneCardAndMoreMenuHoldTheirFourEntriesInOrder) {
    std::vector<QString> phone;
    for (const FloatToolButton &b : EditFloatToolController::buildMobileFloatToolButton())
        phone.push_back(b.text);
    // The labels read cut, copy, select all, paste. The more menu below has the same four in
    // another order, so the two lists are checked apart.
    EXPECT_EQ(phone, (std::vector<QString>{QStringLiteral("剪切"), QStringLiteral("复制"), QStringLiteral("全选"),
                                           QStringLiteral("粘贴")}));
    std::vector<QString> more;
    for (const FloatToolMenuEntry &e : EditFloatToolController::contextMenuEntries())
        more.push_back(e.text);
    EXPECT_EQ(more, (std::vector<QString>{QStringLiteral("复制"), QStringLiteral("剪切"), QStringLiteral("粘贴"),
                                          QStringLiteral("全选")}));
    EXPECT_FALSE(ZorvEditController::isMobile());
    EditorFixture f(kFloatToolMixed);
    f.select(0, 0, 0, 3);
    // Holds only off mobile, which the check above establishes first.
    EXPECT_EQ(EditFloatToolController::buildFloatToolButton(f.c()), EditFloatToolController::buildDesktopFloatToolButton(f.c()));
    EditFloatToolController::onButtonTap(f.c(), K::selectAll);
    // The end of the selection may come without a block index, and then the index is looked up
    // from its block. Selecting all has to reach 4, the last of the five blocks.
    EXPECT_EQ(f.c().selectState.realEnd()->blockIndex.value_or(f.c().blockManager.indexOfBlockByBlock(*f.c().selectState.realEnd()->block)),
              4);
}
