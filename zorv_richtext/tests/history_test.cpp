/*
 * Tests undo and redo from the bottom up: the history stacks with hand-made change sets, then the
 * session that owns a history, then the executor that turns commands into history entries. The
 * session and executor tests mostly type into numbered paragraphs and judge by the size of the
 * undo stack whether a keystroke joined the newest entry or began another. How the caret gets to
 * its place matters: setting the selection on the session bypasses the executor, while a caret
 * command runs through it and ends the current run of typing. The closing tests use small local
 * commands to show that a throwing command is rolled back and which commands a read-only editor
 * may run.
 */
#include "richtext_fixtures.h"

#include "zorv_richtext/command_executor.h"
#include "zorv_richtext/document_session.h"
#include "zorv_richtext/history_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Makes a change set whose size is whatever the caller claims, so the byte budget can be reached
// without building large documents.
ChangeSet entry(qint64 bytes, const QString &description = QStringLiteral("e")) {
    ChangeSet c;
    c.before = RichTextDocument::create();
    c.after = RichTextDocument::create();
    c.description = description;
    // Needed because the history drops steps whose summary reports no change; without it the
    // pushes in these tests would leave the stacks empty.
    c.summary.hasChanges = true;
    c.summary.estimatedBytes = bytes;
    return c;
}

// Without an id the block is taken to be b<index>, matching the paragraphs an Editor starts with,
// so caret(2, 0) is the start of b2.
DocumentPosition caret(int blockIndex, int offset, const QString &id = {}) {
    return DocumentPosition::text(id.isEmpty() ? QStringLiteral("b%1").arg(blockIndex) : id, blockIndex, offset);
}

// A session holding paragraphs b0..b<n-1> with an empty history.
struct Editor {
    // Must stay declared before the executor, which is initialised from it; members are built in
    // declaration order and destroyed in reverse.
    DocumentSession session;
    CommandExecutor executor{session};

    explicit Editor(int blocks = 3) {
        // Replacing the document records no undo step and leaves no selection, so a test has to
        // place the caret before it types.
        session.replaceDocument(RichTextDocument::create(1, BlockVector(paragraphs(blocks))));
    }
    // Types at the session's current selection and returns the change set of this one command,
    // even when the history folds it into an earlier entry.
    ChangeSet type(const QString &text, TextAttributes attributes = {}) {
        return executor.execute(std::make_shared<TypeTextCommand>(text, std::move(attributes)));
    }
    // Moves the caret through the executor, which also ends the merge chain. Tests that want the
    // caret moved without that effect call session.setSelection instead.
    void place(int blockIndex, int offset) {
        executor.execute(std::make_shared<PlaceCaretCommand>(caret(blockIndex, offset)));
    }
    // Expects an existing index, since the block is dereferenced without a check.
    QString text(int blockIndex) const { return session.document()->block(blockIndex)->plainText(); }
};

} // namespace

TEST(HistoryManager, PushIgnoresEmptyStepsAndClearsRedo) {
    HistoryManager h;
    ChangeSet nothing = entry(0);
    // entry() marks its result as changed, so the summary is swapped for the empty one to make a
    // step that both push and merge have to ignore.
    nothing.summary = DocumentChangeSummary::empty();
    h.push(nothing);
    h.merge(nothing);
    EXPECT_FALSE(h.canUndo());
    EXPECT_EQ(h.totalBytes(), 0);

    h.push(entry(100));
    h.push(entry(50));
    // Each entry costs a fixed 192 bytes on top of its own estimate: 100 + 50 + 384 = 534.
    EXPECT_EQ(h.totalBytes(), 100 + 50 + 2 * 192);
    ASSERT_TRUE(h.undo());
    EXPECT_TRUE(h.canRedo());
    EXPECT_EQ(h.totalBytes(), 100 + 50 + 2 * 192) << "undo keeps the byte count";
    h.push(entry(10));
    EXPECT_FALSE(h.canRedo());
    // The push discards the undone entry together with its bytes: 534 - (50 + 192) + (10 + 192) =
    // 494.
    EXPECT_EQ(h.totalBytes(), 100 + 10 + 2 * 192);

    // Moves the 10-byte entry to the redo stack, so that the merge below has something to clear
    // while the 100-byte entry takes the new step in.
    ASSERT_TRUE(h.undo());
    h.merge(entry(5));
    EXPECT_FALSE(h.canRedo()) << "a merge empties the redo stack too";
    h.clear();
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(h.totalBytes(), 0);
    EXPECT_FALSE(h.undo());
    EXPECT_FALSE(h.redo());
}

// A merged entry must undo both steps at once, so it keeps the older step's start and takes the
// newer step's end.
TEST(HistoryManager, MergeFoldsIntoTheNewestEntry) {
    HistoryManager h;
    h.merge(entry(10, "first"));
    ASSERT_EQ(h.undoStack().size(), 1u) << "a merge onto an empty stack is a push";
    ChangeSet second = entry(20, "second");
    // The second step gets a selection and metadata that the first lacks, which shows what is
    // carried over: the selection is, the metadata is not.
    second.selectionAfter = DocumentSelection::collapsed(caret(0, 2));
    second.metadata = Json{{"k", 1}};
    // Taken before the merge, because the entry on the stack is changed by it.
    const DocumentPtr firstBefore = h.undoStack().back().before;
    h.merge(second);
    ASSERT_EQ(h.undoStack().size(), 1u);
    const ChangeSet &merged = h.undoStack().back();
    EXPECT_EQ(merged.description, "first");
    EXPECT_EQ(merged.before, firstBefore);
    EXPECT_EQ(merged.after, second.after);
    EXPECT_EQ(merged.selectionAfter, second.selectionAfter);
    EXPECT_FALSE(merged.metadata);
    EXPECT_EQ(merged.summary.estimatedBytes, 30);
    // The estimates add up, 10 + 20, but the overhead is paid once because there is still one
    // entry.
    EXPECT_EQ(h.totalBytes(), 30 + 192);
}

TEST(HistoryManager, BudgetsTrimTheOldestButNeverTheNewest) {
    HistoryManager h;
    // One push more than the 1000 entries allowed, so entry "0" falls off and "1" becomes the
    // oldest.
    for (int i = 0; i < 1001; ++i)
        h.push(entry(0, QString::number(i)));
    ASSERT_EQ(h.undoStack().size(), 1000u);
    EXPECT_EQ(h.undoStack().front().description, "1");
    // The estimates are zero, so the total is overhead alone and shows that the dropped entry's
    // 192 bytes were taken off.
    EXPECT_EQ(h.totalBytes(), 1000 * 192);

    // Larger than the budget by itself: the older entries go, but this one stays, so the total may
    // end above maxBytes. Otherwise a very large edit could not be undone.
    h.push(entry(HistoryManager::maxBytes + 1, "huge"));
    ASSERT_EQ(h.undoStack().size(), 1u);
    EXPECT_EQ(h.undoStack().back().description, "huge");
    EXPECT_EQ(h.totalBytes(), HistoryManager::maxBytes + 1 + 192);

    HistoryManager bytes;
    // The halves alone just fit; the two overheads of 192 push the sum over the limit and cost "a"
    // its place.
    bytes.push(entry(HistoryManager::maxBytes / 2, "a"));
    bytes.push(entry(HistoryManager::maxBytes / 2, "b"));
    ASSERT_EQ(bytes.undoStack().size(), 1u) << "two halves plus overhead exceed the budget";
    EXPECT_EQ(bytes.undoStack().back().description, "b");
}

TEST(DocumentSession, StartsWithOneEmptyParagraph) {
    DocumentSession session;
    EXPECT_FALSE(session.canUndo());
    EXPECT_FALSE(session.canRedo());
    EXPECT_FALSE(session.selection());
    ASSERT_EQ(session.document()->blockCount(), 1);
    EXPECT_EQ(session.document()->block(0)->type(), BlockType::paragraph);
    EXPECT_TRUE(session.document()->block(0)->plainText().isEmpty());
    EXPECT_TRUE(session.document()->persistentBlocks());
    EXPECT_FALSE(session.undo());
    EXPECT_FALSE(session.redo());
}

TEST(DocumentSession, UndoAndRedoRestoreDocumentsAndSelections) {
    Editor e;
    // Set directly on the session, so it adds no history entry; that is why the second undo below
    // finds nothing left.
    e.session.setSelection(DocumentSelection::collapsed(caret(1, 0)));
    const DocumentPtr original = e.session.document();
    e.type("x");
    const DocumentPtr typed = e.session.document();
    EXPECT_EQ(e.text(1), "xtext 1");

    ASSERT_TRUE(e.session.undo());
    EXPECT_EQ(e.session.document(), original);
    // The selection comes back along with the document: undo returns the caret to offset 0, and
    // redo puts it at offset 1, behind the typed "x".
    EXPECT_EQ(e.session.selection(), DocumentSelection::collapsed(caret(1, 0)));
    EXPECT_TRUE(e.session.canRedo());
    EXPECT_FALSE(e.session.undo());

    ASSERT_TRUE(e.session.redo());
    EXPECT_EQ(e.session.document(), typed);
    EXPECT_EQ(e.session.selection(), DocumentSelection::collapsed(caret(1, 1)));
    EXPECT_FALSE(e.session.redo());

    ASSERT_TRUE(e.session.undo());
    e.type("y");
    EXPECT_FALSE(e.session.canRedo()) << "a new change after undo empties the redo stack";
}

TEST(DocumentSession, ReplaceDocumentNormalisesAndKeepsTheHistory) {
    Editor e;
    e.session.setSelection(DocumentSelection::collapsed(caret(0, 0)));
    e.type("x");
    const size_t entries = e.session.history().undoStack().size();
    // The quote block type is normalised on the way in to a quoted attribute, which the check on
    // block 0 looks for.
    e.session.replaceDocument(RichTextDocument::create(1, BlockVector{TextBlockNode::create("q", BlockType::quote), para("p")}));
    EXPECT_FALSE(e.session.selection());
    // Earlier steps stay on the stack; only the selection is dropped.
    EXPECT_EQ(e.session.history().undoStack().size(), entries);
    ASSERT_EQ(e.session.document()->blockCount(), 2);
    EXPECT_EQ(e.session.document()->block(0)->attributes().quoted, true);
    EXPECT_TRUE(e.session.document()->persistentBlocks());
    // The incoming document is the new baseline, so none of its blocks count as changed.
    EXPECT_TRUE(e.session.document()->persistentBlocks()->changedIndexes().empty());
}

TEST(CommandExecutor, ContiguousTypingMergesIntoOneEntry) {
    Editor e;
    const DocumentPtr original = e.session.document();
    // "a" goes in at offset 0 and leaves the caret at 1, where "b" follows, so the two are
    // contiguous and share an entry that starts from the original document.
    e.session.setSelection(DocumentSelection::collapsed(caret(0, 0)));
    e.type("a");
    ChangeSet second = e.type("b");
    EXPECT_EQ(second.summary.changedBlockIds, QStringList{"b0"});
    ASSERT_EQ(e.session.history().undoStack().size(), 1u);
    EXPECT_EQ(e.session.history().undoStack().back().before, original);
    EXPECT_EQ(e.session.history().undoStack().back().description, "insertText");
    EXPECT_EQ(e.text(0), "abtext 0");

    TextAttributes bold;
    bold.bold = true;
    // The caret still stands where "b" ended, so position would allow a merge and only the bold
    // attribute can cause the new entry.
    e.type("c", bold);
    EXPECT_EQ(e.session.history().undoStack().size(), 2u) << "other attributes start a new entry";
}

TEST(CommandExecutor, MovingTheCaretSplitsTyping) {
    {
        Editor e;
        e.session.setSelection(DocumentSelection::collapsed(caret(0, 0)));
        e.type("a");
        e.session.setSelection(DocumentSelection::collapsed(caret(2, 0)));
        e.type("b");
        EXPECT_EQ(e.session.history().undoStack().size(), 2u) << "not contiguous";
    }
    {
        // Here the caret ends up at the very offset where "a" left it, so the split can only come
        // from the caret command, not from the position.
        Editor e;
        e.place(0, 0);
        e.type("a");
        e.place(0, 1); // back to where typing ended, through a caret command
        e.type("b");
        EXPECT_EQ(e.session.history().undoStack().size(), 2u) << "a caret command ends the merge chain";
    }
}

// The executor must go by the resulting document: with the same one before and after, the change
// set reports no change and the history stays empty.
TEST(CommandExecutor, AChangedFlagWithoutChangeRecordsNothing) {
    Editor e;
    const DocumentPtr before = e.session.document();
    ChangeSet c = e.executor.execute(std::make_shared<NoOpChangeCommand>());
    EXPECT_EQ(c.after, before);
    EXPECT_FALSE(c.summary.hasChanges);
    EXPECT_FALSE(e.session.canUndo());
}

// After undo, redo or a document replacement, typing must never fold into an older,
// unrelated entry even when the caret happens to stand where the last typing ended.
TEST(CommandExecutor, HistoryJumpsClearTheMergeCandidate) {
    {
        Editor e;
        e.place(2, 0);
        e.type("q"); // entry 1 in b2
        e.place(0, 1);
        e.type("a"); // entry 2 in b0, caret (b0, 2)
        // Takes entry 2 off, so the newest entry is now the one for b2. Folding "b" into it would
        // leave a single entry, and the next undo would remove the "q" as well.
        ASSERT_TRUE(e.session.undo());
        e.session.setSelection(DocumentSelection::collapsed(caret(0, 2))); // a click, not a command
        e.type("b");
        ASSERT_EQ(e.session.history().undoStack().size(), 2u);
        EXPECT_EQ(e.session.history().undoStack().back().summary.changedBlockIds, QStringList{"b0"});
        ASSERT_TRUE(e.session.undo());
        EXPECT_EQ(e.text(0), "text 0");
        EXPECT_EQ(e.text(2), "qtext 2") << "undoing the new typing keeps the older entry";
    }
    {
        Editor e;
        e.place(0, 0);
        e.type("a");
        ASSERT_TRUE(e.session.undo());
        // Redo puts the caret back at (b0, 1), exactly where "a" ended, so "b" looks contiguous
        // and only the jump through the history keeps it apart.
        ASSERT_TRUE(e.session.redo());
        e.type("b");
        EXPECT_EQ(e.session.history().undoStack().size(), 2u);
    }
    {
        Editor e;
        e.place(0, 0);
        e.type("a");
        // The new paragraphs have the same ids and texts, so neither the block nor the offset
        // could tell the next keystroke from a continuation of "a".
        e.session.replaceDocument(RichTextDocument::create(1, BlockVector(paragraphs(3))));
        e.session.setSelection(DocumentSelection::collapsed(caret(0, 1)));
        e.type("b");
        ASSERT_EQ(e.session.history().undoStack().size(), 2u);
        ASSERT_TRUE(e.session.undo());
        EXPECT_EQ(e.text(0), "text 0") << "undo returns to the replaced document, not the older one";
    }
}

namespace {
// Alters both the document and the selection before it throws, so a rollback that forgets either
// of them is noticed.
class ThrowingCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override {
        session.setDocument(session.document()->replaceBlockAt(0, para("b0", "half done")));
        session.setSelection(DocumentSelection::collapsed(caret(0, 3)));
        throw std::runtime_error("boom");
    }
    QString description() const override { return QStringLiteral("throwing"); }
};

// Does nothing when run; it exists for its endsMergeChain answer.
class NamedCommand : public EditorCommand {
public:
    explicit NamedCommand(bool selectionOnly) : _selectionOnly(selectionOnly) {}
    CommandResult execute(DocumentSession &) override { return {}; }
    QString description() const override { return QStringLiteral("named"); }
    // The one override whose result differs between instances. requiredPermission is inherited, so
    // its read or edit answer in the test below has to follow from this.
    bool endsMergeChain() const override { return _selectionOnly; }

private:
    bool _selectionOnly;
};
} // namespace

TEST(CommandExecutor, AThrowingCommandLeavesTheSessionAsItWas) {
    Editor e;
    const DocumentPtr before = e.session.document();
    // The exception must reach the caller, and the session must be restored by then.
    EXPECT_THROW(e.executor.execute(std::make_shared<ThrowingCommand>()), std::runtime_error);
    EXPECT_EQ(e.session.document(), before);
    EXPECT_FALSE(e.session.selection());
    EXPECT_FALSE(e.session.canUndo());
}

// Permissions are ordered: edit covers commands that need only read, but read does not cover those
// that need edit.
TEST(CommandExecutor, ReadOnlyEditorsRunOnlyCaretAndSelectionCommands) {
    NamedCommand caretMove(true);
    NamedCommand edit(false);
    EXPECT_EQ(caretMove.requiredPermission(), ZorvEditorPermission::read);
    EXPECT_EQ(edit.requiredPermission(), ZorvEditorPermission::edit);
    EXPECT_TRUE(permits(ZorvEditorPermission::read, caretMove));
    EXPECT_FALSE(permits(ZorvEditorPermission::read, edit));
    EXPECT_TRUE(permits(ZorvEditorPermission::edit, caretMove));
    EXPECT_TRUE(permits(ZorvEditorPermission::edit, edit));
}
