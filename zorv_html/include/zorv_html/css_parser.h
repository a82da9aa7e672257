#pragma once

#include "zorv_html/style.h"

#include <QString>

#include <optional>

namespace zorv::html {

// The style for the text of an inline "style" attribute; none when the text is malformed
// (the element then keeps its style). Merge the result over a node's style with Style::merge.
std::optional<Style> inlineCssToStyle(const QString& text);

}  // namespace zorv::html
