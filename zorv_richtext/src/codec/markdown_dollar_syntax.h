#pragma once
// The "$" delimiter syntax: a pair of single "$" makes a "formula-inline" node and
// a pair of "$$" a "formula-block" node; runs may stand inside words, as "~" does
// for strikethrough.
#include <cmark-gfm-extension_api.h>

namespace zorv::richtext::markdown_detail {

// Made once per process; attach it to each parser.
cmark_syntax_extension *dollarFormulaExtension();
cmark_node_type formulaInlineNodeType();
cmark_node_type formulaBlockNodeType();

} // namespace zorv::richtext::markdown_detail
