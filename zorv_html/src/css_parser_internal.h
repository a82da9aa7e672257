#pragma once

#include "css_declarations.h"
#include "zorv_html/style.h"

namespace zorv::html {

// A new style from declarations in order of first appearance; unknown properties are ignored.
Style declarationsToStyle(const CssDeclarationMap& declarations);

}  // namespace zorv::html
