// The table's widgets over the real editor view: the toolbar above a table holding the caret,
// the size picker (hover, tap, fields, "确定") and the scroll bar of a table wider than the view.
#include "edit_widget_fixtures.h"

#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_editor/widgets/block/table_views.h"
#include "zorv_ui/toggle_item.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace editortest {
namespace {

// Yields a note of three blocks, so the table sits at block index 1 between two paragraphs;
// shownTable and caretInTable rely on that index. A cell's text is its row digit followed by its
// column digit, so row 1, column 2 holds "12". A non-empty firstText replaces the text of cell 0,0
// alone and goes into the JSON as it is, so it must not hold quotes or backslashes.
std::string tableNote(int rows, int cols, const std::string &firstText = "") {
    std::string json = R"([{"type":"text","level":0,"text":"before"},{"type":"table","level":0,"rows":[)";
    for (int r = 0; r < rows; ++r) {
        json += r ? ",[" : "[";
        for (int c = 0; c < cols; ++c)
            json += std::string(c ? "," : "") + R"({"type":"text","level":0,"text":")" +
                    (r == 0 && c == 0 && !firstText.empty() ? firstText : std::to_string(r) + std::to_string(c)) + "\"}";
        json += "]";
    }
    return json + R"(]},{"type":"text","level":0,"text":"after"}])";
}

// Pumps the editor until the predicate holds, for up to 400 rounds of 5 ms, which is about two
// seconds or more. The predicate runs before the first pump, so a state already reached costs
// nothing, while an expected false costs the whole wait.
template <typename Predicate> bool waitFor(WidgetFixture &f, Predicate done) {
    for (int i = 0; i < 400 && !done(); ++i) {
        f.pump();
        QTest::qWait(5);
    }
    return done();
}

// The cast is unchecked, so block 1 must be a table when this is called; after the table is
// deleted it must not be used. The block belongs to the block manager, so the tests fetch it
// through here instead of owning it.
TableBlock &shownTable(WidgetFixture &f) { return static_cast<TableBlock &>(*f.c().blockManager.blocks.at(1)); }

// Puts the caret at the start of a cell: the cell's offset is turned into a position by the table,
// then the position is given the table's index in the document. The rebuild and pump come last, so
// that a toolbar depending on the caret is up to date when the caller looks for it.
void caretInTable(WidgetFixture &f, int row, int col) {
    TableBlock &table = shownTable(f);
    auto p = table.getCursorPosition(TextPosition{table.cellAt(row, col)->offset});
    p.blockIndex = 1;
    f.c().toPosition(p, true);
    f.view->requestRebuild();
    f.pump();
}

// A missing toolbar and a hidden one both give null, so callers can test for "not shown" without
// caring whether the widget still exists.
TableToolbar *shownToolbar(WidgetFixture &f) {
    auto *bar = f.view->viewport()->findChild<TableToolbar *>();
    return bar && bar->isVisible() ? bar : nullptr;
}

// The pointer moves to the spot before the press, so the widget is hovered first, as it would be
// with a real mouse.
void clickCenter(QWidget *w) {
    const QPoint at = w->rect().center();
    QTest::mouseMove(w, at);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

// Searches all widgets of the application, so the picker is found wherever it is parented. A
// hidden picker that has not been destroyed yet is skipped. With two visible ones the result would
// depend on the list's order, so a test should have one open at a time.
TableAdjustGridWidget *shownPicker() {
    for (QWidget *w : QApplication::allWidgets())
        if (auto *picker = qobject_cast<TableAdjustGridWidget *>(w); picker && picker->isVisible())
            return picker;
    return nullptr;
}

FormulaWidget *shownFormulaDialog() {
    for (QWidget *w : QApplication::allWidgets())
        if (auto *formula = qobject_cast<FormulaWidget *>(w); formula && formula->isVisible())
            return formula;
    return nullptr;
}

// The stored source of the first formula of a paragraph's or a cell's runs.
std::string tableWidgetsFormulaOf(const Json &block) {
    // A block without "children" reads as an empty array, and a run without "itemType" as an empty
    // string, so plain blocks fall through to the empty result.
    for (const Json &run : block.value("children", Json::array()))
        if (run.value("itemType", "") == "formula")
            return run.value("text", "");
    return {};
}

// Paragraph and cell go through the same steps: find the formula's box, tap its centre, replace
// the source in the dialog, confirm, read the document, undo. They differ in how the text's origin
// is found and where the source is stored.
TEST(TableWidgets, ATapOnAnInlineFormulaOfAParagraphOrACellEditsItsSource) {
    // The paragraph's formula is in block 0; the cell's is in row 0, column 1 of block 1. With a
    // plain cell to its left, a tap that ignored the column's position would miss it.
    const std::string note =
        R"([{"type":"text","level":0,"text":"f","children":[{"type":"text","level":0,"itemType":"formula","text":"a+b"}]},)"
        R"({"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"c"},)"
        R"({"type":"text","level":0,"text":"g","children":[{"type":"text","level":0,"itemType":"formula","text":"x^2"}]}]]}])";
    // "before" is the source the note stores and the dialog must show; "typed" is what replaces
    // it. inCell selects both the block to tap and the path into the stored JSON.
    struct Case {
        const char *name;
        bool inCell;
        const char *before;
        const char *typed;
    };
    for (const Case &c : {Case{"paragraph", false, "a+b", "\\frac{1}{2}"}, Case{"table cell", true, "x^2", "y_1"}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own editor, so the first case's edit and undo history cannot reach
        // the second.
        WidgetFixture f(note);
        f.pump();
        TextBlock *text = nullptr;
        QPointF origin; // the text's top left in block coordinates
        ZorvBlock &block = *f.c().blockManager.blocks.at(c.inCell ? 1 : 0);
        if (c.inCell) {
            auto &table = static_cast<TableBlock &>(block);
            text = dynamic_cast<TextTableCell *>(table.cellAt(0, 1));
            // A cell's text starts at its column's left edge plus the padding, less the distance
            // the grid is scrolled sideways. The paragraph case leaves the origin at 0,0, as its
            // boxes are already in block coordinates.
            origin = QPointF(table.columnLeft(1) + TableBlock::kCellPadding - table.horizontalOffset(),
                             table.getRowTop(0) + table.getCellRowTopOffset(0, 1));
        } else {
            text = dynamic_cast<TextBlock *>(&block);
        }
        ASSERT_TRUE(text);
        const auto shown = text->shownFormulas();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].source, QString::fromLatin1(c.before));
        const QPointF center = origin + shown[0].box.center();
        const QMarginsF padding = f.c().padding();
        // From block to viewport coordinates: x adds the content's left edge and the padding, y
        // adds the block's top and the padding and takes off the vertical scroll.
        const QPoint at = QPointF(f.view->contentLeft() + padding.left() + center.x(),
                                  block.top - f.c().scrollOffset() + padding.top() + center.y()).toPoint();
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        FormulaWidget *dialog = nullptr;
        // The dialog may come up some events after the click, so the predicate both looks for it
        // and keeps the pointer for the steps below.
        ASSERT_TRUE(waitFor(f, [&] { return (dialog = shownFormulaDialog()) != nullptr; }));
        EXPECT_EQ(dialog->title(), QStringLiteral("输入公式"));
        EXPECT_EQ(dialog->input()->toPlainText(), QString::fromLatin1(c.before));
        // With the old source selected, the typed keys replace it; otherwise they would be added
        // to "a+b" or "x^2".
        dialog->input()->selectAll();
        QTest::keyClicks(dialog->input(), QString::fromLatin1(c.typed));
        QPushButton *confirm = nullptr;
        // The button is looked for in the dialog's whole window and recognised by its visible
        // caption, so the search does not depend on where in that window it is placed.
        for (QPushButton *b : dialog->window()->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == QStringLiteral("确定"))
                confirm = b;
        ASSERT_TRUE(confirm);
        confirm->click();
        // Reads the serialized document, not the block on screen, so the check proves that the
        // edit was stored. The cell's run is under rows, row 0, cell 1 of block 1.
        const auto storedFormula = [&] {
            const Json stored = Json::parse(yDocToJsonUtf8(*f.doc));
            return tableWidgetsFormulaOf(c.inCell ? stored[1]["rows"][0][1] : stored[0]);
        };
        ASSERT_TRUE(waitFor(f, [&] { return storedFormula() == c.typed; })) << yDocToJsonUtf8(*f.doc);
        // One undo step puts the source back.
        f.c().undo();
        // Read right after undo() with no pump in between: the document itself must already be
        // back, whatever the view has still to redraw.
        EXPECT_EQ(storedFormula(), c.before);
    }
}

TEST(TableWidgets, ATapOnAFormulaOfAReadOnlyEditorOpensNoDialog) {
    EditOptions readOnly;
    readOnly.editable = false;
    WidgetFixture f(R"([{"type":"text","level":0,"text":"f","children":[{"type":"text","level":0,"itemType":"formula","text":"a+b"}]}])",
                    readOnly);
    f.pump();
    auto &text = dynamic_cast<TextBlock &>(*f.c().blockManager.blocks.at(0));
    // The formula is laid out in a read-only editor too, so the tap below lands on a real formula
    // box and the absent dialog is not due to a miss.
    ASSERT_EQ(text.shownFormulas().size(), 1u);
    const QPointF center = text.shownFormulas()[0].box.center();
    const QMarginsF padding = f.c().padding();
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPointF(f.view->contentLeft() + padding.left() + center.x(), text.top + padding.top() + center.y()).toPoint());
    // An editable editor's dialog is up once the click's events ran.
    f.pump();
    EXPECT_FALSE(shownFormulaDialog());
}

// The steps build on each other: no toolbar with the caret outside, then the toolbar's place and
// buttons, then an alignment, and deletion last because it removes the table.
TEST(TableWidgets, TheToolbarShowsWithTheCaretInsideAndItsButtonsActOnTheTable) {
    WidgetFixture f(tableNote(2, 3));
    f.c().updateCursor(f.position(0, 2), true, true);
    f.view->requestRebuild();
    f.pump();
    EXPECT_FALSE(shownToolbar(f)) << "the caret is in another block";
    caretInTable(f, 1, 2);
    TableToolbar *bar = shownToolbar(f);
    ASSERT_TRUE(bar);
    // Above the table, across the content column.
    const QRect barRect = bar->geometry();
    const double tableTop = shownTable(f).top - f.c().scrollOffset() + f.c().padding().top();
    // The bar is 24 high and starts 12 above the block's top, so half of it reaches below that
    // edge. The sum is cut to an int before the comparison, as widget geometry is whole pixels.
    EXPECT_EQ(barRect.top(), int(tableTop - 12));
    EXPECT_EQ(barRect.height(), 24);
    EXPECT_GT(barRect.width(), 500);
    for (const char *name : {"size", "left", "center", "right", "delete"})
        EXPECT_TRUE(bar->button(QString::fromLatin1(name))) << name;
    // Alignment goes to the caret's column.
    clickCenter(bar->button(QStringLiteral("center")));
    // The click's edit is awaited in the document; the emptiness check keeps the wait going if
    // "alignments" is there before it has an entry.
    ASSERT_TRUE(waitFor(f, [&] {
        const Json table = f.tree().blockMap(1)->toJson();
        return table.contains("alignments") && !table["alignments"].empty();
    }));
    // Alignments are keyed by column index written as a string. The caret was in column 2, so "2"
    // is the one entry, and unaligned columns have none.
    EXPECT_EQ(f.tree().blockMap(1)->toJson()["alignments"], (Json{{"2", "center"}}));
    // Delete replaces the table by an empty paragraph.
    caretInTable(f, 0, 0);
    // The toolbar is looked up again rather than reusing bar, so this step does not depend on the
    // widget living through the rebuilds since.
    clickCenter(shownToolbar(f)->button(QStringLiteral("delete")));
    ASSERT_TRUE(waitFor(f, [&] { return f.tree().blockMap(1)->toJson().value("type", "") == "text"; }));
    EXPECT_EQ(f.text(1), QString());
    // Passes after the full wait without a toolbar, so one that came back late would also fail the
    // test.
    EXPECT_FALSE(waitFor(f, [&] { return shownToolbar(f) != nullptr; }));
}

// The caret is put into the table as in the editable case, which leaves the option as the reason
// for the missing toolbar.
TEST(TableWidgets, AReadOnlyEditorShowsNoToolbar) {
    EditOptions readOnly;
    readOnly.editable = false;
    WidgetFixture f(tableNote(2, 2), readOnly);
    caretInTable(f, 0, 0);
    EXPECT_FALSE(shownToolbar(f));
}

// Checks the picker's three states in turn: the current size when opened, the hovered size while
// the pointer is on a square, and the current size once more after it leaves. The tap then applies
// the hovered size.
TEST(TableWidgets, ThePickerFollowsThePointerAndATapSetsTheSize) {
    WidgetFixture f(tableNote(2, 3));
    caretInTable(f, 0, 0);
    clickCenter(shownToolbar(f)->button(QStringLiteral("size")));
    ASSERT_TRUE(waitFor(f, [] { return shownPicker() != nullptr; }));
    TableAdjustGridWidget *picker = shownPicker();
    EXPECT_EQ(picker->rowField()->text(), QStringLiteral("2"));
    EXPECT_EQ(picker->columnField()->text(), QStringLiteral("3"));
    // Squares are numbered row by row, ten to a row: 12 is row 1, column 2, the last square of a 2
    // by 3 table, and 23 is row 2, column 3, outside it.
    EXPECT_TRUE(picker->squareFilled(12));
    EXPECT_FALSE(picker->squareFilled(23));
    // Square 23 is row 2, column 3: the fields show 3 and 4 and rows 0 to 2, columns 0 to 3 are covered.
    ui::ToggleItem *square = picker->square(23);
    QTest::mouseMove(square, square->rect().center());
    ASSERT_TRUE(waitFor(f, [&] { return picker->hoverIndex() == 23; }));
    EXPECT_EQ(picker->rowField()->text(), QStringLiteral("3"));
    EXPECT_EQ(picker->columnField()->text(), QStringLiteral("4"));
    int covered = 0;
    for (int p = 0; p < 100; ++p)
        covered += picker->squareCovered(p);
    // Three rows of four squares are covered: 0 to 3, 10 to 13 and 20 to 23.
    EXPECT_EQ(covered, 12);
    // 24 is one column too far (row 2, column 4) and 33 one row too far (row 3, column 3), so both
    // edges of the covered area are checked.
    EXPECT_TRUE(picker->squareCovered(0) && picker->squareCovered(23) && !picker->squareCovered(24) && !picker->squareCovered(33));
    // Leaving the grid shows the current size again.
    QTest::mouseMove(picker->rowField(), picker->rowField()->rect().center());
    ASSERT_TRUE(waitFor(f, [&] { return picker->hoverIndex() == -1; }));
    EXPECT_EQ(picker->rowField()->text(), QStringLiteral("2"));
    EXPECT_EQ(picker->columnField()->text(), QStringLiteral("3"));
    // A tap on square 23 makes the table 3 rows of 4 cells, one undo step, and the editor has the focus again.
    QTest::mouseMove(square, square->rect().center());
    QTest::mouseClick(square, Qt::LeftButton, Qt::NoModifier, square->rect().center());
    ASSERT_TRUE(waitFor(f, [&] { return f.tree().blockMap(1)->toJson()["rows"].size() == 3u; }));
    EXPECT_EQ(f.tree().blockMap(1)->toJson()["rows"][0].size(), 4u);
    EXPECT_TRUE(waitFor(f, [] { return shownPicker() == nullptr; }));
    EXPECT_EQ(shownTable(f).rowCount(), 3);
    EXPECT_EQ(shownTable(f).colCount(), 4);
    f.c().undo();
    // A single undo takes the added row away again; had the resize been stored in several steps,
    // one undo might leave three rows.
    EXPECT_EQ(f.tree().blockMap(1)->toJson()["rows"].size(), 2u);
}

TEST(TableWidgets, AnOpenPickerClosesWithTheEditorThatOpenedIt) {
    WidgetFixture f(tableNote(2, 3));
    caretInTable(f, 0, 0);
    ASSERT_TRUE(shownToolbar(f));
    clickCenter(shownToolbar(f)->button(QStringLiteral("size")));
    ASSERT_TRUE(waitFor(f, [] { return shownPicker() != nullptr; }));
    // A guarded pointer, because the picker may be deleted as well as hidden: it turns null on
    // deletion, and the wait below accepts either outcome.
    QPointer<TableAdjustGridWidget> picker = shownPicker();
    // The view goes (its page closed) while the picker is open in the window: the picker closes
    // and the table is left as it was.
    const Json before = f.tree().blockMap(1)->toJson();
    delete f.view;
    // The fixture must not keep a pointer to the deleted view. From here on waitFor is avoided
    // too, since it pumps the fixture; QTest::qWaitFor just runs the event loop.
    f.view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker || !picker->isVisible(); }, 5000));
    EXPECT_EQ(f.tree().blockMap(1)->toJson(), before);
}

// Uses the picker alone, without an editor, so its callback can be watched directly: "chosen"
// stays empty until a size is confirmed.
TEST(TableWidgets, ThePickersFieldsAndConfirmKeepToTheirMaxima) {
    std::optional<std::pair<int, int>> chosen;
    QWidget window;
    // The window owns the picker and deletes it. "chosen" is declared before the window, so it
    // outlives the callback that refers to it.
    auto *picker = new TableAdjustGridWidget(3, 4, [&](int rows, int cols) { chosen = std::make_pair(rows, cols); }, &window);
    window.resize(240, 280);
    picker->resize(240, 280);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus checks below would
    // mean nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Showing the window may have given a field the focus; both are cleared so that the hidden
    // button can be checked first.
    picker->rowField()->clearFocus();
    picker->columnField()->clearFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->confirmButton()->isVisible(); }, 2000)) << "shown only while a field has the focus";
    picker->columnField()->setFocus();
    picker->columnField()->selectAll();
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->confirmButton()->isVisible(); }, 2000));
    // Typing into the column field: three digits at most, no leading zeros, an emptied field is a selected "1".
    QTest::keyClicks(picker->columnField(), QStringLiteral("1234"));
    // The fourth digit is refused, not shifted in: "1234" leaves "123", not "234".
    EXPECT_EQ(picker->columnField()->text(), QStringLiteral("123"));
    picker->columnField()->selectAll();
    QTest::keyClick(picker->columnField(), Qt::Key_Backspace);
    EXPECT_EQ(picker->columnField()->text(), QStringLiteral("1"));
    // Because the "1" is selected, the next digit replaces it. That is why typing "007" afterwards
    // gives "7" and not "17".
    EXPECT_EQ(picker->columnField()->selectedText(), QStringLiteral("1"));
    QTest::keyClicks(picker->columnField(), QStringLiteral("007"));
    EXPECT_EQ(picker->columnField()->text(), QStringLiteral("7"));
    // "确定" never goes past the fields' maxima, whatever the fields hold.
    picker->rowField()->setValue(2000);
    // 999 has three digits and so passes the typing limit, yet it is above the column maximum of
    // 200. The limit applied on confirming is what brings 2000 by 999 down to 1000 by 200.
    picker->columnField()->setValue(999);
    picker->confirm();
    EXPECT_EQ(chosen, std::make_optional(std::make_pair(1000, 200)));
    // A letter replacing a selected "12" stays (a shorter text is not checked), and "确定" then does nothing.
    chosen.reset();
    picker->rowField()->setValue(12);
    picker->rowField()->setFocus();
    picker->rowField()->selectAll();
    QTest::keyClicks(picker->rowField(), QStringLiteral("a"));
    EXPECT_EQ(picker->rowField()->text(), QStringLiteral("a"));
    // "a" is not a number, so no size is passed on. The reset above matters: without it the pair
    // from the previous confirm would still be there.
    picker->confirm();
    EXPECT_FALSE(chosen);
}

TEST(TableWidgets, TheBottomStripTakesThePointerOnlyWhileTheTableScrolls) {
    std::string wide;
    // 400 characters in the first cell, with eight columns, make the table wider than the view;
    // canScroll() is asserted below because the rest of the test needs that.
    for (int i = 0; i < 80; ++i)
        wide += "wide ";
    WidgetFixture f(tableNote(2, 8, wide));
    f.pump();
    TableBlock &table = shownTable(f);
    ASSERT_TRUE(table.canScroll());
    const QMarginsF padding = f.c().padding();
    // A point 100 in from the content's left edge and 6 above the table's bottom, in viewport
    // coordinates, which is inside the strip.
    const QPoint strip(int(f.view->contentLeft() + padding.left() + 100),
                       int(table.top - f.c().scrollOffset() + padding.top() + table.height - 6));
    // childAt gives the widget that would receive the pointer there, or null when the point
    // belongs to the viewport itself; the cast turns null and other widgets alike into "no bar".
    QWidget *atStrip = f.view->viewport()->childAt(strip);
    auto *bar = qobject_cast<TableScrollBar *>(atStrip);
    ASSERT_TRUE(bar) << "the strip along the table's bottom is its scroll bar's";
    // Above the strip the editor has the pointer.
    EXPECT_FALSE(qobject_cast<TableScrollBar *>(f.view->viewport()->childAt(strip - QPoint(0, 20))));
    // Moving the bar scrolls the grid; the caret follows.
    caretInTable(f, 0, 1);
    // The caret's left edge before scrolling. A bar value is a distance in the grid's own units,
    // so the value 120 must move the caret left by exactly 120.
    const double before = f.c().cursorState.cursorPosition()->rect->left();
    bar->setValue(120);
    f.pump();
    EXPECT_EQ(table.horizontalOffset(), 120);
    EXPECT_EQ(f.c().cursorState.cursorPosition()->rect->left(), before - 120);
    // A sideways wheel over the grid scrolls it too.
    bar->setValue(0);
    f.pump();
    const QPointF over(f.view->contentLeft() + padding.left() + 200, table.top - f.c().scrollOffset() + padding.top() + 30);
    // One wheel notch of 120 with no vertical part and no pixel delta, so a scroll can come from
    // the horizontal angle alone.
    QWheelEvent wheel(over, f.view->viewport()->mapToGlobal(over), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &wheel);
    EXPECT_GT(table.horizontalOffset(), 0);
    EXPECT_EQ(f.c().scrollOffset(), 0) << "the editor itself does not scroll";
    // A table that fits claims nothing: no bar over its strip.
    WidgetFixture narrow(tableNote(2, 2));
    TableBlock &fits = shownTable(narrow);
    ASSERT_FALSE(fits.canScroll());
    // The same spot as in the wide table, worked out from this table's own top and height. The
    // padding is the first editor's, which was built with the same default options.
    const QPoint fitsStrip(int(narrow.view->contentLeft() + padding.left() + 100),
                           int(fits.top - narrow.c().scrollOffset() + padding.top() + fits.height - 6));
    EXPECT_FALSE(qobject_cast<TableScrollBar *>(narrow.view->viewport()->childAt(fitsStrip)));
}

} // namespace
} // namespace editortest
