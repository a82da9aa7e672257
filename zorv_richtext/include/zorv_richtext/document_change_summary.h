#pragma once
#include "zorv_richtext/rich_text_document.h"

#include <QStringList>
#include <optional>

namespace zorv::richtext {

// What one step (or several merged steps) changed: the ids of blocks that are new or
// differ, the ids of removed blocks, whether the order changed, the changed range and
// an estimate of the memory the change holds.
struct DocumentChangeSummary {
    bool hasChanges = false;
    QStringList changedBlockIds; // a set, insertion order
    QStringList removedBlockIds; // a set
    bool structureChanged = false;
    bool metadataChanged = false;
    std::optional<int> firstChangedIndex;
    std::optional<int> changedEndIndex;
    qint64 estimatedBytes = 0;

    static DocumentChangeSummary empty() { return {}; }
    // The empty summary when changed is false.
    static DocumentChangeSummary between(const DocumentPtr &older, const DocumentPtr &newer, bool changed);
    static DocumentChangeSummary merge(const DocumentChangeSummary &older, const DocumentChangeSummary &newer);

    // 2 bytes per plain-text code unit plus 128.
    static qint64 estimateBlockBytes(const BlockNode &block);
    // The same object, or equal fields (the same stored JSON).
    static bool sameBlockValue(const BlockPtr &a, const BlockPtr &b);
};

} // namespace zorv::richtext
