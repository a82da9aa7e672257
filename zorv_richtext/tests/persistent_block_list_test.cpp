/*
 * Checks an immutable block list kept as a balanced tree, where an edit returns a new version and
 * leaves the old one usable. A version records its parent and the indexes it changed;
 * markNormalized folds the edits since the last clean version into one step. Tests compare
 * pointers to prove that unchanged blocks, and whole lists after an edit without effect, are
 * shared. The two random tests apply the same edits to a plain vector and use it as the reference
 * for content, id lookups and change records.
 */
#include "richtext_fixtures.h"

#include "zorv_richtext/persistent_block_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

TEST(PersistentBlockList, BuildsLeavesOf64InABalancedTree) {
    struct Case {
        int count;
        const char *shape;
    };
    // In the shape text a number is the size of a leaf and a pair of brackets is an inner node.
    // Leaves fill up to 64 from the left, so only the last may be short: 200 gives 64, 64, 64 and
    // 8. Leaves are then halved with the smaller half on the left, which is why 129, with three
    // leaves, reads "(64,(64,1))".
    for (const Case &c : {Case{0, ""}, Case{1, "1"}, Case{64, "64"}, Case{65, "(64,1)"}, Case{200, "((64,64),(64,8))"},
                          Case{129, "(64,(64,1))"}}) {
        const std::vector<BlockPtr> blocks = paragraphs(c.count);
        auto list = PersistentBlockList::from(blocks);
        EXPECT_EQ(list->shape(), c.shape) << c.count;
        EXPECT_EQ(list->length(), c.count);
        // The vectors hold pointers, so equality means the same nodes in the same order, not
        // copies.
        EXPECT_EQ(list->toList(), blocks) << c.count;
        int i = 0;
        for (const BlockPtr &b : *list)
            EXPECT_EQ(b, blocks[size_t(i++)]);
        EXPECT_EQ(i, c.count);
        // Indexed access descends the tree separately from iteration, so both are checked against
        // the source.
        for (int j = 0; j < c.count; ++j)
            ASSERT_EQ(list->at(j), blocks[size_t(j)]);
        EXPECT_FALSE(list->parent());
        EXPECT_TRUE(list->changedIndexes().empty());
    }
    // The vector type is spelled out because from also accepts a list pointer, and bare braces
    // would not say which is meant.
    auto empty = PersistentBlockList::from(std::vector<BlockPtr>{});
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->begin(), empty->end());
    EXPECT_FALSE(empty->indexOfBlockId("b0"));
}

TEST(PersistentBlockList, IndexOutsideTheListIsARangeError) {
    auto list = PersistentBlockList::from(paragraphs(3));
    // These are the nearest invalid positions on both sides of a list of three.
    for (int index : {-1, 3}) {
        EXPECT_THROW(list->at(index), std::out_of_range);
        EXPECT_THROW(list->replaceAt(index, para("x")), std::out_of_range);
        // One bad index fails the whole call, even though the entry before it is valid.
        EXPECT_THROW(list->replaceMany({{0, para("x")}, {index, para("y")}}), std::out_of_range);
    }
    try {
        list->at(7);
    } catch (const std::out_of_range &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("index"));
    }
}

TEST(PersistentBlockList, FromACleanListIsThatList) {
    auto list = PersistentBlockList::from(paragraphs(3));
    // A list with no recorded changes is returned as it is; only one with history needs a new
    // object.
    EXPECT_EQ(PersistentBlockList::from(list), list);
    auto changed = list->replaceAt(1, para("n"));
    // Rebuilding from an edited list keeps its blocks but drops the parent, the changed indexes
    // and the pending work, so the result is the start of a new history.
    auto clean = PersistentBlockList::from(changed);
    EXPECT_NE(clean, changed);
    EXPECT_FALSE(clean->parent());
    EXPECT_TRUE(clean->changedIndexes().empty());
    EXPECT_TRUE(clean->pendingNormalizationIndexes().empty());
    EXPECT_EQ(clean->at(1)->id(), "n");
}

TEST(PersistentBlockList, ReplaceAtSharesAllButOnePathAndRecordsTheChange) {
    const std::vector<BlockPtr> blocks = paragraphs(200);
    auto list = PersistentBlockList::from(blocks);
    // Putting back the very same node is no edit, so no version is made.
    EXPECT_EQ(list->replaceAt(5, blocks[5]), list);

    // The id stays "b5" and only the text differs; a new node counts as a change whatever its id.
    auto replacement = para("b5", "new");
    auto next = list->replaceAt(5, replacement);
    EXPECT_NE(next, list);
    EXPECT_EQ(next->at(5), replacement);
    // The older version still returns its own block, as versions are immutable.
    EXPECT_EQ(list->at(5), blocks[5]);
    EXPECT_EQ(next->at(199), blocks[199]);
    EXPECT_EQ(next->parent(), list);
    EXPECT_EQ(next->changedIndexes(), IndexSet{5});
    EXPECT_EQ(next->schemaDirtyIndexes(), IndexSet{5});
    // The delta is optional: it has a value when the argument is this version or one of its
    // ancestors. An empty delta means "nothing changed", a missing one means "cannot tell".
    ASSERT_TRUE(next->deltaSince(list));
    EXPECT_EQ(next->deltaSince(list)->changedIndexes, IndexSet{5});
    EXPECT_TRUE(next->deltaSince(next)->changedIndexes.empty());

    // The blocks are the same but the history is not, and ancestry decides: equal content does not
    // make two lists related.
    auto unrelated = PersistentBlockList::from(blocks);
    EXPECT_FALSE(next->deltaSince(unrelated));
    EXPECT_FALSE(list->deltaSince(next)); // an older version knows nothing of newer ones
}

TEST(PersistentBlockList, MarkNormalizedFoldsTheDirtyChain) {
    auto built = PersistentBlockList::from(paragraphs(100));
    // The intermediate version is not held here: the dirty chain keeps it reachable.
    auto second = built->replaceAt(3, para("x3"))->replaceAt(7, para("x7"));
    // Pending indexes build up over the chain, while a version's own changed indexes cover one
    // step.
    EXPECT_EQ(second->pendingNormalizationIndexes(), (IndexSet{3, 7}));
    EXPECT_EQ(second->deltaSince(built)->changedIndexes, (IndexSet{3, 7}));

    auto marked = second->markNormalized();
    // The fold skips the version in between: the parent is now the clean list the edits started
    // from, and the changed indexes are the union of both edits.
    EXPECT_EQ(marked->parent(), built);
    EXPECT_EQ(marked->changedIndexes(), (IndexSet{3, 7}));
    EXPECT_TRUE(marked->pendingNormalizationIndexes().empty());
    EXPECT_EQ(marked->deltaSince(built)->changedIndexes, (IndexSet{3, 7}));
    // With nothing pending there is nothing to fold, so the same object comes back.
    EXPECT_EQ(marked->markNormalized(), marked);
    // Folding makes a new version and leaves the dirty one as it was.
    EXPECT_EQ(second->pendingNormalizationIndexes(), (IndexSet{3, 7}));

    // Marking again after a further edit stops at the clean version.
    auto third = marked->replaceAt(9, para("x9"))->markNormalized();
    EXPECT_EQ(third->parent(), marked);
    EXPECT_EQ(third->changedIndexes(), IndexSet{9});
    // The delta walks through both folded steps and unites them: {3, 7} from the first and {9}
    // from the second. The walk needs built to be alive, as the next test shows.
    EXPECT_EQ(third->deltaSince(built)->changedIndexes, (IndexSet{3, 7, 9}));
}

TEST(PersistentBlockList, NormalizedVersionsHoldTheirParentWeakly) {
    auto built = PersistentBlockList::from(paragraphs(10));
    auto marked = built->replaceAt(2, para("y"))->markNormalized();
    std::weak_ptr<const PersistentBlockList> watch = built;
    // The unnamed dirty version died at the end of its statement, so this was the last owner. Were
    // marked to hold its parent strongly, or to keep the dirty version, the list would live on and
    // a long run of edits would keep all its versions in memory.
    built.reset();
    EXPECT_TRUE(watch.expired());
    // After the parent is gone the link reads as null, so callers must expect that even on a
    // version made by an edit.
    EXPECT_FALSE(marked->parent());
    auto later = marked->replaceAt(4, para("z"));
    // Losing older history does not affect deltas against versions that are still held.
    EXPECT_EQ(later->deltaSince(marked)->changedIndexes, IndexSet{4});
}

TEST(PersistentBlockList, IdIndexFollowsReplacedIds) {
    // Seventy blocks fill one leaf of 64 and put index 66 in the second, so the lookup has to add
    // the leaf's offset.
    auto list = PersistentBlockList::from(paragraphs(70));
    EXPECT_EQ(list->indexOfBlockId("b66"), 66);
    auto renamed = list->replaceAt(66, para("fresh"));
    EXPECT_EQ(renamed->indexOfBlockId("fresh"), 66);
    EXPECT_FALSE(renamed->indexOfBlockId("b66"));
    // The rename must not leak into the older version's lookup.
    EXPECT_EQ(list->indexOfBlockId("b66"), 66);

    // Duplicate ids: the later index wins, and replacing the earlier one leaves it.
    std::vector<BlockPtr> dup = {para("a"), para("d"), para("d")};
    auto withDup = PersistentBlockList::from(dup);
    EXPECT_EQ(withDup->indexOfBlockId("d"), 2);
    // Dropping the old id has to respect where it points: "d" maps to index 2, so removing it
    // because index 1 changed would lose a block that is still there.
    EXPECT_EQ(withDup->replaceAt(1, para("e"))->indexOfBlockId("d"), 2);
}

TEST(PersistentBlockList, ReplaceManyMakesOneVersion) {
    const std::vector<BlockPtr> blocks = paragraphs(150);
    auto list = PersistentBlockList::from(blocks);
    EXPECT_EQ(list->replaceMany({}), list);
    // Each entry puts back the block already there, so the whole call has no effect and returns
    // the same list.
    EXPECT_EQ(list->replaceMany({{3, blocks[3]}, {140, blocks[140]}}), list);

    // The entries are out of order, and the one for index 3 changes nothing. It is missing from
    // the recorded indexes, leaving {70, 140}, and the parent is the list itself with no steps
    // between.
    auto next = list->replaceMany({{140, para("n140")}, {3, blocks[3]}, {70, para("b70", "x")}});
    EXPECT_EQ(next->parent(), list);
    EXPECT_EQ(next->changedIndexes(), (IndexSet{70, 140}));
    EXPECT_EQ(next->schemaDirtyIndexes(), (IndexSet{70, 140}));
    EXPECT_EQ(next->at(140)->id(), "n140");
    EXPECT_EQ(next->indexOfBlockId("n140"), 140);
    EXPECT_FALSE(next->indexOfBlockId("b140"));
    EXPECT_EQ(next->at(3), blocks[3]);
}

TEST(PersistentBlockList, IdLookupsAgreeWithAFullMapAcrossManyVersions) {
    std::vector<BlockPtr> blocks = paragraphs(3000);
    auto list = PersistentBlockList::from(blocks);
    std::vector<PersistentBlockListPtr> versions{list};
    // A fixed seed makes a failing run repeatable.
    std::mt19937 random(7);
    for (int step = 0; step < 1500; ++step) {
        const int index = int(random() % blocks.size());
        // Mostly fresh ids, sometimes an id taken back from an earlier block.
        const QString id = random() % 4 ? QStringLiteral("r%1").arg(step) : QStringLiteral("b%1").arg(random() % 3000);
        // An id already in use is skipped, because with duplicates the later index wins and the
        // one-to-one comparison below would not hold. The scan includes the block about to be
        // replaced.
        bool taken = false;
        for (const BlockPtr &b : blocks)
            taken = taken || b->id() == id;
        if (taken)
            continue;
        // The model and the list must receive the same node, in step, for the final comparison to
        // mean anything.
        blocks[size_t(index)] = para(id);
        list = list->replaceAt(index, blocks[size_t(index)]);
        if (step % 100 == 0)
            versions.push_back(list);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(list->indexOfBlockId(blocks[i]->id()), int(i)) << blocks[i]->id().toStdString();
    // Ids that were replaced must no longer be found, which catches stale entries left in the id
    // index.
    int missing = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        const bool present = std::any_of(blocks.begin(), blocks.end(), [&](const BlockPtr &b) { return b->id() == id; });
        if (!present) {
            EXPECT_FALSE(list->indexOfBlockId(id)) << id.toStdString();
            ++missing;
        }
    }
    // Makes sure the loop above really tested absent ids: it would prove nothing if few blocks had
    // been replaced.
    EXPECT_GT(missing, 500);
    // Older versions still answer for their own blocks.
    EXPECT_EQ(versions.front()->indexOfBlockId("b42"), 42);
    // Sampling at a stride of 97 keeps the check short while reaching different leaves.
    for (const auto &version : versions)
        for (int i = 0; i < version->length(); i += 97)
            ASSERT_EQ(version->indexOfBlockId(version->at(i)->id()), i);
}

TEST(PersistentBlockList, SpliceChecksItsRangeAndKeepsAnEmptySpliceAsIs) {
    auto list = PersistentBlockList::from(paragraphs(5));
    // Removing nothing and inserting nothing gives the same list back.
    EXPECT_EQ(list->splice(2, 0, {}), list);
    // With five blocks the cases are an index below zero, an index past the end, a range that runs
    // over (4 + 2 = 6) and a negative count. An index equal to the length is valid and appends;
    // the random test below uses it.
    for (auto [index, count] : {std::pair{-1, 0}, {6, 0}, {4, 2}, {0, -1}})
        EXPECT_THROW(list->splice(index, count, {para("x")}), std::out_of_range) << index << " " << count;
    auto emptied = list->splice(0, 5, {});
    EXPECT_TRUE(emptied->isEmpty());
    EXPECT_FALSE(emptied->indexOfBlockId("b0"));
    auto refilled = emptied->splice(0, 0, {para("n")});
    EXPECT_EQ(refilled->indexOfBlockId("n"), 0);
    // Across a splice the replaced-indexes delta knows nothing; the changes do.
    auto spliced = list->splice(1, 2, {para("y")});
    EXPECT_FALSE(spliced->deltaSince(list));
    // The splice reads as start, old end, new end: old positions 1 to 3 became new positions 1 to
    // 2, both ends exclusive. The second part is empty because no block outside the splice was
    // replaced.
    EXPECT_EQ(spliced->changesSince(list.get()), (PersistentBlockChanges{PersistentBlockSplice{1, 3, 2}, {}}));
    // Pending indexes use the numbering of the new version, where the one inserted block sits at
    // 1.
    EXPECT_EQ(spliced->pendingNormalizationIndexes(), IndexSet{1});
}

// Random splices and replacements, many at one place (their labels run out and are spread
// again), checked against a plain list: blocks, id lookups, the changes since the first
// version and the indexes left to normalise.
TEST(PersistentBlockList, SplicesAgreeWithAPlainListAcrossManyVersions) {
    std::vector<BlockPtr> model = paragraphs(700);
    // This copy stays untouched, so a block can be recognised as old or new by its pointer.
    const std::vector<BlockPtr> original = model;
    auto first = PersistentBlockList::from(model);
    auto list = first;
    std::mt19937 random(11);
    int fresh = 0;
    // The counter is shared by all calls and the "n" prefix differs from the "b" of the starting
    // blocks, so ids stay unique and a lookup has one right answer.
    const auto freshBlocks = [&](int count) {
        std::vector<BlockPtr> blocks;
        for (int i = 0; i < count; ++i)
            blocks.push_back(para(QStringLiteral("n%1").arg(fresh++)));
        return blocks;
    };
    // The ASSERT macros return on failure, which requires a function without a result; here they
    // leave this lambda and not the test around it.
    const auto check = [&](const char *when, int step) {
        ASSERT_EQ(list->length(), int(model.size())) << when << step;
        ASSERT_EQ(list->toList(), model) << when << step;
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(list->indexOfBlockId(model[i]->id()), int(i)) << when << step << " " << model[i]->id().toStdString();
        // New blocks, and only those, are left to normalise, and outside the changes the blocks are the first version's.
        const IndexSet pending = list->pendingNormalizationIndexes();
        const std::optional<PersistentBlockChanges> changes = list->changesSince(first.get());
        ASSERT_TRUE(changes) << when << step;
        for (size_t i = 0; i < model.size(); ++i) {
            const bool isNew = std::find(original.begin(), original.end(), model[i]) == original.end();
            ASSERT_EQ(pending.count(int(i)) == 1, isNew) << when << step << " at " << i;
            const int at = int(i);
            // Both the changed indexes and the splice's new end are positions in the current
            // version, so they can be compared with i directly.
            const bool touched = changes->changedIndexes.count(at) ||
                                 (changes->splice && at >= changes->splice->start && at < changes->splice->newEnd);
            if (!touched) {
                // Blocks before the splice keep their position; those after it are shifted back by
                // the change in length. For a splice of 1, 3, 2, current index 2 maps to 2 - (2 -
                // 3) = 3.
                const int older = !changes->splice || at < changes->splice->start
                                      ? at
                                      : at - (changes->splice->newEnd - changes->splice->oldEnd);
                ASSERT_EQ(model[i], original[size_t(older)]) << when << step << " at " << i;
            }
        }
    };
    for (int step = 0; step < 600; ++step) {
        // Kinds 0 and 1 replace, 2 to 4 insert at one spot, and the rest splice at random places.
        // On an empty list a replacement has no target, so it falls through to the insertion,
        // which then happens at index 0.
        const int kind = int(random() % 10);
        const int n = int(model.size());
        if (kind < 2 && n > 0) {
            const int index = int(random() % unsigned(n));
            const BlockPtr block = freshBlocks(1).front();
            model[size_t(index)] = block;
            list = list->replaceAt(index, block);
        } else if (kind < 5) {
            // Enter after block 300: the same place again and again.
            const int index = std::min(n, 300);
            std::vector<BlockPtr> inserted = freshBlocks(1);
            model.insert(model.begin() + index, inserted.begin(), inserted.end());
            list = list->splice(index, 0, inserted);
        } else if (kind == 9 && step % 97 == 0) {
            // More than a quarter of the list at once.
            const int index = int(random() % unsigned(n / 2 + 1));
            // The index is at most n / 2, so at least half the list follows it and a third fits:
            // with 700 blocks, 233 are removed. The + 1 in the line above also avoids a remainder
            // by zero on a very short list.
            const int remove = std::min(n - index, n / 3);
            std::vector<BlockPtr> inserted = freshBlocks(int(random() % 300));
            model.erase(model.begin() + index, model.begin() + index + remove);
            model.insert(model.begin() + index, inserted.begin(), inserted.end());
            list = list->splice(index, remove, inserted);
        } else {
            const int index = int(random() % unsigned(n + 1));
            // The index may equal n, which appends; the minimum then brings the count down to 0 so
            // the range stays inside the list.
            const int remove = std::min(n - index, int(random() % 4));
            std::vector<BlockPtr> inserted = freshBlocks(int(random() % 4));
            model.erase(model.begin() + index, model.begin() + index + remove);
            model.insert(model.begin() + index, inserted.begin(), inserted.end());
            list = list->splice(index, remove, inserted);
        }
        // A check looks up each block by id and searches the original list for it, so it runs only
        // at intervals, with a last one after the loop.
        if (step % 50 == 0)
            check("step ", step);
    }
    check("end ", 0);
    // A normalised version keeps the changes since the clean one it folds back to.
    auto marked = list->markNormalized();
    // No version was marked along the way, so 600 steps fold back to the very first list. The test
    // still holds it, which keeps the weak parent link alive.
    EXPECT_EQ(marked->parent().get(), first.get());
    EXPECT_TRUE(marked->pendingNormalizationIndexes().empty());
    // Folding changes the history's form, not its content: both versions report the same changes
    // since the first.
    EXPECT_EQ(marked->changesSince(first.get()), list->changesSince(first.get()));
    EXPECT_FALSE(marked->mayHaveDuplicateIds());
    // Inserting a block with the id of the current first one raises the flag, which the unique ids
    // had kept down until now.
    EXPECT_TRUE(marked->splice(0, 0, {para(model.front()->id())})->mayHaveDuplicateIds());
}
