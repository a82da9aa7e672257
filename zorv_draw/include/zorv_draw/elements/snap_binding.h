#pragma once
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::draw {

// A connector end attached to an anchor of another element. The connector keeps its own
// end point; the canvas re-derives it when the bound element changes.
struct SnapBinding {
    QString elementId;
    QString anchorId;

    Json toJson() const; // {"elementId", "anchorId"}
    // A binding only when both keys are present; a value that is not an object gives none;
    // either key holding something other than a string throws JsonTypeError.
    static std::optional<SnapBinding> fromJson(const Json *value);
};

} // namespace zorv::draw
