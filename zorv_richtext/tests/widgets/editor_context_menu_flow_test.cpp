// The editor's context menu flow with real right presses: which selection the menu acts on,
// what is enabled, where it goes and how wide it may be, shortcut texts on narrow menus,
// focus after it closes, where inserts go, and a failing item reported.
#include "commands/command_fixtures.h"
#include "editor_fixtures.h"
#include "widgets/editor_context_menu_flow.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/selection_gesture_overlay.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorvline_shared/error_report.h"

#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Flow = EditorContextMenuFlow;

// Finds a row by its object name. It gives null when the editor has no overlay host or nothing is
// open on it, so callers check the result before they use it.
PopupMenuItemRow *menuRow(EditorHarness &h, const QString &id) {
    EditorOverlayHost *host = EditorOverlayHost::existingFor(h.editor);
    if (!host || !host->canPop())
        return nullptr;
    return host->window()->findChild<PopupMenuItemRow *>(QStringLiteral("zorv-richtext-context-menu-item:") + id);
}

// Takes a snapshot of the rows on show, from item id to enabled state. It does not follow the
// menu, so a test reads it again after each opening.
std::map<QString, bool> enabledRows(EditorHarness &h) {
    std::map<QString, bool> out;
    for (PopupMenuItemRow *row : h.window->findChildren<PopupMenuItemRow *>())
        if (row->isVisible() && row->objectName().startsWith(u"zorv-richtext-context-menu-item:"))
            out[row->objectName().section(u':', 1)] = row->content().enabled;
    return out;
}

// The pointer goes where the press is, as a real one is: left where an earlier test of the
// process put it, it may stand over the menu, whose row under it takes the highlight as it shows.
void rightClick(EditorHarness &h, const QPointF &at) {
    QCursor::setPos(h.editor->viewport()->mapToGlobal(at.toPoint()));
    h.pump();
    // As with a real mouse, the right button is in the held buttons during the press and no longer
    // there on the release.
    sendViewportMouse(h, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    sendViewportMouse(h, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    h.pump();
}

// Clicks a row as a user would. The assertion leaves this helper and not the calling test, so
// callers still check the outcome themselves.
void chooseRow(EditorHarness &h, const QString &id) {
    PopupMenuItemRow *row = menuRow(h, id);
    ASSERT_NE(row, nullptr) << id.toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // Closing the menu, running the item's task and giving the focus back can take more than one
    // turn of the event loop.
    for (int i = 0; i < 4; ++i)
        h.pump();
}

} // namespace

TEST(EditorContextMenuFlow, ThePositionKeepsEightInsideTheBoxAndTheConstraintsFollowIt) {
    // The point may go no further right than 1000 - 8 = 992. The distances to the far sides leave
    // out the point itself: 1000 - 992 - 1 = 7 and 700 - 300 - 1 = 399.
    const ContextMenuPosition near = Flow::positionInBox(QSizeF(1000, 700), QPointF(997, 300));
    EXPECT_EQ(near.left, 992);
    EXPECT_EQ(near.top, 300);
    EXPECT_EQ(near.right, 7);
    EXPECT_EQ(near.bottom, 399);
    // The room inside the margins is 992 + 7 + 1 - 16 = 984 wide and 300 + 399 + 1 - 16 = 684
    // high. Both are above the caps, so 320 and 560 hold.
    const ContextMenuConstraints c = Flow::constraintsFor(near);
    EXPECT_EQ(c.maxWidth, 320);
    EXPECT_EQ(c.minWidth, 184);
    EXPECT_EQ(c.maxHeight, 560);
    // A box narrower than two margins pins the point at its far side.
    const ContextMenuPosition tiny = Flow::positionInBox(QSizeF(12, 10), QPointF(-5, 40));
    // The far limit is 12 - 8 = 4 across and 10 - 8 = 2 down. Both are less than the near margin
    // of 8, and the far limit wins, wherever the point was.
    EXPECT_EQ(tiny.left, 4);
    EXPECT_EQ(tiny.top, 2);
    const ContextMenuConstraints small = Flow::constraintsFor(Flow::positionInBox(QSizeF(150, 100), QPointF(20, 20)));
    EXPECT_EQ(small.maxWidth, 134); // 20 + 129 + 1 - 16
    // The least width of 184 would not fit into 134, so it gives way. A minimum above the maximum
    // would leave no valid width.
    EXPECT_EQ(small.minWidth, 134);
    // The height follows the same sum: 100 - 16 = 84, below the cap of 560.
    EXPECT_EQ(small.maxHeight, 84);
    // In the right half the menu ends at the point; it never leaves the box.
    EXPECT_EQ(Flow::menuTopLeft(near, QSizeF(1000, 700), QSizeF(200, 500)), QPointF(792, 192));
    // In the left half the menu starts at the point, and 50 + 300 fits the height, so nothing
    // moves. In the case before, the left edge was 992 - 200 = 792, and the top was pulled up to
    // 700 - 8 - 500 = 192.
    EXPECT_EQ(Flow::menuTopLeft(Flow::positionInBox(QSizeF(1000, 700), QPointF(100, 50)), QSizeF(1000, 700),
                                QSizeF(200, 300)),
              QPointF(100, 50));
}

TEST(EditorContextMenuFlow, RowsDropExtraDividersNumberRepeatedIdsAndHideShortcutsWhenNarrow) {
    ZorvEditorContextMenuContext context{DocumentSelection{at("p", 0, 0), at("p", 0, 3)}, true};
    // The co_return makes this lambda a coroutine, so it gives a finished task. The rows are built
    // but never run here.
    auto noop = [](ZorvEditorContextMenuDefaultAction, const ZorvEditorContextMenuContext &) -> QCoro::Task<> {
        co_return;
    };
    std::vector<ZorvEditorContextMenuEntry> entries = buildDefaultContextMenuEntries(context, noop);
    ZorvEditorContextMenuItem hidden;
    hidden.id = QStringLiteral("host.hidden");
    hidden.visible = false;
    // Copied before the divider goes in at the front. Afterwards the first entry would be a
    // divider, and std::get would throw.
    ZorvEditorContextMenuItem again = std::get<ZorvEditorContextMenuItem>(entries[0]);
    // From here the list gets each kind of surplus divider: one at the front, two side by side and
    // one at the end, with a hidden item and a repeated one between them.
    entries.insert(entries.begin(), ZorvEditorContextMenuDivider{});
    entries.push_back(ZorvEditorContextMenuDivider{});
    entries.push_back(ZorvEditorContextMenuDivider{});
    entries.push_back(hidden);
    entries.push_back(again);
    entries.push_back(ZorvEditorContextMenuDivider{});

    const std::vector<ContextMenuRow> wide = Flow::buildRows(entries, {184, 320, 0, 560});
    ASSERT_EQ(wide.size(), 19u); // 16 items, 2 dividers, the repeated copy
    // The divider at the front has nothing above it to separate, so the rows start with an item.
    EXPECT_FALSE(wide.front().divider);
    EXPECT_TRUE(wide[5].divider);
    // The two adjacent dividers became one. It stays because the repeated item follows it; the
    // hidden item in between makes no row.
    EXPECT_TRUE(wide[17].divider);
    EXPECT_EQ(wide[0].key, QStringLiteral("zorv-richtext-context-menu-item:zorv.default.copy"));
    // A repeated id gets a number in its key, so each row's key stays unique and the first one
    // keeps the plain form.
    EXPECT_EQ(wide[18].key, QStringLiteral("zorv-richtext-context-menu-item:zorv.default.copy#2"));
    EXPECT_EQ(wide[0].shownShortcut, QStringLiteral("Cmd+C"));
    EXPECT_EQ(wide[0].semanticLabel, QStringLiteral("复制, Cmd+C"));
    // A row is 8 narrower than the menu: 184 - 8 = 176 at least and 320 - 8 = 312 at most.
    EXPECT_EQ(wide[0].minWidth, 176);
    EXPECT_EQ(wide[0].maxWidth, 312);
    EXPECT_EQ(wide[0].labelMaxWidth, 194); // 312 - (20 + 22 + 10 + 66)
    // This item has no shortcut, so its spoken label is the bare text with no comma after it.
    EXPECT_EQ(wide[3].semanticLabel, QStringLiteral("删除"));
    // Without the 66 for a shortcut there would be 260 for the label, but it stops at 212 so that
    // one text cannot fill a wide row.
    EXPECT_EQ(wide[3].labelMaxWidth, 212); // 312 - 52, capped

    // Content under 176 wide: no shortcut texts, the label still names it.
    const std::vector<ContextMenuRow> narrow = Flow::buildRows(entries, {183, 183, 0, 560});
    // The row is 183 - 8 = 175 wide, one below the limit, so this is the widest whole number at
    // which the shortcut is dropped.
    EXPECT_FALSE(narrow[0].shownShortcut);
    EXPECT_EQ(narrow[0].semanticLabel, QStringLiteral("复制, Cmd+C"));
    EXPECT_EQ(narrow[0].minWidth, 175);
    // A dropped shortcut also gives back its space: 123 is left for the label, and the 66 is not
    // taken off.
    EXPECT_EQ(narrow[0].labelMaxWidth, 175 - 52);
    // With nothing but a divider and a hidden item, no row is left, not even the divider.
    EXPECT_TRUE(Flow::buildRows({ZorvEditorContextMenuDivider{}, hidden}, {184, 320, 0, 560}).empty());
}

TEST(EditorContextMenuFlow, AHitInsideAMultiCellRangeCountsOnlyWithinItsRowsAndColumns) {
    // The range covers rows 0 and 1 and columns 0 and 1 of the table at index 2.
    const DocumentSelection cells{DocumentPosition::tableCell("t", 2, 0, 0, 0), DocumentPosition::tableCell("t", 2, 1, 1, 0)};
    struct Case {
        std::optional<DocumentPosition> hit;
        bool inside;
    };
    // Row 0, column 2 is the telling case: in reading order it lies between the two ends, yet it
    // is outside the rectangle. A cell of another table and a missing hit are outside too.
    const Case cases[] = {
        {DocumentPosition::tableCell("t", 2, 1, 0, 5), true},
        {DocumentPosition::tableCell("t", 2, 2, 0, 0), false},
        {DocumentPosition::tableCell("t", 2, 0, 2, 0), false},
        {DocumentPosition::tableCell("u", 3, 0, 0, 0), false},
        {at("p", 1, 0), false}, // not in a cell: by position order
        {std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Flow::hitInsideSelection(cells, c.hit), c.inside) << (c.hit ? c.hit->path.toString().toStdString() : "none");
    const DocumentSelection text{at("p", 0, 2), at("p", 0, 6)};
    // Both ends belong to the selection: offsets 2 and 6 are inside and 7 is outside. A press
    // right at the edge thus keeps the range.
    EXPECT_TRUE(Flow::hitInsideSelection(text, at("p", 0, 2)));
    EXPECT_TRUE(Flow::hitInsideSelection(text, at("p", 0, 6)));
    EXPECT_FALSE(Flow::hitInsideSelection(text, at("p", 0, 7)));
    // A bare caret contains nothing, not even its own position, so a press there goes the way of a
    // press outside.
    EXPECT_FALSE(Flow::hitInsideSelection(DocumentSelection::collapsed(at("p", 0, 2)), at("p", 0, 2)));
    // A hit on either side of an object selects the whole of it, from offset 0 to offset 1, and
    // does not leave a caret beside it.
    EXPECT_EQ(Flow::selectionForHit(DocumentPosition::object("i", 4, 1)),
              (DocumentSelection{DocumentPosition::object("i", 4, 0), DocumentPosition::object("i", 4, 1)}));
}

TEST(EditorContextMenuFlow, ARightPressInsideKeepsTheSelectionAndOutsideMovesTheCaret) {
    EditorHarness h({para("p", QStringLiteral("alpha beta gamma")), para("q", QStringLiteral("next line"))});
    h.focus();
    // Kept so that it can be compared after the press. Offset 4, where the press lands, is well
    // inside 0 to 10.
    const DocumentSelection range{at("p", 0, 0), at("p", 0, 10)};
    h.controller.setSelection(range);
    h.pump();
    rightClick(h, caretCentreIn(h, "p", 4));
    EXPECT_EQ(h.controller.selection(), range);
    Flow &flow = *h.editor->privateState().contextMenu;
    EXPECT_TRUE(flow.isOpen());
    EditorOverlayHost *host = EditorOverlayHost::existingFor(h.editor);
    // The overlay host is looked up after the press and checked here, because the rest of the test
    // closes the menu through it.
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->topRouteName(), QStringLiteral("zorv-richtext-popup-menu"));
    std::map<QString, bool> enabled = enabledRows(h);
    EXPECT_TRUE(enabled["zorv.default.copy"]);
    EXPECT_TRUE(enabled["zorv.default.cut"]);
    EXPECT_TRUE(enabled["zorv.default.delete"]);
    // A second request while open is ignored.
    const int generation = flow.generation();
    // This press points at another paragraph while the menu is open. The unchanged generation
    // shows that no new menu was begun for it.
    rightClick(h, caretCentreIn(h, "q", 2));
    EXPECT_EQ(flow.generation(), generation);

    // The open menu must go first, since a press is ignored while it stands.
    host->pop();
    h.pump();
    EXPECT_FALSE(flow.isOpen());
    rightClick(h, caretCentreIn(h, "q", 2));
    ASSERT_TRUE(flow.isOpen());
    // This press is outside the old range, so the range is gone and the caret stands where the
    // press was, at offset 2 of the second paragraph.
    EXPECT_EQ(h.controller.selection(), DocumentSelection::collapsed(at("q", 1, 2)));
    // With a bare caret there is nothing to copy, cut or delete, while paste, select all and the
    // inserts do not need a range.
    enabled = enabledRows(h);
    EXPECT_FALSE(enabled["zorv.default.copy"]);
    EXPECT_FALSE(enabled["zorv.default.cut"]);
    EXPECT_FALSE(enabled["zorv.default.delete"]);
    EXPECT_TRUE(enabled["zorv.default.paste"]);
    EXPECT_TRUE(enabled["zorv.default.select-all"]);
    EXPECT_TRUE(enabled["zorv.default.insert-table"]);
    PopupMenuItemRow *copy = menuRow(h, QStringLiteral("zorv.default.copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->content().trailingText, QStringLiteral("Cmd+C"));
    // The accessible name joins the label and the shortcut, while on screen they are two separate
    // texts.
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("复制, Cmd+C"));
    host->pop();
    h.pump();
}

TEST(EditorContextMenuFlow, AReadOnlyEditorOffersCopyAndSelectAllOnly) {
    EditorHarness h({para("p", QStringLiteral("alpha beta gamma"))}, QSize(800, 600),
                    [](EditorHarness &, ZorvRichTextEditorSettings &s) { s.readOnly = true; });
    h.focus();
    // A range is selected so that cut and delete would be enabled in an editable view. That they
    // are off can then be put down to the read-only setting.
    h.controller.setSelection(DocumentSelection{at("p", 0, 0), at("p", 0, 5)});
    h.pump();
    rightClick(h, caretCentreIn(h, "p", 2));
    const std::map<QString, bool> enabled = enabledRows(h);
    // Items that do not apply stay in the menu as disabled rows, so the count is still 16. This
    // check also keeps the loop below from passing over an empty map.
    ASSERT_EQ(enabled.size(), 16u);
    for (const auto &[id, on] : enabled)
        EXPECT_EQ(on, id == u"zorv.default.copy" || id == u"zorv.default.select-all") << id.toStdString();
    EditorOverlayHost::existingFor(h.editor)->pop();
    h.pump();
}

TEST(EditorContextMenuFlow, FocusComesBackOnlyWhenTheEditorHeldIt) {
    // The same steps run twice, with the focus in the editor and with it in a line edit beside it.
    for (const bool focused : {true, false}) {
        EditorHarness h({para("p", QStringLiteral("alpha beta"))});
        auto *other = new QLineEdit(h.window.get());
        other->setGeometry(0, 560, 100, 30);
        other->show();
        // The editor gets the focus first in both runs, and in the second it then loses it to the
        // line edit. That run thus covers an editor that once had the focus but no longer does.
        h.focus();
        if (!focused) {
            other->setFocus();
            h.pump();
        }
        // The starting point has to be right, or the comparison at the end would say nothing.
        ASSERT_EQ(h.editor->hasFocus(), focused);
        rightClick(h, caretCentreIn(h, "p", 2));
        EditorOverlayHost *host = EditorOverlayHost::existingFor(h.editor);
        ASSERT_TRUE(host && host->canPop());
        // Escape on the menu closes it without a choice.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        h.pump();
        EXPECT_FALSE(host->canPop());
        EXPECT_FALSE(h.editor->privateState().contextMenu->isOpen());
        // Closing must put back the state from before the menu. In the second run, taking the
        // focus would pull it away from the widget the user was in.
        EXPECT_EQ(h.editor->hasFocus(), focused) << focused;
    }
}

// The menu from the keyboard: Enter highlights the first row, the arrows, Home/End and Tab move
// the highlight over the enabled rows, Enter or Space runs it; no key reaches the page under it.
TEST(EditorContextMenuFlow, KeysMoveTheHighlightAndRunTheHighlightedRow) {
    struct Case {
        const char *name;
        std::vector<Qt::Key> keys;
        // Select all is the one item here that leaves a range behind, so a selection that is not
        // collapsed shows that it ran.
        bool selectsAll; // the last row, "全选", ran
    };
    // With nothing selected the enabled rows are 粘贴, 全选 and the inserts.
    const Case cases[] = {
        {"Enter highlights 粘贴, Down, Enter", {Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}, true},
        {"Home, Down, Space", {Qt::Key_Home, Qt::Key_Down, Qt::Key_Space}, true},
        {"Up from none to the last insert, Home, Tab, Enter", {Qt::Key_Up, Qt::Key_Home, Qt::Key_Tab, Qt::Key_Return}, true},
        {"Page Down, Page Up, Backtab round and back, Enter",
         {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Backtab, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return}, true},
    };
    // In the last case Page Down and Page Up go to the last and the first row. Backtab wraps from
    // the first to the last and Tab wraps back to 粘贴, then Down reaches 全选 and Enter runs it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new menu, because the first key is read with no row highlighted yet.
        EditorHarness h({para("p", QStringLiteral("alpha beta"))});
        h.focus();
        rightClick(h, caretCentreIn(h, "p", 2));
        EditorOverlayHost *host = EditorOverlayHost::existingFor(h.editor);
        ASSERT_TRUE(host && host->canPop());
        for (const Qt::Key key : c.keys) {
            // The focus widget is asked for at each key, so the key goes to whatever holds the
            // focus at that moment. Backtab is sent with Shift, as a keyboard does.
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::KeyboardModifiers());
            h.pump();
        }
        for (int i = 0; i < 4; ++i)
            h.pump();
        EXPECT_FALSE(h.editor->privateState().contextMenu->isOpen());
        const std::optional<DocumentSelection> selection = h.controller.selection();
        ASSERT_TRUE(selection);
        EXPECT_EQ(!selection->isCollapsed(), c.selectsAll);
        // The text is unchanged, so neither the Enter nor the Space that ran the row was also
        // typed into the paragraph.
        EXPECT_EQ(h.controller.document()->block(0)->plainText(), QStringLiteral("alpha beta")) << "nothing else ran";
    }
    // Keys the menu leaves go nowhere, and it stays open.
    EditorHarness h({para("p", QStringLiteral("alpha beta"))});
    h.focus();
    rightClick(h, caretCentreIn(h, "p", 2));
    // In the editor, A would type a letter and Delete could remove one, so these keys would show
    // in the text if they got past the menu.
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_A, Qt::Key_Delete}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        h.pump();
    }
    EXPECT_TRUE(h.editor->privateState().contextMenu->isOpen());
    EXPECT_EQ(h.controller.document()->block(0)->plainText(), QStringLiteral("alpha beta"));
}

TEST(EditorContextMenuFlow, InsertsGoBesideTablesAndObjectsAndAtTheTextBlock) {
    struct Case {
        // The index at which the new divider must be found, in a document of paragraph, table,
        // image and paragraph at 0 to 3.
        DocumentPosition caret;
        int dividerIndex;
    };
    const Case cases[] = {
        {DocumentPosition::tableCell("t", 1, 0, 0, 0), 2},
        {DocumentPosition::object("i", 2, 0), 2},
        {DocumentPosition::object("i", 2, 1), 3},
    };
    // The table at 1 puts the divider after itself, at 2. The image at 2 puts it at 2 from its
    // front side, moving down itself, and at 3 from its back side.
    for (const Case &c : cases) {
        EditorHarness h({para("p", QStringLiteral("alpha")), table("t", 2, 2), image("i"), para("z", QStringLiteral("end"))});
        h.focus();
        h.controller.setSelection(DocumentSelection::collapsed(c.caret));
        h.pump();
        Flow &flow = *h.editor->privateState().contextMenu;
        // Called on the flow directly, with no menu open, so this part tests the choice of place
        // alone.
        flow.insertDivider();
        h.pump();
        const BlockPtr block = h.controller.document()->blockOrNull(c.dividerIndex);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->type(), BlockType::divider) << c.caret.path.toString().toStdString();
        // Five blocks after four: the divider was added and took the place of none.
        EXPECT_EQ(h.controller.document()->blockCount(), 5);
    }
    // Through the menu: a paragraph at an empty paragraph's place, selected.
    EditorHarness h({para("p", QStringLiteral("alpha")), para("e")});
    h.focus();
    // The press sets the caret behind "alpha" at offset 5, and the insert starts from that caret.
    rightClick(h, caretCentreIn(h, "p", 5));
    chooseRow(h, QStringLiteral("zorv.default.insert-code-block"));
    ASSERT_GE(h.controller.document()->blockCount(), 2);
    bool hasCode = false;
    // The test does not fix where the code block lands, so it searches the whole document for one.
    for (int i = 0; i < h.controller.document()->blockCount(); ++i)
        hasCode = hasCode || h.controller.document()->blockOrNull(i)->type() == BlockType::code;
    EXPECT_TRUE(hasCode);
    // The caret must end up in the new code block, ready for typing, and the focus must be back in
    // the editor once the menu is closed.
    EXPECT_TRUE(h.controller.selection()->extent.path.isBlockCode());
    EXPECT_FALSE(h.editor->privateState().contextMenu->isOpen());
    EXPECT_TRUE(h.editor->hasFocus());
}

TEST(EditorContextMenuFlow, AFailingItemIsReportedAndTheMenuCloses) {
    std::vector<zorv::ToolkitErrorReport> reports;
    // Installing a hook gives back the one that was there. It is kept because the hook belongs to
    // the whole process and has to be put back for later tests.
    const zorv::ToolkitErrorHook previous =
        zorv::setToolkitErrorHook([&](const zorv::ToolkitErrorReport &r) { reports.push_back(r); });
    {
        // The harness lives in an inner scope, so it is taken down while the hook and the list it
        // writes to are still in place.
        EditorHarness h({para("p", QStringLiteral("alpha"))});
        h.focus();
        ZorvEditorContextMenuItem broken;
        broken.id = QStringLiteral("host.broken");
        broken.label = QStringLiteral("坏的");
        // The co_return is never reached, but it makes the lambda a coroutine. The exception is
        // therefore kept in the task and comes out when the task is awaited, not at the call.
        broken.action = [](const ZorvEditorContextMenuContext &) -> QCoro::Task<> {
            throw std::runtime_error("no");
            co_return;
        };
        // Added before the press, because the rows are built from the configuration as the menu
        // opens.
        h.editor->privateState().contextMenu->configuration.entries.push_back(broken);
        rightClick(h, caretCentreIn(h, "p", 2));
        chooseRow(h, QStringLiteral("host.broken"));
        // Exactly one report: the error is neither swallowed nor passed on twice.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].library, QStringLiteral("zorv_richtext"));
        // The context names the item by its id, not by its label, so a host can find which of its
        // entries failed.
        EXPECT_EQ(reports[0].context, QStringLiteral("while invoking editor context-menu item \"host.broken\""));
        // The failure must not leave the menu counted as open, since further presses would then be
        // ignored.
        EXPECT_FALSE(h.editor->privateState().contextMenu->isOpen());
    }
    // Puts back the former hook. The one set above refers to a local list that ends with this
    // test.
    zorv::setToolkitErrorHook(previous);
}

TEST(EditorContextMenuFlow, TheMenuOpensAtThePointerInsideTheWindow) {
    EditorHarness h({para("p", QStringLiteral("alpha beta gamma delta"))}, QSize(1000, 600));
    h.focus();
    Flow &flow = *h.editor->privateState().contextMenu;
    // Given in global coordinates, as a real press would be. The flow has to turn it back into
    // window coordinates before it keeps the margin: 997 becomes 1000 - 8 = 992.
    const QPointF nearRight = h.window->mapToGlobal(QPointF(997, 40));
    const std::optional<ContextMenuPosition> position = flow.positionForGlobal(nearRight);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->left, 992);
    rightClick(h, caretCentreIn(h, "p", 3));
    QWidget *menu = h.window->findChild<QWidget *>(QStringLiteral("zorv-richtext-context-menu"));
    ASSERT_NE(menu, nullptr);
    // The menu's place is worked out relative to the window, so it can be compared with the
    // window's own rectangle even if the menu sits deeper in the widget tree.
    const QRect inWindow(menu->mapTo(h.window.get(), QPoint(0, 0)), menu->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), h.window->size()).contains(inWindow));
    // There is ample room here, so the least width of 184 holds.
    EXPECT_GE(menu->width(), 184);
    EditorOverlayHost::existingFor(h.editor)->pop();
    h.pump();
}

TEST(EditorContextMenuFlow, ShortcutTextsStandInOneColumnAtTheEndAndNoneShowWhenNarrow) {
    struct Case {
        int width;
        bool shortcuts;
    };
    // A window 190 wide leaves 190 - 16 = 174 for the menu and 166 for a row, under the 176 that
    // shortcuts need. At 1000 there is plenty of room.
    for (const Case c : {Case{1000, true}, Case{190, false}}) {
        EditorHarness h({para("p", QStringLiteral("alpha beta gamma delta"))}, QSize(c.width, 400));
        h.focus();
        rightClick(h, caretCentreIn(h, "p", 1));
        PopupMenuItemRow *copy = menuRow(h, QStringLiteral("zorv.default.copy"));
        PopupMenuItemRow *selectAll = menuRow(h, QStringLiteral("zorv.default.select-all"));
        ASSERT_TRUE(copy && selectAll) << c.width;
        // The label and its name stay either way.
        EXPECT_EQ(copy->shownLabel(), QStringLiteral("复制")) << c.width;
        // A shortcut that is not shown must still be announced, so the accessible name is the same
        // at both widths.
        EXPECT_EQ(copy->accessibleName(), QStringLiteral("复制, Cmd+C")) << c.width;
        if (c.shortcuts) {
            for (PopupMenuItemRow *row : {copy, selectAll}) {
                // The shortcut ends 10 before the row's right edge, however long it is. More than
                // 18 must lie between it and the label, so the two cannot run together.
                EXPECT_DOUBLE_EQ(row->trailingTextRect().right(), row->width() - 10);
                EXPECT_GT(row->trailingTextRect().left(), row->labelRect().right() + 18);
            }
            // Each rectangle is in its own row's coordinates. Mapping both right ends to the
            // window lets the two rows be compared, which is what makes the shortcuts one column.
            const QPoint copyEnd = copy->mapTo(h.window.get(), copy->trailingTextRect().topRight().toPoint());
            const QPoint allEnd = selectAll->mapTo(h.window.get(), selectAll->trailingTextRect().topRight().toPoint());
            EXPECT_EQ(copyEnd.x(), allEnd.x());
        } else {
            EXPECT_LT(copy->width(), 184);
            // Both the content and the layout are checked: the row holds no shortcut text and
            // keeps no empty space for one.
            EXPECT_FALSE(copy->content().trailingText);
            EXPECT_TRUE(copy->trailingTextRect().isEmpty());
        }
        // Closes the menu before the harness goes at the end of this pass, so the next width
        // starts with nothing open.
        EditorOverlayHost::existingFor(h.editor)->pop();
        h.pump();
    }
}
