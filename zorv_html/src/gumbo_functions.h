#pragma once
// The functions of libgumbo this package calls, the library opened at the first parse
// (lazy_library.h; zorv_html/CMakeLists.txt checks its soname).
#include "zorvline_shared/lazy_library.h"

#include <gumbo.h>

#define ZORV_HTML_GUMBO_FUNCTIONS(F)                                                                                   \
    F(gumbo_parse_with_options) F(gumbo_normalized_tagname) F(gumbo_tag_from_original_text) F(gumbo_get_attribute)    \
    F(gumbo_tagn_enum) F(kGumboDefaultOptions)

namespace zorv::html {

ZORV_LAZY_FUNCTIONS(GumboFunctions, ZORV_HTML_GUMBO_FUNCTIONS)

// Throws HtmlParseError, which names the library, when libgumbo or one of its names cannot be
// had; tries again at the next call.
const GumboFunctions& gumbo();

}  // namespace zorv::html
