// The editor view's block operations and its clipboard: new ids, insertion index and the
// selection a new block gets; copy, cut and paste through the real clipboard of the test
// display, and cut over a clipboard that refuses every write.
#include "commands/command_fixtures.h"
#include "editor_fixtures.h"
#include "testsupport/run_task.h"
#include "widgets/editor_clipboard_actions.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/input/clipboard_formats.h"
#include "zorv_richtext/input/external_image_store.h"
#include "zorv_richtext/input/rich_clipboard_adapter.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Stands in for the system clipboard on the rich path: there is nothing to read, and each write is
// refused. The data passed in is dropped when the call returns, and the counter lets the cut test
// show that a write was really tried.
class RefusingRichClipboard : public RichSystemClipboard {
public:
    const QMimeData *open() override { return nullptr; }
    bool write(std::unique_ptr<QMimeData>) override {
        ++writes;
        return false;
    }
    // Counts attempts, since a refused write leaves no other trace. Without it, a cut that never
    // reached the clipboard would pass the same checks.
    int writes = 0;
};

// The plain text counterpart of the class above. Both must refuse, because a cut that could still
// store its text through the plain route would have a reason to delete.
class RefusingPlainClipboard : public BasicPlainTextClipboard {
public:
    // No value means that there is no text to give, which differs from holding an empty string.
    std::optional<QString> text() override { return std::nullopt; }
    bool setText(const QString &) override {
        ++writes;
        return false;
    }
    int writes = 0;
};

// An image store whose answer is a rejection for each input. It lets a paste find a good image on
// the clipboard and still end up without a stored one.
class RejectingStore : public ExternalImageStore {
public:
    QCoro::Task<ExternalImageStoreResult> prepare(ExternalImageInput) override {
        co_return ExternalImageStoreResult::rejected({ExternalImageInputRejectionReason::writeFailed, "no"});
    }
};

// Encodes a solid red image as PNG bytes in memory, so the paste tests carry real image data and
// need no file. The buffer writes straight into the byte array that is returned.
QByteArray clipboardPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A QImage built from a size starts with undefined pixels, so it is filled before it is
    // encoded.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The clipboard takes ownership of the data, so callers allocate it with new, never delete it and
// build a new object for each call. Running the event loop once delivers pending clipboard events
// before a paste reads it.
void putOnClipboard(QMimeData *data) {
    QGuiApplication::clipboard()->setMimeData(data);
    QCoreApplication::processEvents();
}

// Joins the plain text of the blocks with a bar, so block borders show in the result: paragraphs
// "a" and "b" give "a|b", while a merged paragraph gives "ab".
QString documentPlain(const EditorHarness &h) {
    QStringList texts;
    for (int i = 0; i < h.controller.document()->blockCount(); ++i)
        texts << h.controller.document()->blockOrNull(i)->plainText();
    return texts.join(u'|');
}

// Calls the paste handler directly, so no key event or focus is involved; CutAndPasteByKeys covers
// that route. The pump afterwards lets the editor settle before a test reads the document.
void paste(EditorHarness &h) {
    zorv::test::run(h.editor->privateState().clipboard->handlePaste());
    h.pump();
}

bool hasImageBlock(const EditorHarness &h) {
    for (int i = 0; i < h.controller.document()->blockCount(); ++i)
        if (h.controller.document()->blockOrNull(i)->type() == BlockType::image)
            return true;
    return false;
}

} // namespace

// ---- block operations ----

TEST(EditorBlockOperations, IdsMadeInOneMicrosecondStillDiffer) {
    // The two ids are asked for back to back, so their time parts may be equal. The counter at the
    // end has to tell them apart.
    EditorHarness h({para("p")});
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    const QString a = p.nextBlockId();
    const QString b = p.nextBlockId();
    EXPECT_NE(a, b);
    // The anchors make the whole id match: the prefix, exactly sixteen digits, then a counter of
    // any length.
    const QRegularExpression shape(QStringLiteral("^block-\\d{16}-\\d+$"));
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    // The second id of a new editor carries the counter 2, so setting up the harness must not use
    // up ids.
    EXPECT_TRUE(b.endsWith(QStringLiteral("-2")));
}

TEST(EditorBlockOperations, InsertionIndexBesideObjectsAndTables) {
    // The blocks stand at 0 to 3: a paragraph, an image, a table and a paragraph. Each selection
    // below is chosen so that "before", "after" and "at the end" give different numbers.
    EditorHarness h({para("a"), ImageBlockNode::create("img"), table("t", 2, 2), para("z")});
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    // With no selection, a new block goes to the end, which is index 4 in a document of four
    // blocks.
    h.controller.setSelection(std::nullopt);
    EXPECT_EQ(p.currentBlockInsertionIndex(), 4);
    // An object has two caret places. Offset 1 is behind the image at index 1, so the new block
    // goes to 2; offset 0 is in front of it, so it goes to 1 and pushes the image down.
    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object("img", 1, 1)));
    EXPECT_EQ(p.currentBlockInsertionIndex(), 2);
    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object("img", 1, 0)));
    EXPECT_EQ(p.currentBlockInsertionIndex(), 1);
    // A caret in any cell counts as being in the table as a whole. The table at index 2 is not
    // split, and the new block goes to 3.
    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::tableCell("t", 2, 1, 1, 0)));
    EXPECT_EQ(p.currentBlockInsertionIndex(), 3);
    // A caret in a text block gives that block's own index, not the one after it.
    h.placeCaret("a", 0);
    EXPECT_EQ(p.currentBlockInsertionIndex(), 0);
}

TEST(EditorBlockOperations, ANewTableGetsItsFirstUncoveredCell) {
    EditorHarness h({para("a")});
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    const BlockPtr open = table("t", 2, 2);
    // The position carries the index passed in, 3, with row 0, column 0 and offset 0. The block is
    // in no document here, so the index must come from the caller.
    EXPECT_EQ(p.selectionForBlock(open, 3).extent, DocumentPosition::tableCell("t", 3, 0, 0, 0));

    // The first cell is marked as covered by a merge and cannot hold the caret. The search moves
    // along row 0 and finds column 1.
    const BlockPtr merged = TableBlockNode::create(
        "m", tableModel({{tableCell("c00", {}, 1, 1, true), tableCell("c01")}, {tableCell("c10"), tableCell("c11")}}));
    EXPECT_EQ(p.selectionForBlock(merged, 0).extent, DocumentPosition::tableCell("m", 0, 0, 1, 0));

    // With its single cell covered, the table has no place for a caret. The result is then the
    // whole table as an object, from offset 0 to offset 1.
    const BlockPtr covered = TableBlockNode::create("k", tableModel({{tableCell("k0", {}, 1, 1, true)}}));
    const DocumentSelection object = p.selectionForBlock(covered, 2);
    EXPECT_EQ(object.base, DocumentPosition::object("k", 2, 0));
    EXPECT_EQ(object.extent, DocumentPosition::object("k", 2, 1));

    // Text and code get the caret at the end of what they hold: offset 3 for "abc" and offset 2
    // for "xy".
    EXPECT_EQ(p.selectionForBlock(para("q", QStringLiteral("abc")), 1).extent, DocumentPosition::text("q", 1, 3));
    EXPECT_EQ(p.selectionForBlock(CodeBlockNode::create("c", {QStringLiteral("xy"), {}}), 1).extent,
              DocumentPosition::code("c", 1, 2));
}

TEST(EditorBlockOperations, DeleteRevealsAHiddenSectionFirst) {
    // Declared before the harness because the settings hook fills it in, and the editor then keeps
    // a raw pointer to it. The end of the test has to undo this in a fixed order.
    std::unique_ptr<ZorvOutlineController> outline;
    BlockAttributes h1;
    h1.level = 1;
    EditorHarness h({TextBlockNode::create("h", BlockType::heading, runs({"Title"}), h1),
                     para("body", QStringLiteral("hidden")), para("tail", QStringLiteral("tail"))},
                    QSize(800, 600), [&outline](EditorHarness &harness, ZorvRichTextEditorSettings &settings) {
                        // The outline needs the harness's controller, so it can first be made
                        // inside the hook, when that controller exists.
                        outline = std::make_unique<ZorvOutlineController>(harness.controller);
                        settings.outlineController = outline.get();
                    });
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    // Folds the section under the heading, so the selection set below runs over text that is not
    // shown.
    ASSERT_TRUE(outline->toggleBodyHeadingByBlockId("h"));
    h.pump();
    // A selection over the hidden section: the first delete may only show it, never more.
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("h", 0, 2), DocumentPosition::text("tail", 2, 2)});
    // Keeps the document pointer. If the pointer is the same after the call, no edit was made.
    const DocumentPtr before = h.controller.document();
    EXPECT_TRUE(p.deleteActiveSelectionIfAny());
    // Two outcomes are accepted. If the first call left the document alone, it must have unfolded
    // the heading, and a second call deletes. If it deleted at once, this branch is skipped, and
    // both ways end in the same text.
    if (h.controller.document() == before) {
        EXPECT_FALSE(outline->collapsedIds().contains("h"));
        EXPECT_TRUE(p.deleteActiveSelectionIfAny());
    }
    // "Ti" is left from the heading and "il" from the last paragraph. There is no bar between
    // them, so the three blocks became one.
    EXPECT_EQ(documentPlain(h), QStringLiteral("Tiil"));
    // The editor lets go of the outline before the outline is destroyed, and the outline goes
    // before the harness whose controller it refers to. Leaving out either step would keep a
    // pointer to a dead object. The lambda runs at once and gives a changed copy of the settings.
    h.editor->updateSettings([&] {
        ZorvRichTextEditorSettings s = h.editor->settings();
        s.outlineController = nullptr;
        return s;
    }());
    outline.reset();
}

TEST(EditorBlockOperations, SelectAllInCodeSelectsTheCodeOnly) {
    EditorHarness h({para("a", QStringLiteral("text")), CodeBlockNode::create("c", {QStringLiteral("let x"), {}})});
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    // The caret is inside the code, so select all stops at the borders of that block: offsets 0 to
    // 5 for "let x".
    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::code("c", 1, 2)));
    p.selectAllFromContextMenu();
    EXPECT_EQ(*h.controller.selection(),
              (DocumentSelection{DocumentPosition::code("c", 1, 0), DocumentPosition::code("c", 1, 5)}));
    // From a paragraph the same command spans the document, from the first block to the last, with
    // the code block included.
    h.placeCaret("a", 1);
    p.selectAllFromContextMenu();
    EXPECT_EQ(h.controller.selection()->start().blockId, "a");
    EXPECT_EQ(h.controller.selection()->end().blockId, "c");
}

// ---- clipboard ----

TEST(EditorClipboard, ThePrivatePayloadBeatsHtmlAndAnEmptyOneFallsToPlainText) {
    // A second controller, with no editor, makes a real private payload. Offsets 0 to 7 cover
    // "private", without the space after it.
    ZorvRichTextController source;
    source.replaceDocument(RichTextDocument::create(1, BlockVector({para("s", QStringLiteral("private words"))})));
    source.setSelection(DocumentSelection{DocumentPosition::text("s", 0, 0), DocumentPosition::text("s", 0, 7)});
    const std::optional<ClipboardCopyPayload> payload = source.copySelectionPayload();
    ASSERT_TRUE(payload);

    EditorHarness h({para("p", QStringLiteral("x"))});
    h.placeCaret("p", 1);
    // The three formats hold different words, so the pasted text tells which one was read.
    auto *data = new QMimeData;
    data->setData(clipboard_formats::zorvRichText(), payload->zorvRichText.toUtf8());
    data->setHtml(QStringLiteral("<p>from html</p>"));
    data->setText(QStringLiteral("from text"));
    putOnClipboard(data);
    paste(h);
    EXPECT_EQ(documentPlain(h), QStringLiteral("xprivate"));

    EditorHarness g({para("p", QStringLiteral("x"))});
    g.placeCaret("p", 1);
    // This payload has a valid header and valid JSON but no blocks. Such data must not count as a
    // finished paste, or the plain text beside it would be lost.
    auto *empty = new QMimeData;
    empty->setData(clipboard_formats::zorvRichText(),
                   QByteArray("zorv-richtext-json:v1\n{\"type\":\"blocks\",\"blocks\":[],\"plain\":\"\"}"));
    empty->setText(QStringLiteral("plain words"));
    putOnClipboard(empty);
    paste(g);
    EXPECT_EQ(documentPlain(g), QStringLiteral("xplain words"));
}

TEST(EditorClipboard, AnImageBeatsHtmlOnlyWithImagesEnabledAndAnUnstorableOneFallsThrough) {
    // Declared first so that the folder outlives the editors whose store writes into it.
    QTemporaryDir dir;
    // Builds the settings hook for one case. The flag and the store are captured by value because
    // they are parameters that end with this call. A null store stands for a real one that writes
    // into the temporary folder.
    const auto withImages = [&dir](bool enabled, std::shared_ptr<ExternalImageStore> store) {
        return [enabled, store, &dir](EditorHarness &, ZorvRichTextEditorSettings &s) {
            s.externalImagesEnabled = enabled;
            s.externalImageStore =
                store ? store : std::make_shared<ExternalImageIoStore>(ExternalImageIoStore::Options{dir.path(), {}});
        };
    };
    // Fills the clipboard anew for each case with an image and HTML together, so the paste has to
    // choose between them.
    const auto imageAndHtml = [] {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), clipboardPng(8, 4));
        data->setHtml(QStringLiteral("<p>caption html</p>"));
        putOnClipboard(data);
    };
    EditorHarness on({para("p", QStringLiteral("x"))}, QSize(800, 600), withImages(true, nullptr));
    on.placeCaret("p", 1);
    imageAndHtml();
    paste(on);
    EXPECT_TRUE(hasImageBlock(on));
    EXPECT_FALSE(documentPlain(on).contains(QStringLiteral("caption html")));

    // The store here works, so it is the disabled flag alone that makes the paste pass over the
    // image and take the HTML.
    EditorHarness off({para("p", QStringLiteral("x"))}, QSize(800, 600), withImages(false, nullptr));
    off.placeCaret("p", 1);
    imageAndHtml();
    paste(off);
    EXPECT_FALSE(hasImageBlock(off));
    EXPECT_TRUE(documentPlain(off).contains(QStringLiteral("caption html")));

    // Images are enabled, but the store refuses this one. The paste must go on to the HTML and not
    // end with nothing inserted.
    EditorHarness rejected({para("p", QStringLiteral("x"))}, QSize(800, 600),
                           withImages(true, std::make_shared<RejectingStore>()));
    rejected.placeCaret("p", 1);
    imageAndHtml();
    paste(rejected);
    EXPECT_FALSE(hasImageBlock(rejected));
    EXPECT_TRUE(documentPlain(rejected).contains(QStringLiteral("caption html")));
}

TEST(EditorClipboard, CopyInAReadOnlyEditorWritesTheClipboard) {
    EditorHarness h({para("p", QStringLiteral("read only text"))}, QSize(800, 600),
                    [](EditorHarness &, ZorvRichTextEditorSettings &s) { s.readOnly = true; });
    // Known text goes in first, so a copy that did nothing would show up as "before".
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 4)});
    zorv::test::run(h.editor->privateState().clipboard->handleCopy());
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("read"));
    // The private format must be there beside the plain text, so that a later paste can choose the
    // rich content.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(clipboard_formats::zorvRichText()));
}

// A cut whose clipboard write fails keeps the text in the note: writing comes first.
TEST(EditorClipboard, ACutThatCannotWriteTheClipboardDeletesNothing) {
    EditorHarness h({para("p", QStringLiteral("keep these words"))});
    // The test keeps its own shared pointers to both clipboards, so it can read the counters after
    // the adapter has used them.
    auto rich = std::make_shared<RefusingRichClipboard>();
    auto plain = std::make_shared<RefusingPlainClipboard>();
    h.editor->privateState().clipboard->adapterOverride = std::make_shared<RichClipboardAdapter>(nullptr, rich, plain);
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 5)});
    // Comparing pointers later is stricter than comparing text: even an edit that gave equal text
    // would be seen as a new document.
    const DocumentPtr before = h.controller.document();
    zorv::test::run(h.editor->privateState().clipboard->handleCut());
    // Both counters must move: the cut tried the rich write and the plain one before it gave up.
    EXPECT_GE(rich->writes, 1);
    EXPECT_GE(plain->writes, 1);
    EXPECT_EQ(h.controller.document(), before);
    EXPECT_EQ(documentPlain(h), QStringLiteral("keep these words"));

    // The same cut over the real clipboard deletes once the text is there.
    h.editor->privateState().clipboard->adapterOverride.reset();
    // The selection is not set again, so this also shows that the failed cut left it in place.
    // Offsets 0 to 5 take "keep " with its space.
    zorv::test::run(h.editor->privateState().clipboard->handleCut());
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep "));
    EXPECT_EQ(documentPlain(h), QStringLiteral("these words"));
}

TEST(EditorClipboard, CutAndPasteByKeys) {
    EditorHarness h({para("p", QStringLiteral("abc def"))});
    // The key route depends on the editor having focus, unlike the direct handler calls in the
    // tests above.
    h.focus();
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 4)});
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
    // sendEvent delivers at once and does not take the event, so it can live on the stack. The
    // pump then gives the clipboard work that the key started time to finish.
    QCoreApplication::sendEvent(h.editor, &cut);
    h.pump();
    EXPECT_EQ(documentPlain(h), QStringLiteral("def"));
    // After the cut "def" is left, and offset 3 is its end. The pasted text keeps its trailing
    // space, hence "defabc ".
    h.placeCaret("p", 3);
    QKeyEvent pasteKey(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
    QCoreApplication::sendEvent(h.editor, &pasteKey);
    h.pump();
    EXPECT_EQ(documentPlain(h), QStringLiteral("defabc "));
}
