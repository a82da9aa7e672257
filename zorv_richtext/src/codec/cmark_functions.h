#pragma once
// The functions of cmark-gfm and of its extensions that the Markdown reader calls. Both
// libraries are opened at the first parse (lazy_library.h; deps/cmark_gfm.cmake checks their
// sonames), not with the program: no screen of a start reads Markdown.
#include "zorvline_shared/lazy_library.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#define ZORV_RICHTEXT_CMARK_FUNCTIONS(F) \
    F(cmark_find_syntax_extension) F(cmark_get_default_mem_allocator) F(cmark_inline_parser_push_delimiter) \
    F(cmark_inline_parser_remove_delimiter) F(cmark_inline_parser_scan_delimiters) F(cmark_iter_free) \
    F(cmark_iter_get_node) F(cmark_iter_new) F(cmark_iter_next) F(cmark_llist_append) F(cmark_node_append_child) \
    F(cmark_node_first_child) F(cmark_node_free) F(cmark_node_get_end_line) F(cmark_node_get_fence_info) \
    F(cmark_node_get_fenced) F(cmark_node_get_heading_level) F(cmark_node_get_list_start) \
    F(cmark_node_get_list_type) F(cmark_node_get_literal) F(cmark_node_get_start_column) \
    F(cmark_node_get_start_line) F(cmark_node_get_syntax_extension) F(cmark_node_get_title) F(cmark_node_get_type) \
    F(cmark_node_get_type_string) F(cmark_node_get_url) F(cmark_node_last_child) F(cmark_node_new_with_mem) \
    F(cmark_node_next) F(cmark_node_parent) F(cmark_node_set_literal) F(cmark_node_set_syntax_extension) \
    F(cmark_node_set_type) F(cmark_parser_attach_syntax_extension) F(cmark_parser_feed) F(cmark_parser_finish) \
    F(cmark_parser_free) F(cmark_parser_new_with_mem) F(cmark_syntax_extension_add_node) \
    F(cmark_syntax_extension_new) F(cmark_syntax_extension_set_can_contain_func) \
    F(cmark_syntax_extension_set_emphasis) F(cmark_syntax_extension_set_get_type_string_func) \
    F(cmark_syntax_extension_set_inline_from_delim_func) F(cmark_syntax_extension_set_match_inline_func) \
    F(cmark_syntax_extension_set_special_inline_chars)
#define ZORV_RICHTEXT_CMARK_EXTENSION_FUNCTIONS(F) \
    F(cmark_gfm_core_extensions_ensure_registered) F(cmark_gfm_extensions_get_table_alignments) \
    F(cmark_gfm_extensions_get_table_columns) F(cmark_gfm_extensions_get_tasklist_item_checked)

namespace zorv::richtext::markdown_detail {

ZORV_LAZY_FUNCTIONS(CmarkFunctions, ZORV_RICHTEXT_CMARK_FUNCTIONS)
ZORV_LAZY_FUNCTIONS(CmarkExtensionFunctions, ZORV_RICHTEXT_CMARK_EXTENSION_FUNCTIONS)

// Each throws LazyLibraryError when its library or one of its names cannot be had, and tries
// again at the next call.
const CmarkFunctions &cmark();
const CmarkExtensionFunctions &cmarkExtensionFunctions();

} // namespace zorv::richtext::markdown_detail
