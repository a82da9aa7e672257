#include "zorv_richtext/document_change_summary.h"

#include "core/model/block_value_equality.h"
#include "zorv_richtext/block_node.h"

#include <QHash>
#include <QSet>

namespace zorv::richtext {
namespace {

// An insertion-ordered set of ids.
struct IdSet {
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
    return older.version() != newer.version() || !older.comments().isSameObject(newer.comments()) ||
           !older.revisions().isSameObject(newer.revisions());
}

} // namespace

qint64 DocumentChangeSummary::estimateBlockBytes(const BlockNode &block) {
    return 2 * qint64(block.plainText().size()) + 128;
}

bool DocumentChangeSummary::sameBlockValue(const BlockPtr &a, const BlockPtr &b) {
    return a == b || detail::sameBlockValue(*a, *b);
}

DocumentChangeSummary DocumentChangeSummary::between(const DocumentPtr &older, const DocumentPtr &newer,
                                                     bool changed) {
    if (!changed)
        return empty();
    DocumentChangeSummary s;
    s.metadataChanged = metadataDiffers(*older, *newer);
    qint64 bytes = s.metadataChanged ? 128 : 0;
    const int oldCount = older->blockCount();
    const int newCount = newer->blockCount();

    // Fast path: a replacement-only edit of a persistent list walks just the replaced indexes.
    const PersistentBlockListPtr &newList = newer->persistentBlocks();
    const PersistentBlockListPtr &oldList = older->persistentBlocks();
    if (newList && oldList && oldCount == newCount) {
        if (auto delta = newList->deltaSince(oldList)) {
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
                if (ids.list.isEmpty() && !s.metadataChanged)
                    return empty();
                s.hasChanges = true;
                s.changedBlockIds = ids.list;
                s.estimatedBytes = bytes;
                return s;
            }
        }
    }

    const std::vector<BlockPtr> oldBlocks = older->blocks();
    const std::vector<BlockPtr> newBlocks = newer->blocks();
    s.structureChanged = oldCount != newCount;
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
    if (!older.hasChanges)
        return newer;
    if (!newer.hasChanges)
        return older;
    DocumentChangeSummary s;
    s.hasChanges = true;
    IdSet changed;
    for (const QString &id : older.changedBlockIds) changed.add(id);
    for (const QString &id : newer.changedBlockIds) changed.add(id);
    IdSet removed;
    for (const QString &id : older.removedBlockIds) removed.add(id);
    for (const QString &id : newer.removedBlockIds) removed.add(id);
    s.changedBlockIds = changed.list;
    s.removedBlockIds = removed.list;
    s.structureChanged = older.structureChanged || newer.structureChanged;
    s.metadataChanged = older.metadataChanged || newer.metadataChanged;
    if (older.firstChangedIndex && newer.firstChangedIndex)
        s.firstChangedIndex = std::min(*older.firstChangedIndex, *newer.firstChangedIndex);
    else
        s.firstChangedIndex = older.firstChangedIndex ? older.firstChangedIndex : newer.firstChangedIndex;
    if (older.changedEndIndex && newer.changedEndIndex)
        s.changedEndIndex = std::max(*older.changedEndIndex, *newer.changedEndIndex);
    else
        s.changedEndIndex = older.changedEndIndex ? older.changedEndIndex : newer.changedEndIndex;
    s.estimatedBytes = older.estimatedBytes + newer.estimatedBytes;
    return s;
}

} // namespace zorv::richtext
