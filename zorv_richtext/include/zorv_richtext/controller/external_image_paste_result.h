#pragma once
#include "zorv_richtext/change_set.h"

#include <optional>

namespace zorv::richtext {

enum class ExternalImagePasteStatus { emptyInput, noInsertableImages, permissionDenied, unchanged, inserted };

QString name(ExternalImagePasteStatus value);

struct ExternalImagePasteResult {
    ExternalImagePasteStatus status = ExternalImagePasteStatus::emptyInput;
    // Absent for emptyInput and noInsertableImages.
    std::optional<ChangeSet> change;

    // permissionDenied for a refusal, unchanged when the document stayed, else inserted.
    static ExternalImagePasteResult fromChange(ChangeSet change);
};

} // namespace zorv::richtext
