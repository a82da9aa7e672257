#pragma once
#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/rich_text_document.h"

#include <algorithm>

namespace zorv::richtext {

// Brings documents into canonical form: the attributes a block type may carry,
// canonical list types, clamped indentation, merged runs, trimmed texts, no empty
// table cells, no video without a source, never a document without blocks.
// On a persistent block list only the indexes pending normalisation are visited.
class DocumentSchema {
public:
    explicit constexpr DocumentSchema(int maxIndent = 8) : _maxIndent(maxIndent) {}
    static const DocumentSchema &defaultSchema();

    int maxIndent() const { return _maxIndent; }
    // Within 0..maxIndent. Readers clamp what they read, so that no writer repeats an
    // indent prefix billions of times.
    int clampIndent(qint64 indent) const { return int(std::clamp<qint64>(indent, 0, _maxIndent)); }

    // The very same document when nothing needs to change.
    DocumentPtr normalize(const DocumentPtr &document) const;
    // The very same block when it already conforms.
    BlockPtr normalizeBlock(const BlockPtr &block) const;
    BlockAttributes normalizeAttributes(BlockType type, const BlockAttributes &attributes) const;

    // "li"/"unordered" → unset, "oli"/"ordered" → "ordered", "check"/"task" → "task".
    static std::optional<QString> canonicalListType(const std::optional<QString> &listType);
    // "schema-<microseconds>-<counter>"; the counter lives for the process.
    static QString freshId();

private:
    int _maxIndent;
};

} // namespace zorv::richtext
