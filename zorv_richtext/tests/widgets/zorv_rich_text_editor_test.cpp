// The editor view's build: which rows a change re-makes, list markers, the render context
// each row gets, focus handles, settings updates and the text lookups of the state.
#include "editor_fixtures.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/shared_text_layout_cache.h"
#include "zorvline_shared/error_report.h"

#include <QImage>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Sends the text as an input method does, through the view's own event handler and not through
// controller.insertText. sendEvent returns once the event is handled, but rows are re-made later,
// so callers pump before they look at them.
void commitText(ZorvRichTextEditor *editor, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(editor, &event);
}

std::shared_ptr<const TextBlockNode> editorListItem(const QString &id, const QString &text, const QString &listType) {
    BlockAttributes a;
    a.listType = listType;
    a.indent = 0;
    return TextBlockNode::create(id, BlockType::listItem, runs({text}), a);
}

} // namespace

// The row count is bounded from both sides: the last row must end below 600 + 600 - 100 = 1100,
// yet fewer than 60 rows may exist. At about 37 a row, the 1200 units to fill need some 33 rows.
TEST(ZorvRichTextEditor, BuildsOnlyRowsNearTheViewport) {
    EditorHarness h(editorParagraphs(2000));
    const auto rows = h.editor->builtRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().blockId, QStringLiteral("b0"));
    // The viewport (600) and 600 below it: some tens of rows, not two thousand.
    EXPECT_LT(rows.size(), 60u);
    EXPECT_GT(rows.back().top + rows.back().height, h.viewportHeight() + 600 - 100);
    EXPECT_GT(h.editor->measuredBlockCount(), 10);
    // Every built text row registered its text path.
    for (const auto &row : rows)
        EXPECT_TRUE(h.editor->geometryRegistry().entryFor(row.blockId, PositionPath::blockText(row.blockId)));
}

TEST(ZorvRichTextEditor, TypingThroughTheInputMethodRemakesOnlyTheEditedRow) {
    std::vector<BlockPtr> blocks = editorParagraphs(30);
    // The items take the places of b3 and b4, so l4 stands at index 4 and has a numbered item
    // before it, whose row must stay untouched.
    blocks[3] = editorListItem("l3", "first", "ordered");
    blocks[4] = editorListItem("l4", "second", "ordered");
    EditorHarness h(blocks);
    h.focus();
    h.placeCaret("l4", 2);
    h.pump();
    // Placing the caret re-makes rows too, so the record is emptied only after that has been
    // pumped.
    h.editor->clearRowCreations();
    const int markers = h.editor->listMarkerComputations();
    commitText(h.editor, QStringLiteral("中"));
    h.pump();
    EXPECT_EQ(h.controller.document()->block(4)->plainText(), QStringLiteral("se中cond"));
    EXPECT_EQ(h.editor->rowCreations(), QStringList{"l4"});
    commitText(h.editor, QStringLiteral("😀"));
    h.pump();
    // The record is a log and not a set: the second commit adds a second l4.
    EXPECT_EQ(h.editor->rowCreations(), (QStringList{"l4", "l4"}));
    // Typing inside a numbered item never recomputes the markers.
    EXPECT_EQ(h.editor->listMarkerComputations(), markers);
    // Offsets count UTF-16 units: the caret was at 2, "中" adds one and the emoji, a surrogate
    // pair, adds two, which gives 5.
    EXPECT_EQ(h.controller.selection()->extent.offset, 5);
}

TEST(ZorvRichTextEditor, ACaretMoveRemakesTheRowsItsOldAndNewSelectionTouch) {
    EditorHarness h(editorParagraphs(30));
    h.focus();
    h.placeCaret("b5", 3);
    h.pump();
    h.editor->clearRowCreations();
    h.placeCaret("b5", 4);
    h.pump();
    // The old and the new caret lie in the same row, which is re-made once and not once for each
    // of them.
    EXPECT_EQ(h.editor->rowCreations(), QStringList{"b5"});
    h.editor->clearRowCreations();
    h.placeCaret("b7", 0);
    h.pump();
    QStringList made = h.editor->rowCreations();
    // Sorted because the test asks which rows were made, not in what order.
    made.sort();
    EXPECT_EQ(made, (QStringList{"b5", "b7"}));
}

TEST(ZorvRichTextEditor, ListMarkersAreRecomputedOnlyWhenNumberingCanChange) {
    EditorHarness h(editorParagraphs(10));
    h.focus();
    // The first build has already computed markers, so the test compares with this count and not
    // with zero.
    const int before = h.editor->listMarkerComputations();
    h.placeCaret("b2", 0);
    h.pump();
    commitText(h.editor, QStringLiteral("x"));
    h.pump();
    EXPECT_EQ(h.editor->listMarkerComputations(), before);
    SetBlockTypeCommand::Options options;
    options.listType = QStringLiteral("ordered");
    h.controller.setBlockType(BlockType::listItem, options);
    h.pump();
    // Exactly one more: turning b2 into a numbered item costs a single pass for the document, not
    // one for each row.
    EXPECT_EQ(h.editor->listMarkerComputations(), before + 1);
}

TEST(ZorvRichTextEditor, TheRenderContextFollowsReadOnlyAndPermission) {
    // Builds a whole editor for one pair of settings. The return type is deduced as a value, so
    // the captured contexts are copied out and can be read after the harness has gone.
    const auto run = [](bool readOnly, ZorvEditorPermission permission) {
        auto capture = std::make_shared<CapturingRenderer>();
        std::vector<BlockPtr> blocks = editorParagraphs(3);
        blocks.push_back(CodeBlockNode::create("code", {QStringLiteral("x = 1"), QStringLiteral("py")}));
        EditorHarness h(blocks, QSize(800, 600), [&](EditorHarness &harness, ZorvRichTextEditorSettings &s) {
            // Both block types share one capturing renderer, so the result can be asked for "code"
            // as well as for the paragraph "b1".
            for (BlockType type : {BlockType::paragraph, BlockType::code})
                harness.renderers.registerRenderer(type, capture);
            s.readOnly = readOnly;
            harness.controller.setPermission(permission);
        });
        return *capture->seen;
    };
    const auto readOnly = run(true, ZorvEditorPermission::edit);
    const BlockRenderContext &code = readOnly.at("code");
    EXPECT_FALSE(code.onCodeLanguageChanged);
    EXPECT_FALSE(code.onCalloutVariantChanged);
    EXPECT_FALSE(code.onTodoCheckedChanged);
    EXPECT_FALSE(code.editable);
    EXPECT_TRUE(code.onCopyText);
    // The code block follows the paragraphs b0 to b2, hence index 3 of 4.
    EXPECT_EQ(code.blockIndex, 3);
    EXPECT_EQ(code.blockCount, 4);
    // The two switches differ: readOnly takes the change callbacks away, while read permission
    // leaves them in place and only turns editable off.
    const auto viewing = run(false, ZorvEditorPermission::read);
    EXPECT_TRUE(viewing.at("code").onCodeLanguageChanged);
    EXPECT_TRUE(viewing.at("code").onCalloutVariantChanged);
    EXPECT_TRUE(viewing.at("code").onTodoCheckedChanged);
    EXPECT_FALSE(viewing.at("code").editable);
    EXPECT_TRUE(run(false, ZorvEditorPermission::edit).at("b1").editable);
}

TEST(ZorvRichTextEditor, FindMatchesReachOnlyTheirRows) {
    auto capture = std::make_shared<CapturingRenderer>();
    // Declared outside the harness but made inside the settings callback, as it needs the
    // harness's controller. The test therefore has to end it by hand while h is still alive.
    std::unique_ptr<ZorvFindReplaceController> find;
    EditorHarness h(editorParagraphs(12), QSize(800, 600), [&](EditorHarness &harness, ZorvRichTextEditorSettings &s) {
        harness.renderers.registerRenderer(BlockType::paragraph, capture);
        find = std::make_unique<ZorvFindReplaceController>(harness.controller);
        s.findController = find.get();
    });
    find->setQuery(QStringLiteral("text 1"));
    h.pump();
    const auto &seen = *capture->seen;
    // "text 1", "text 10", "text 11"
    EXPECT_EQ(seen.at("b1").findMatches->size(), 1u);
    EXPECT_EQ(seen.at("b10").findMatches->size(), 1u);
    EXPECT_TRUE(seen.at("b2").findMatches->empty());
    // This compares the list pointers, not their contents: a row without matches must hold the
    // shared empty list, not an empty list of its own.
    EXPECT_EQ(seen.at("b2").findMatches, emptyFindMatchList());
    // Counts the rows that hold an active match. Three rows match, but only one of them may be
    // told that its match is the active one.
    int active = 0;
    for (const auto &[id, context] : seen)
        active += context.activeFindMatch.has_value();
    EXPECT_EQ(active, 1);
    // No matches: every row shares the one empty list.
    find->setQuery(QString());
    h.pump();
    for (const auto &[id, context] : *capture->seen)
        EXPECT_EQ(context.findMatches, emptyFindMatchList());
    // The find controller goes before the view: detach it first.
    h.editor->updateSettings(h.defaultSettings());
    find.reset();
}

TEST(ZorvRichTextEditor, WithoutDefaultRenderersEveryBlockIsItsPlainText) {
    // The last argument turns the default renderers off. Rows are still built, but they have no
    // text surface and register no geometry, so nothing here can be looked up by position.
    EditorHarness h(editorParagraphs(5), QSize(800, 600), {}, false);
    ASSERT_FALSE(h.editor->builtRows().empty());
    for (const auto &row : h.editor->builtRows())
        EXPECT_FALSE(h.editor->surfaceProbe(row.blockId)) << row.blockId.toStdString();
    EXPECT_TRUE(h.editor->geometryRegistry().entries().empty());
}

TEST(ZorvRichTextEditor, KeepsTheSelectionsEndRowsBuiltAnywhere) {
    EditorHarness h(editorParagraphs(1000));
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("b3", 3, 1), DocumentPosition::text("b900", 900, 2)});
    h.pump();
    // Half way down lies around b500, far from both b3 and b900, so neither would be built for
    // being near the viewport.
    h.editor->jumpToScrollOffset(h.editor->maxScrollExtent() / 2);
    h.pump();
    const QSet<QString> built = h.builtIds();
    EXPECT_TRUE(built.contains("b3"));
    EXPECT_TRUE(built.contains("b900"));
    // The selection spans b100 and b500, but only its end rows are kept. Finding both of these
    // would mean that the rows between the ends were built as well.
    EXPECT_FALSE(built.contains("b500") && built.contains("b100"));
    EXPECT_LT(built.size(), 80);
}

TEST(ZorvRichTextEditor, FocusHandles) {
    {
        EditorHarness h(editorParagraphs(2));
        const auto handle = h.editor->effectiveFocusNode();
        // Asking again must return the same handle, not a new one.
        EXPECT_EQ(h.editor->effectiveFocusNode(), handle); // exactly one
        EXPECT_EQ(handle->debugLabel(), QStringLiteral("ZorvRichTextEditor"));
        EXPECT_TRUE(h.controller.requestFocus());
        delete h.editor;
        h.editor = nullptr;
        // Disposed with the view: the controller no longer reaches it.
        EXPECT_FALSE(h.controller.requestFocus());
        // Only the test's own copy is left, so neither the deleted view nor the controller still
        // holds the handle.
        EXPECT_EQ(handle.use_count(), 1);
        // Puts a view back, so that the harness is torn down with an editor and not with a null
        // pointer.
        h.editor = new ZorvRichTextEditor(h.defaultSettings(), h.window.get());
    }
    // Created outside the inner block so that it outlives the harness, which is what the last
    // check needs.
    const auto host = std::make_shared<ZorvEditorFocusHandle>(QStringLiteral("Host"));
    {
        EditorHarness h(editorParagraphs(2), QSize(800, 600),
                        [&](EditorHarness &, ZorvRichTextEditorSettings &s) { s.focusNode = host; });
        EXPECT_EQ(h.editor->effectiveFocusNode(), host);
        EXPECT_TRUE(h.controller.requestFocus());
    }
    EXPECT_EQ(host->debugLabel(), QStringLiteral("Host")); // the host's handle lives on
}

TEST(ZorvRichTextEditor, ReplacingTheControllerClearsWhatBelongedToTheOld) {
    EditorHarness h(editorParagraphs(20));
    ASSERT_GT(h.editor->measuredBlockCount(), 0);
    ASSERT_GT(h.editor->layoutCache().length(), 0);
    ZorvRichTextController other;
    other.replaceDocument(RichTextDocument::create(1, BlockVector(paragraphs(3, QStringLiteral("o")))));
    ZorvRichTextEditorSettings settings = h.defaultSettings();
    settings.controller = &other;
    h.slash.attachEditor(other);
    h.editor->updateSettings(settings);
    // Read before any pump: updateSettings itself must empty the measurements and the layout
    // cache. After a pump the rows of the new document would have filled them again.
    EXPECT_EQ(h.editor->measuredBlockCount(), 0);
    EXPECT_EQ(h.editor->layoutCache().length(), 0);
    EXPECT_FALSE(h.controller.requestFocus());
    EXPECT_TRUE(other.requestFocus());
    h.pump();
    EXPECT_EQ(h.builtIds(), (QSet<QString>{"o0", "o1", "o2"}));
    // Changes of the old controller reach the view no more.
    h.editor->clearRowCreations();
    // b0 is changed through the old controller. If the view still listened to it, the pump would
    // record a row.
    h.controller.execute(std::make_shared<ReplaceBlockCommand>(0, para("b0", "changed")));
    h.pump();
    EXPECT_TRUE(h.editor->rowCreations().isEmpty());
    // "other" was declared after the harness and is destroyed before it, so the view has to go
    // back to the first controller while both exist.
    h.editor->updateSettings(h.defaultSettings());
}

TEST(ZorvRichTextEditor, ReadOnlyClosesTheSlashMenuForGood) {
    EditorHarness h({para("p", "")});
    h.focus();
    h.placeCaret("p", 0);
    h.controller.insertText(QStringLiteral("/"));
    h.pump();
    ASSERT_TRUE(h.slash.isOpen());
    ZorvRichTextEditorSettings settings = h.defaultSettings();
    settings.readOnly = true;
    h.editor->updateSettings(settings);
    // Checked without a pump: the menu closes within updateSettings, not on a later frame.
    EXPECT_FALSE(h.slash.isOpen());
    EXPECT_EQ(h.editor->accessibleName(), QStringLiteral("Rich text document"));
    // Making the editor editable again must not bring the menu back, not even after the frame work
    // has run.
    h.editor->updateSettings(h.defaultSettings());
    h.pump();
    EXPECT_FALSE(h.slash.isOpen());
    EXPECT_EQ(h.editor->accessibleName(), QStringLiteral("Rich text editor"));
}

TEST(ZorvRichTextEditor, AnEmptyDocumentShowsTheBackground) {
    EditorHarness h({}, QSize(300, 200));
    EXPECT_EQ(h.editor->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(h.editor->accessibleName(), QStringLiteral("Rich text editor"));
    EXPECT_EQ(h.editor->accessibleDescription(),
              QStringLiteral("Edit rich text content with text input and keyboard shortcuts."));
    const QImage image = h.editor->viewport()->grab().toImage();
    // Samples the middle, just above the lower edge. The point is taken from the image's own size
    // because a grab can have more pixels than the 300 x 200 asked for.
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() - 5)), QColor(Qt::white));
}

TEST(ZorvRichTextEditor, NearbyWordAtTheCaret) {
    EditorHarness h({para("two", "ab  cd"), para("three", "ab   cd")});
    const auto range = [&](const QString &id, int index, int offset) {
        return h.editor->nearbyTextRangeAtCaret(DocumentPosition::text(id, index, offset));
    };
    // In "ab  cd" the words cover 0 to 2 and 4 to 6, so offset 3 is one away from each. In "ab
    // cd" the second word starts at 5, so offset 4 is two from the left word and one from the
    // right.
    EXPECT_EQ(range("two", 0, 3), (TextOffsetRange{0, 2}));   // a tie goes left
    EXPECT_EQ(range("three", 1, 4), (TextOffsetRange{5, 7})); // strictly nearer right
    EXPECT_EQ(range("two", 0, 1), (TextOffsetRange{0, 2}));
    // The id exists, but there is no block at index 5, and the id alone does not find the word.
    EXPECT_FALSE(range("two", 5, 1)); // no such block
    EXPECT_EQ(h.editor->textInputTextForPosition(DocumentPosition::text("two", 0, 0)), QStringLiteral("ab  cd"));
}

TEST(ZorvRichTextEditor, TextLookupsAtPositions) {
    const auto content = InlineList({TextRun::create("a"), InlineEmbed::create(" formula "),
                                     InlineEmbed::create("  "), InlineEmbed::create("chart")});
    EditorHarness h({TextBlockNode::create("t", BlockType::paragraph, content),
                     CodeBlockNode::create("c", {QStringLiteral("int x;"), QStringLiteral("c")})});
    // Each embed takes one unit of the text, which keeps offsets in step with the content: "
    // formula " reads as a space, the blank one and "chart" as U+FFFC. With the "a" that makes
    // four units.
    EXPECT_EQ(h.editor->textInputTextForPosition(DocumentPosition::text("t", 0, 0)),
              QStringLiteral("a ") + QChar(0xFFFC) + QChar(0xFFFC));
    EXPECT_EQ(h.editor->textInputTextForPosition(DocumentPosition::code("c", 1, 0)), QStringLiteral("int x;"));
    EXPECT_FALSE(h.editor->textInputTextForPosition(DocumentPosition::text("t", 1, 0))); // another block there
    EXPECT_TRUE(ZorvRichTextEditor::isTextInputPath(PositionPath::tableCellText("t", 0, 0)));
    EXPECT_FALSE(ZorvRichTextEditor::isTextInputPath(PositionPath::blockObject("t")));
}

// A heading row keeps indent, alignment and anchor but drops the list type, the check mark and the
// quote. It gets level 1 although the attributes set none, while a paragraph row gets no level.
TEST(ZorvRichTextEditor, RowFormatAttributes) {
    BlockAttributes a;
    a.indent = 2;
    a.alignment = "center";
    a.listType = "task";
    a.checked = true;
    a.quoted = true;
    a.anchor = "x";
    const BlockAttributes heading = ZorvRichTextEditor::rowTextAttributesFor(a, RowBlockFormat::heading);
    EXPECT_EQ(heading.level, 1);
    EXPECT_EQ(heading.indent, 2);
    EXPECT_EQ(heading.alignment, "center");
    EXPECT_FALSE(heading.listType);
    EXPECT_FALSE(heading.checked);
    EXPECT_FALSE(heading.quoted);
    EXPECT_EQ(heading.anchor, "x");
    EXPECT_FALSE(ZorvRichTextEditor::rowTextAttributesFor(a, RowBlockFormat::paragraph).level);
    EXPECT_TRUE(ZorvRichTextEditor::keepAliveBlockIds(std::nullopt).isEmpty());
    // Both ends of a collapsed selection lie in one block, so the set holds a single id.
    EXPECT_EQ(ZorvRichTextEditor::keepAliveBlockIds(DocumentSelection::collapsed(DocumentPosition::text("a", 0, 0))),
              QSet<QString>{"a"});
}

TEST(ZorvRichTextEditor, ARendererFailureIsReportedAndTheRowFallsBack) {
    struct Failing : BlockRenderer {
        std::unique_ptr<BlockRenderNode> build(const EditorViewContext &, const BlockRenderContext &) const override {
            throw std::runtime_error("broken renderer");
        }
    };
    std::vector<zorv::ToolkitErrorReport> reports;
    // The hook is global and writes into the local vector, so the previous one has to be put back
    // before this test returns. That is done ahead of the ASSERT below, which would leave the
    // function early.
    const zorv::ToolkitErrorHook previous = zorv::setToolkitErrorHook([&](const zorv::ToolkitErrorReport &r) { reports.push_back(r); });
    {
        EditorHarness h(editorParagraphs(2), QSize(800, 600), [](EditorHarness &harness, ZorvRichTextEditorSettings &) {
            harness.renderers.registerRenderer(BlockType::paragraph, std::make_shared<Failing>());
        });
        // The exception must not escape the build: both rows exist although their renderer throws
        // each time.
        EXPECT_EQ(h.builtIds(), (QSet<QString>{"b0", "b1"}));
    }
    zorv::setToolkitErrorHook(previous);
    // Asks for at least one report and no exact number, as two rows fail here.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().library, QStringLiteral("zorv_richtext"));
}

TEST(ZorvRichTextEditor, LosingFocusClosesTheSlashMenuOnlyAfterFocusWasHad) {
    EditorHarness h({para("p", ""), para("q", "x")});
    h.placeCaret("p", 0);
    h.controller.insertText(QStringLiteral("/"));
    h.pump();
    ASSERT_TRUE(h.slash.isOpen());
    // Focus events of a view that never had focus change nothing.
    QFocusEvent out(QEvent::FocusOut);
    // Sent by hand, because a view without focus gets no such event from Qt. The caret and the
    // slash went in through the controller, which needs no focus, so the menu is open at this
    // point.
    QCoreApplication::sendEvent(h.editor, &out);
    h.pump();
    EXPECT_TRUE(h.slash.isOpen());
    h.focus();
    EXPECT_TRUE(h.slash.isOpen());
    // Now the view really had focus, and losing it closes the menu.
    h.editor->clearFocus();
    h.pump();
    EXPECT_FALSE(h.slash.isOpen());
}

TEST(ZorvRichTextEditor, TheScrollBarComingAndGoingDoesNotReflowTheText) {
    // Estimated rows (48) overflow the viewport, measured rows (about 37) do not: a text
    // width that changed with the scroll bar would clear the measurements for ever.
    EditorHarness h(editorParagraphs(14), QSize(800, 600));
    // 14 estimated rows make 14 x 48 = 672, more than 600, and measured ones about 14 x 37 = 518.
    // The scroll bar's need thus changes during layout, and the view must still come to rest
    // instead of measuring again and again.
    EXPECT_FALSE(h.editor->hasPendingFrameWork());
    EXPECT_EQ(h.editor->measuredBlockCount(), 14);
    EXPECT_LT(h.editor->builtRows().back().top + h.editor->builtRows().back().height, 600);
}

namespace {

QString longParagraphText() {
    // Equal words, so that a word pushed down moves every line after it, with a CJK word now
    // and then.
    QString text = QStringLiteral("word ").repeated(8000);
    // 8000 words of five characters make 40000. Each step is a multiple of five and so hits the
    // start of a word, and four characters replace four, so the length and the spaces stay as they
    // were.
    for (int at = 2500; at < text.size(); at += 2500)
        text.replace(at, 4, QStringLiteral("中文字符"));
    return text;
}

std::vector<BlockPtr> longParagraphBlocks(const QString &text) {
    return {para("a", QStringLiteral("before")), para("p", text), para("b", QStringLiteral("after"))};
}

void longParagraphSettle(EditorHarness &h) {
    // A fixed number of rounds that gives the view time to finish layout it has put off; nothing
    // here checks that it has.
    for (int i = 0; i < 40; ++i)
        h.pump();
}

} // namespace

// Typing into a paragraph of tens of thousands of characters on one line: once the view has
// laid out what it left for later, its text geometry is what a view opened on the edited
// note shows.
TEST(ZorvRichTextEditor, TypingInALongParagraphEndsWithTheGeometryOfAFreshView) {
    QString text = longParagraphText();
    EditorHarness typed(longParagraphBlocks(text), QSize(700, 500));
    typed.focus();
    // Offset 20000, the start of one of the CJK words, so the typed letters push it and all that
    // follows along.
    const int middle = int(text.size()) / 2;
    typed.placeCaret("p", middle);
    typed.pump();
    for (int i = 0; i < 8; ++i) {
        commitText(typed.editor, QStringLiteral("xy"));
        // Runs the frame after each commit, so that the paragraph is laid out eight times from the
        // state before, and not once for all eight edits.
        typed.editor->flushFrames();
        // Keeps the expected text in step: the commits land at 20000, 20002 and so on up to 20014.
        text.insert(middle + 2 * i, QStringLiteral("xy"));
    }
    longParagraphSettle(typed);
    // The texts have to agree first, or a difference in geometry would say nothing about layout.
    ASSERT_EQ(typed.controller.document()->block(1)->plainText(), text);

    EditorHarness fresh(longParagraphBlocks(text), QSize(700, 500));
    fresh.focus();
    // Eight commits of two characters leave the typed caret at 20016. The fresh view gets the same
    // caret, so that the two differ only in how they came to this text.
    fresh.placeCaret("p", middle + 16);
    longParagraphSettle(fresh);

    const PositionPath path = PositionPath::blockText("p");
    const BlockEntryPtr a = typed.editor->geometryRegistry().entryFor("p", path);
    const BlockEntryPtr b = fresh.editor->geometryRegistry().entryFor("p", path);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->textLength, b->textLength);
    // Samples about 400 offsets in 40016. As 97 shares no factor with the word length of five, the
    // samples fall on every place within a word and not only on its start.
    for (int offset = 0; offset <= a->textLength; offset += 97) {
        const std::optional<QRectF> ra = a->localCaretRectAt(offset);
        const std::optional<QRectF> rb = b->localCaretRectAt(offset);
        ASSERT_TRUE(ra && rb);
        ASSERT_EQ(*ra, *rb) << "offset " << offset;
        // Checks the way back too, from a point to an offset, using the middle of each caret.
        ASSERT_EQ(a->offsetForLocalPosition(ra->center()), b->offsetForLocalPosition(rb->center())) << offset;
        // A vertical move also depends on the neighbouring line, so it can reveal a line break
        // that differs there.
        const VerticalMoveResult da = a->verticalMoveAt(offset, true, std::nullopt);
        const VerticalMoveResult db = b->verticalMoveAt(offset, true, std::nullopt);
        ASSERT_EQ(da.offset, db.offset) << offset;
    }
}
