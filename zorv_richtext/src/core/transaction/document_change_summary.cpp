/*
 * Works out what differs between two document versions: changed and removed block ids, the index
 * range they span and a rough byte cost. It first tries the change record kept by persistent
 * lists, forwards and then backwards for undo, next a same-length delta, and finally compares both
 * lists in full. A short path that cannot vouch for its answer gives way to the next, so the paths
 * must agree on ranges and byte sums. Summaries of successive steps can then be merged into one.
 */
#include "zorv_richtext/document_change_summary.h"

#include "core/model/block_value_equality.h"
#include "zorv_richtext/block_node.h"

#include <QHash>
#include <QSet>

namespace zorv::richtext {
namespace {

// An insertion-ordered set of ids.
struct IdSet {
    // The list keeps the order of first appearance and the set answers the lookup; both must be
    // updated together.
    QStringList list;
    QSet<QString> seen;
    void add(const QString &id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            list << id;
        }
    }
};

bool metadataDiffers(const RichTextDocument &older, const RichTextDocument &newer) {
    // Comments and revisions compare by identity, so an equal copy in another object counts as a
    // difference.
    return older.version() != newer.version() || !older.comments().isSameObject(newer.comments()) ||
           !older.revisions().isSameObject(newer.revisions());
}

// Past the spliced range the ids of blocks moved by the splice are compared one by one;
// beyond this many the full comparison is cheaper to reason about.
constexpr int kSpliceScanSlack = 64;

// The changes that lead back from a newer version to the older one; replacements alone
// count as an empty splice at the start.
PersistentBlockChanges reversed(const PersistentBlockChanges &made) {
    // Inserting two blocks at index 1 is start 1, oldEnd 1, newEnd 3; reversed, it is start 1,
    // oldEnd 3, newEnd 1, a removal of two.
    const PersistentBlockSplice w = made.splice.value_or(PersistentBlockSplice{});
    PersistentBlockChanges back;
    back.splice = PersistentBlockSplice{w.start, w.newEnd, w.oldEnd};
    // Indexes past the splice move back by its growth: in that example a replaced block at 4 was
    // at 2 in the older list.
    for (int i : made.changedIndexes)
        back.changedIndexes.insert(i < w.start ? i : i - (w.newEnd - w.oldEnd));
    return back;
}

// The summary of a newer version of a list whose changes since the older one are known:
// only the spliced range and the replaced indexes are looked at. It is what the full
// comparison gives, which holds while neither list repeats an id; nothing otherwise.
std::optional<DocumentChangeSummary> summaryOfSplice(const PersistentBlockList &oldList,
                                                     const PersistentBlockList &newList,
                                                     const PersistentBlockChanges &changes, bool metadataChanged) {
    // Blocks are looked up by id below, and a repeated id would make that lookup ambiguous.
    if (!changes.splice || oldList.mayHaveDuplicateIds() || newList.mayHaveDuplicateIds())
        return std::nullopt;
    const PersistentBlockSplice w = *changes.splice;
    const int oldCount = oldList.length();
    const int newCount = newList.length();
    const int shift = w.newEnd - w.oldEnd;
    // The splice must account for the whole difference in length, and its bounds must fit both
    // lists, since at() is called with them. Five blocks with a shift of 2 must have become seven.
    if (oldCount + shift != newCount || w.start < 0 || w.oldEnd > oldCount || w.newEnd > newCount)
        return std::nullopt;
    // Meant for indexes outside the spliced range; inside it a newer block has no fixed
    // counterpart.
    const auto toOld = [&](int i) { return i < w.start ? i : i - shift; };
    const auto idDiffers = [&](int newIndex, int oldIndex) {
        return oldList.at(oldIndex)->id() != newList.at(newIndex)->id();
    };

    // The newer indexes whose block may differ from the older one at the same place.
    std::vector<int> touched;
    // Collected in ascending order, because the first and last differing entries set the reported
    // range. Replaced indexes inside the splice are skipped here, as the middle loop adds the
    // whole range: replaced 0, 2 and 6 with a new range of 2 to 4 gives 0, 2, 3, 6.
    for (int i : changes.changedIndexes)
        if (i < w.start)
            touched.push_back(i);
    for (int i = w.start; i < w.newEnd; ++i)
        touched.push_back(i);
    for (int i : changes.changedIndexes)
        if (i >= w.newEnd)
            touched.push_back(i);

    DocumentChangeSummary s;
    s.metadataChanged = metadataChanged;
    qint64 bytes = metadataChanged ? 128 : 0;
    // Structure means which id stands at which index. The loop runs only for equal lengths, where
    // the shift is 0 and one index serves both lists.
    s.structureChanged = oldCount != newCount;
    for (size_t t = 0; !s.structureChanged && t < touched.size(); ++t)
        s.structureChanged = idDiffers(touched[t], touched[t]);

    IdSet changedIds;
    IdSet removedIds;
    if (!s.structureChanged) {
        for (int i : touched) {
            const BlockPtr &a = oldList.at(i);
            const BlockPtr &b = newList.at(i);
            if (DocumentChangeSummary::sameBlockValue(a, b))
                continue;
            changedIds.add(b->id());
            bytes += DocumentChangeSummary::estimateBlockBytes(*a) + DocumentChangeSummary::estimateBlockBytes(*b);
            if (!s.firstChangedIndex)
                s.firstChangedIndex = i;
            // The end is exclusive, so a single change at index 4 gives the range 4 to 5.
            s.changedEndIndex = i + 1;
        }
    } else {
        // A block outside the touched indexes is the older list's block of that id.
        for (int i : touched) {
            const BlockPtr &b = newList.at(i);
            // Matching by id, not by place, means a block that merely moved is not reported as
            // changed.
            const std::optional<int> namesake = oldList.indexOfBlockId(b->id());
            if (!namesake) {
                changedIds.add(b->id());
                bytes += DocumentChangeSummary::estimateBlockBytes(*b);
            } else if (const BlockPtr &a = oldList.at(*namesake); !DocumentChangeSummary::sameBlockValue(a, b)) {
                changedIds.add(b->id());
                bytes += DocumentChangeSummary::estimateBlockBytes(*b) + DocumentChangeSummary::estimateBlockBytes(*a);
            }
        }
        // The same ranges in older indexes: replaced or spliced-out places are the ones where an
        // id can have vanished.
        std::vector<int> touchedOld;
        for (int i : changes.changedIndexes)
            if (i < w.start)
                touchedOld.push_back(i);
        for (int i = w.start; i < w.oldEnd; ++i)
            touchedOld.push_back(i);
        for (int i : changes.changedIndexes)
            if (i >= w.newEnd)
                touchedOld.push_back(toOld(i));
        for (int i : touchedOld) {
            const BlockPtr &a = oldList.at(i);
            // An id still present somewhere in the newer list was moved or edited, not removed.
            if (!newList.indexOfBlockId(a->id())) {
                removedIds.add(a->id());
                bytes += DocumentChangeSummary::estimateBlockBytes(*a);
            }
        }
        // The leading and trailing runs of equal ids, looking only where ids can differ.
        const int shorter = std::min(oldCount, newCount);
        const int spliceEnd = std::max(w.oldEnd, w.newEnd);
        // One allowance shared by the forward and backward scans. A splice covering 1 to 3 with
        // one replaced index allows 2 + 1 + 64 = 67 steps; running out returns nothing, and the
        // caller goes on to another comparison.
        int budget = spliceEnd - w.start + int(changes.changedIndexes.size()) + kSpliceScanSlack;
        // This value stands when no id differs within the shorter length, as when blocks are
        // appended: three blocks growing to five gives a prefix of 3.
        int prefix = shorter;
        {
            std::vector<int> candidates;
            for (int i : changes.changedIndexes)
                if (i < w.start)
                    candidates.push_back(i);
            // Stops at the shorter length, beyond which one list has no block to compare.
            for (int i = w.start; i < std::min(spliceEnd, shorter); ++i)
                candidates.push_back(i);
            bool found = false;
            for (int p : candidates) {
                if (idDiffers(p, p)) {
                    prefix = p;
                    found = true;
                    break;
                }
            }
            // With no shift, blocks past the splice still face their own old places, so just the
            // replaced indexes need a look.
            if (!found && shift == 0) {
                for (int i : changes.changedIndexes) {
                    if (i >= spliceEnd && i < shorter && idDiffers(i, i)) {
                        prefix = i;
                        found = true;
                        break;
                    }
                }
            } else if (!found) {
                // With a shift, each later index faces a different old place, so they are checked
                // in turn against the allowance.
                for (int p = spliceEnd; p < shorter && !found; ++p) {
                    if (--budget < 0)
                        return std::nullopt;
                    if (idDiffers(p, p)) {
                        prefix = p;
                        found = true;
                    }
                }
            }
        }
        // From the end, newer index q faces older index q - shift.
        int suffix = shorter - prefix;
        {
            // Gathered from the end towards the start, so that the first mismatch found marks the
            // end of the trailing run.
            std::vector<int> candidates;
            for (auto it = changes.changedIndexes.rbegin(); it != changes.changedIndexes.rend() && *it >= w.newEnd; ++it)
                candidates.push_back(*it);
            for (int q = w.newEnd - 1; q >= w.start; --q)
                candidates.push_back(q);
            if (shift == 0) {
                for (auto it = changes.changedIndexes.rbegin(); it != changes.changedIndexes.rend(); ++it)
                    if (*it < w.start)
                        candidates.push_back(*it);
            } else {
                // Ahead of the splice the shift misaligns the places seen from the end. The bounds
                // keep the older index from going negative and the run from reaching into the
                // prefix.
                for (int q = w.start - 1; q >= 0 && q - shift >= 0 && newCount - 1 - q < shorter - prefix; --q) {
                    if (--budget < 0)
                        return std::nullopt;
                    candidates.push_back(q);
                }
            }
            for (int q : candidates) {
                const int distance = newCount - 1 - q;
                // The distance only grows from here, so the suffix keeps its largest value, which
                // does not overlap the prefix.
                if (distance >= shorter - prefix)
                    break;
                if (q - shift < 0 || q - shift >= oldCount || idDiffers(q, q - shift)) {
                    suffix = distance;
                    break;
                }
            }
        }
        // Going from A B C to A X B C gives prefix 1 and suffix 2, so the range is 1 to 4 - 2 = 2,
        // just X. For a removal the end counts in the older, longer list: A B C to A C gives 1 to
        // 2, the place of B.
        s.firstChangedIndex = prefix;
        s.changedEndIndex = std::max(oldCount, newCount) - suffix;
        // A structural change is charged 8 bytes per block of both lists; three and four blocks
        // add 56.
        bytes += 8 * qint64(oldCount + newCount);
    }

    if (!s.structureChanged && changedIds.list.isEmpty() && !s.metadataChanged)
        return DocumentChangeSummary::empty();
    // Also reached by a pure reorder, which has no changed or removed ids but does alter the
    // structure.
    s.hasChanges = true;
    s.changedBlockIds = changedIds.list;
    s.removedBlockIds = removedIds.list;
    s.estimatedBytes = bytes;
    return s;
}

} // namespace

namespace {
// The length of the block's plain text, a table's counted cell by cell without joining it.
qint64 plainTextLength(const BlockNode &block) {
    // Counts recursively, since cells hold blocks that may be tables themselves. Two rows of two
    // one-letter cells give 4 letters, 2 tabs and 1 line break, so 7.
    const auto *table = block.as<TableBlockNode>();
    if (!table)
        return block.plainText().size();
    qint64 length = 0;
    const TableModel &model = table->table();
    for (int r = 0; r < model.rows.size(); ++r) {
        const TableRow &row = model.rows[r];
        length += r > 0 ? 1 : 0; // "\n" between rows
        for (int c = 0; c < row.size(); ++c) {
            length += c > 0 ? 1 : 0; // "\t" between cells
            const BlockVector &blocks = row[c]->blocks();
            for (int b = 0; b < blocks.size(); ++b)
                length += (b > 0 ? 1 : 0) + plainTextLength(*blocks[b]); // "\n" between blocks
        }
    }
    return length;
}
} // namespace

qint64 DocumentChangeSummary::estimateBlockBytes(const BlockNode &block) {
    // A QString holds two bytes per UTF-16 unit, and 128 is a flat charge per block: ten units
    // make 148.
    return 2 * plainTextLength(block) + 128;
}

bool DocumentChangeSummary::sameBlockValue(const BlockPtr &a, const BlockPtr &b) {
    // Equal pointers settle it without reading the contents. When the pointers differ, both are
    // dereferenced, so neither may be null.
    return a == b || detail::sameBlockValue(*a, *b);
}

DocumentChangeSummary DocumentChangeSummary::between(const DocumentPtr &older, const DocumentPtr &newer,
                                                     bool changed) {
    // The caller's word is taken here and neither document is read.
    if (!changed)
        return empty();
    DocumentChangeSummary s;
    s.metadataChanged = metadataDiffers(*older, *newer);
    qint64 bytes = s.metadataChanged ? 128 : 0;
    const int oldCount = older->blockCount();
    const int newCount = newer->blockCount();

    // Fast paths: an edit of a persistent list walks just the replaced indexes and the spliced range.
    const PersistentBlockListPtr &newList = newer->persistentBlocks();
    const PersistentBlockListPtr &oldList = older->persistentBlocks();
    if (newList && oldList) {
        // A record without a splice goes on to the delta path below; a missing record leads to the
        // attempt in the other direction.
        if (const std::optional<PersistentBlockChanges> changes = newList->changesSince(oldList.get());
            changes && changes->splice) {
            if (std::optional<DocumentChangeSummary> spliced = summaryOfSplice(*oldList, *newList, *changes, s.metadataChanged))
                return *spliced;
        } else if (!changes) {
            // Back to an older version (undo): the changes made since, the other way round.
            if (const std::optional<PersistentBlockChanges> made = oldList->changesSince(newList.get())) {
                if (std::optional<DocumentChangeSummary> undone =
                        summaryOfSplice(*oldList, *newList, reversed(*made), s.metadataChanged))
                    return *undone;
            }
        }
    }
    if (newList && oldList && oldCount == newCount) {
        if (auto delta = newList->deltaSince(oldList)) {
            // All indexes are checked before anything is added up. bytes and s are also used by
            // the full comparison below, so a rejected delta must leave them untouched.
            bool valid = true;
            for (int index : delta->changedIndexes) {
                if (index < 0 || index >= newCount || oldList->at(index)->id() != newList->at(index)->id()) {
                    valid = false;
                    break;
                }
            }
            if (valid) {
                IdSet ids;
                for (int index : delta->changedIndexes) {
                    const BlockPtr &a = oldList->at(index);
                    const BlockPtr &b = newList->at(index);
                    if (sameBlockValue(a, b))
                        continue;
                    ids.add(b->id());
                    bytes += estimateBlockBytes(*a) + estimateBlockBytes(*b);
                    if (!s.firstChangedIndex)
                        s.firstChangedIndex = index;
                    s.changedEndIndex = index + 1;
                }
                // Replaced blocks may still hold equal values, in which case nothing is reported.
                if (ids.list.isEmpty() && !s.metadataChanged)
                    return empty();
                // Neither structureChanged nor removed ids are set, because the ids were found
                // equal at each replaced index.
                s.hasChanges = true;
                s.changedBlockIds = ids.list;
                s.estimatedBytes = bytes;
                return s;
            }
        }
    }

    // The full comparison walks both lists from end to end, so its cost grows with the document
    // and not with the edit.
    const std::vector<BlockPtr> oldBlocks = older->blocks();
    const std::vector<BlockPtr> newBlocks = newer->blocks();
    s.structureChanged = oldCount != newCount;
    // Unequal lengths end the loop before it starts, which keeps the shared index within both
    // lists.
    for (int i = 0; !s.structureChanged && i < oldCount; ++i)
        s.structureChanged = oldBlocks[size_t(i)]->id() != newBlocks[size_t(i)]->id();

    IdSet changedIds;
    IdSet removedIds;
    if (!s.structureChanged) {
        for (int i = 0; i < newCount; ++i) {
            const BlockPtr &a = oldBlocks[size_t(i)];
            const BlockPtr &b = newBlocks[size_t(i)];
            if (sameBlockValue(a, b))
                continue;
            changedIds.add(b->id());
            bytes += estimateBlockBytes(*a) + estimateBlockBytes(*b);
            if (!s.firstChangedIndex)
                s.firstChangedIndex = i;
            s.changedEndIndex = i + 1;
        }
    } else {
        QHash<QString, BlockPtr> oldById;
        oldById.reserve(oldCount);
        for (const BlockPtr &b : oldBlocks)
            oldById.insert(b->id(), b); // a later duplicate wins
        QSet<QString> newIds;
        newIds.reserve(newCount);
        for (const BlockPtr &b : newBlocks) {
            newIds.insert(b->id());
            auto namesake = oldById.constFind(b->id());
            if (namesake == oldById.constEnd()) {
                changedIds.add(b->id());
                bytes += estimateBlockBytes(*b);
            } else if (!sameBlockValue(namesake.value(), b)) {
                changedIds.add(b->id());
                bytes += estimateBlockBytes(*b) + estimateBlockBytes(*namesake.value());
            }
        }
        for (const BlockPtr &b : oldBlocks) {
            if (!newIds.contains(b->id())) {
                removedIds.add(b->id());
                bytes += estimateBlockBytes(*b);
            }
        }
        const int shorter = std::min(oldCount, newCount);
        int prefix = 0;
        while (prefix < shorter && oldBlocks[size_t(prefix)]->id() == newBlocks[size_t(prefix)]->id())
            ++prefix;
        int suffix = 0;
        // The limit stops the two runs from counting a block twice. From A to A A the prefix is 1,
        // so the suffix must stay 0 and the range is 1 to 2; without the limit it would be 1 to 1,
        // which is empty.
        while (suffix < shorter - prefix &&
               oldBlocks[size_t(oldCount - 1 - suffix)]->id() == newBlocks[size_t(newCount - 1 - suffix)]->id())
            ++suffix;
        s.firstChangedIndex = prefix;
        s.changedEndIndex = std::max(oldCount, newCount) - suffix;
        bytes += 8 * qint64(oldCount + newCount);
    }

    if (!s.structureChanged && changedIds.list.isEmpty() && !s.metadataChanged)
        return empty();
    s.hasChanges = true;
    s.changedBlockIds = changedIds.list;
    s.removedBlockIds = removedIds.list;
    s.estimatedBytes = bytes;
    return s;
}

DocumentChangeSummary DocumentChangeSummary::merge(const DocumentChangeSummary &older,
                                                   const DocumentChangeSummary &newer) {
    // A side without changes adds nothing, so the other summary is returned whole.
    if (!older.hasChanges)
        return newer;
    if (!newer.hasChanges)
        return older;
    DocumentChangeSummary s;
    s.hasChanges = true;
    IdSet changed;
    // Ids from the older step come first. The sets are joined, not cancelled out, so an id added
    // in one step and removed in the next appears in both lists.
    for (const QString &id : older.changedBlockIds) changed.add(id);
    for (const QString &id : newer.changedBlockIds) changed.add(id);
    IdSet removed;
    for (const QString &id : older.removedBlockIds) removed.add(id);
    for (const QString &id : newer.removedBlockIds) removed.add(id);
    s.changedBlockIds = changed.list;
    s.removedBlockIds = removed.list;
    s.structureChanged = older.structureChanged || newer.structureChanged;
    s.metadataChanged = older.metadataChanged || newer.metadataChanged;
    // The merged range covers both: 2 to 4 and 7 to 8 become 2 to 8. When one side has no index,
    // as with a change of metadata alone, the other side's value is used.
    if (older.firstChangedIndex && newer.firstChangedIndex)
        s.firstChangedIndex = std::min(*older.firstChangedIndex, *newer.firstChangedIndex);
    else
        s.firstChangedIndex = older.firstChangedIndex ? older.firstChangedIndex : newer.firstChangedIndex;
    if (older.changedEndIndex && newer.changedEndIndex)
        s.changedEndIndex = std::max(*older.changedEndIndex, *newer.changedEndIndex);
    else
        s.changedEndIndex = older.changedEndIndex ? older.changedEndIndex : newer.changedEndIndex;
    // A plain sum, so a block edited in both steps is counted twice.
    s.estimatedBytes = older.estimatedBytes + newer.estimatedBytes;
    return s;
}

} // namespace zorv::richtext
