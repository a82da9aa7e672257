#pragma once
// Which note types the phone note pages treat as rich text.
#include <QString>

#include <optional>

namespace zorv {

// A missing or blank type, "rich", or a type containing "richtext" or "text" (any letter case).
bool isRichTextNoteTypeOrBlank(const std::optional<QString> &noteType);

} // namespace zorv
