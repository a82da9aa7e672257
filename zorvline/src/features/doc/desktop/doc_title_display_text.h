#pragma once
// The display title of a document page or note.
#include <QString>

#include <optional>

namespace zorv {

// The title trimmed; "未命名" when that is empty or there is no title. Stored
// records keep their own title: views compute this when they show one.
QString _docTitleDisplayText(const std::optional<QString> &title);

} // namespace zorv
