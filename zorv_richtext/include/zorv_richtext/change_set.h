#pragma once
#include "zorv_richtext/document_change_summary.h"
#include "zorv_richtext/document_position.h"
#include "zorvline_shared/json.h"

#include <optional>

namespace zorv::richtext {

// One history entry: the documents and selections around one step.
struct ChangeSet {
    DocumentPtr before;
    DocumentPtr after;
    std::optional<DocumentSelection> selectionBefore;
    std::optional<DocumentSelection> selectionAfter;
    QString description;
    std::optional<Json> metadata;
    DocumentChangeSummary summary;
};

} // namespace zorv::richtext
