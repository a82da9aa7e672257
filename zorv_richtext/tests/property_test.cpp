// Random command sequences against a session: the document stays normalised with
// unique block ids, every change summary agrees with a full comparison, and undoing
// everything gives back the original document.
#include "richtext_fixtures.h"

#include "zorv_richtext/command_executor.h"
#include "zorv_richtext/document_schema.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <random>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// One engine feeds each choice, so a seed gives a repeatable sequence on the same build, and one
// more draw anywhere shifts the choices after it.
class RandomEditing {
public:
    explicit RandomEditing(unsigned seed) : _random(seed) {}

    // Both ends are included and low must not exceed high, so pick(0, count - 1) needs a document
    // with at least one block.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }

    // The counter only goes up, so an id is not given out twice, even after its block is removed.
    QString newId() { return QStringLiteral("n%1").arg(++_ids); }

    // A block that the normaliser must usually fix.
    BlockPtr roughBlock(const QString &id) {
        BlockAttributes a;
        if (pick(0, 1))
            a.indent = pick(-2, 12);
        switch (pick(0, 8)) {
        case 0:
            return TextBlockNode::create(id, BlockType::quote, runs({"q", "uote"}), a);
        case 1:
            a.listType = pick(0, 1) ? QStringLiteral("li") : QStringLiteral("check");
            return TextBlockNode::create(id, BlockType::listItem, runs({"item"}), a);
        case 2:
            return TextBlockNode::create(id, BlockType::heading, runs({"head", "ing"}), a);
        case 3:
            a.quoted = true;
            return CalloutBlockNode::create(id, runs({"c", "c"}), QStringLiteral(" Danger "), QStringLiteral(" t "), {}, a);
        case 4:
            return VideoBlockNode::create(id, {.title = QStringLiteral(" clip ")}, a);
        case 5:
            // The ids inside the table come from the table's own: n7 gives cells n7-c0 and n7-c1
            // and blocks n7-p and n7-q. They stay unique as long as the table's id is.
            return TableBlockNode::create(
                id, TableModel{SharedList<TableRow>{TableRow{TableCellNode::create({.id = id + "-c0", .blocks = BlockVector{TextBlockNode::paragraph(id + "-p", runs({"a", "b"}))}}),
                                                             TableCellNode::create({.id = id + "-c1", .blocks = BlockVector{TextBlockNode::create(id + "-q", BlockType::quote)}})}},
                               {},
                               {}},
                a);
        case 6:
            a.checked = true;
            return CodeBlockNode::create(id, {.code = QStringLiteral("x = 1"), .language = QStringLiteral("py")}, a);
        case 7:
            return BlockEmbedNode::create(id, QStringLiteral(" "), Json{{"title", "t"}}, QStringLiteral(" fb "), a);
        default:
            return TextBlockNode::paragraph(id, runs({"plain ", "text"}), a);
        }
    }

    // The indexes are drawn from the document as it is now, so the command has to run before the
    // session changes again.
    EditorCommandPtr nextCommand(const DocumentSession &session) {
        const DocumentPtr &doc = session.document();
        const int count = doc->blockCount();
        const int index = pick(0, count - 1);
        const BlockPtr &block = doc->block(index);
        // Of the ten values, 0 to 2 place a caret or type a letter, 3 replaces, 4 inserts, 5
        // deletes, 6 moves, 7 empties the document or runs the no-op, and 8 and 9 type xy.
        switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2: {
            // Typing, at the caret when it still fits, else somewhere in a text block.
            if (auto text = blockCast<TextBlockNode>(block); text && pick(0, 2) == 0) {
                const int offset = pick(0, text->plainText().size());
                return std::make_shared<PlaceCaretCommand>(DocumentPosition::text(text->id(), index, offset));
            }
            TextAttributes attributes;
            if (pick(0, 4) == 0)
                attributes.bold = true;
            return std::make_shared<TypeTextCommand>(QString(QChar(u'a' + pick(0, 25))), attributes);
        }
        case 3:
            // A new id at the same index makes the old id a removed one and the new id a changed
            // one in the summary.
            if (pick(0, 1))
                return std::make_shared<ReplaceBlockCommand>(index, roughBlock(pick(0, 1) ? block->id() : newId()));
            {
                // Two blocks in one step, one at a time: a chain of versions for the normaliser.
                const int other = pick(0, count - 1);
                // Both replacements keep the ids of the blocks they replace, so ids stay unique.
                // When other equals index the command changes nothing.
                return std::make_shared<ReplaceTwoCommand>(index, roughBlock(block->id()), other,
                                                           roughBlock(doc->block(other)->id()));
            }
        case 4: {
            std::vector<BlockPtr> inserted;
            for (int i = pick(1, 3); i > 0; --i)
                inserted.push_back(roughBlock(newId()));
            return std::make_shared<SpliceBlocksCommand>(pick(0, count), 0, std::move(inserted));
        }
        case 5:
            // At the last index a count of 2 asks for one block more than is left, so the command
            // also gets ranges that run past the end.
            return std::make_shared<SpliceBlocksCommand>(index, pick(1, 2), std::vector<BlockPtr>{});
        case 6: {
            // Move a block elsewhere.
            return std::make_shared<MoveCommand>(index, pick(0, count - 1));
        }
        case 7:
            if (pick(0, 15) == 0)
                return std::make_shared<SpliceBlocksCommand>(0, count, std::vector<BlockPtr>{});
            return std::make_shared<NoOpChangeCommand>();
        default:
            return std::make_shared<TypeTextCommand>(QStringLiteral("xy"));
        }
    }

    class ReplaceTwoCommand : public EditorCommand {
    public:
        ReplaceTwoCommand(int first, BlockPtr a, int second, BlockPtr b)
            : _first(first), _second(second), _a(std::move(a)), _b(std::move(b)) {}
        CommandResult execute(DocumentSession &session) override {
            if (_first == _second)
                return {};
            // Replacing a block leaves the count alone, so _second still points at the right block
            // in the first new version. That version is not set on the session; the one with both
            // replacements is.
            session.setDocument(session.document()->replaceBlockAt(_first, _a)->replaceBlockAt(_second, _b));
            return CommandResult::changedWith();
        }
        QString description() const override { return QStringLiteral("replaceTwo"); }

    private:
        int _first;
        int _second;
        BlockPtr _a;
        BlockPtr _b;
    };

    class MoveCommand : public EditorCommand {
    public:
        MoveCommand(int from, int to) : _from(from), _to(to) {}
        CommandResult execute(DocumentSession &session) override {
            std::vector<BlockPtr> blocks = session.document()->blocks();
            if (_from == _to)
                return {};
            BlockPtr moved = blocks[size_t(_from)];
            blocks.erase(blocks.begin() + _from);
            // _to counts in the list after the removal: moving 1 to 3 in a, b, c, d leaves a, c,
            // d, and inserting at 3 gives a, c, d, b. With _to below the block count, the
            // insertion point is at most the end of the shortened list.
            blocks.insert(blocks.begin() + _to, moved);
            session.setDocument(session.document()->withBlocks(std::move(blocks)));
            // A position carries its block's index, which the move can make stale, so the
            // selection is dropped.
            session.setSelection(std::nullopt);
            return CommandResult::changedWith();
        }
        QString description() const override { return QStringLiteral("moveBlock"); }

    private:
        int _from;
        int _to;
    };

private:
    std::mt19937 _random;
    int _ids = 0;
};

// The ASSERT macros return from this helper, not from the test, so the caller has to look at
// HasFatalFailure afterwards.
void expectNormalisedWithUniqueIds(const DocumentPtr &doc, int step) {
    const auto &list = doc->persistentBlocks();
    ASSERT_TRUE(list) << "step " << step;
    ASSERT_TRUE(list->pendingNormalizationIndexes().empty()) << "step " << step;
    ASSERT_GE(doc->blockCount(), 1) << "step " << step;
    QSet<QString> seen;
    for (int i = 0; i < doc->blockCount(); ++i) {
        const BlockPtr &block = doc->block(i);
        // The paragraph the normaliser gives an emptied document is taken as it is made.
        auto text = blockCast<TextBlockNode>(block);
        const bool filler = text && block->id().startsWith("schema-") && block->attributes().isEmpty() &&
                            text->content().isEmpty();
        if (!filler) {
            // This compares pointers: a normalised block must come back as the same object, not as
            // an equal copy.
            ASSERT_EQ(DocumentSchema::defaultSchema().normalizeBlock(block), block)
                << "step " << step << ": block " << i << " is not normalised: " << detail::blockJsonText(*block)
                << " -> " << detail::blockJsonText(*DocumentSchema::defaultSchema().normalizeBlock(block));
        }
        ASSERT_FALSE(seen.contains(block->id())) << "step " << step << ": duplicate id " << block->id().toStdString();
        seen.insert(block->id());
        ASSERT_EQ(doc->indexOfBlockId(block->id()), i) << "step " << step;
    }
}

// The summary by brute force: every block compared by its JSON, by id.
void expectSummaryMatchesFullComparison(const ChangeSet &change, int step) {
    // Keyed by id, so this counts on the unique ids checked before it; with a repeated id the
    // later block would hide the earlier one.
    QHash<QString, std::string> before;
    change.before->forEachBlock([&](int, const BlockPtr &b) { before.insert(b->id(), detail::blockJsonText(*b)); });
    QSet<QString> changed;
    QSet<QString> present;
    change.after->forEachBlock([&](int, const BlockPtr &b) {
        present.insert(b->id());
        auto old = before.constFind(b->id());
        // A new block counts as changed. A block that merely moved does not, since its JSON is the
        // same.
        if (old == before.constEnd() || *old != detail::blockJsonText(*b))
            changed.insert(b->id());
    });
    QSet<QString> removed;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!present.contains(it.key()))
            removed.insert(it.key());
    // The lists of ids differ after a move, an insertion, a removal or a new id at an old index.
    const bool reordered = ids(*change.before) != ids(*change.after);

    const DocumentChangeSummary &s = change.summary;
    EXPECT_EQ(QSet<QString>(s.changedBlockIds.begin(), s.changedBlockIds.end()), changed) << "step " << step;
    EXPECT_EQ(QSet<QString>(s.removedBlockIds.begin(), s.removedBlockIds.end()), removed) << "step " << step;
    EXPECT_EQ(s.structureChanged, reordered) << "step " << step;
    // Removed blocks need no term of their own, since a removal changes the list of ids.
    EXPECT_EQ(s.hasChanges, !changed.isEmpty() || reordered) << "step " << step;
}

} // namespace

TEST(RandomCommandSequences, KeepTheDocumentNormalisedAndUndoToTheStart) {
    RandomEditing editing(20261216);
    DocumentSession session;
    CommandExecutor executor(session);
    session.replaceDocument(RichTextDocument::create(1, BlockVector(paragraphs(130))));
    // Read back from the session, so it is the version undo has to return to rather than the one
    // passed in.
    const DocumentPtr original = session.document();
    const std::string originalJson = documentText(original);

    constexpr int steps = 400;
    int recorded = 0;
    for (int step = 0; step < steps; ++step) {
        const size_t entriesBefore = session.history().undoStack().size();
        const ChangeSet change = executor.execute(editing.nextCommand(session));
        ASSERT_EQ(change.after, session.document());
        expectNormalisedWithUniqueIds(session.document(), step);
        if (testing::Test::HasFatalFailure())
            return;
        expectSummaryMatchesFullComparison(change, step);
        if (session.history().undoStack().size() > entriesBefore)
            ++recorded;
        // True at steps 36, 73, 110 and so on up to 369, ten times in all.
        if (step % 37 == 36) {
            // Now and then undo and redo one step on the way.
            const DocumentPtr current = session.document();
            if (session.undo()) {
                ASSERT_TRUE(session.redo());
                ASSERT_EQ(session.document(), current);
            }
        }
    }
    // Guards against a run that proves little because hardly any command changed the document:
    // more than 100 of the 400 steps must add an undo entry.
    ASSERT_GT(recorded, steps / 4);
    const std::string finalJson = documentText(session.document());

    int undone = 0;
    while (session.undo())
        ++undone;
    EXPECT_EQ(undone, int(session.history().redoStack().size()));
    EXPECT_EQ(documentText(session.document()), originalJson);
    // Beyond equal JSON, the very document object from the start has to come back.
    EXPECT_EQ(session.document(), original);

    while (session.redo()) {
    }
    EXPECT_EQ(documentText(session.document()), finalJson);
}
