/*
 * Teaches cmark-gfm to read dollar signs as formula delimiters. During inline parsing matchDollar
 * turns a run of "$" into a text node and may push it as a delimiter; when cmark pairs two runs,
 * insertDollarFormula turns the opening text node into the formula and moves what lies between
 * under it. The extension and its two node types are globals filled once per process, so the
 * public getters pass through dollarFormulaExtension() before they read them.
 */
#include "codec/markdown_dollar_syntax.h"

#include "codec/cmark_functions.h"

#include <cmark-gfm.h>

#include <mutex>
#include <string>

namespace zorv::richtext::markdown_detail {
namespace {

cmark_syntax_extension *g_dollar = nullptr;
cmark_node_type g_inlineType = CMARK_NODE_NONE;
cmark_node_type g_blockType = CMARK_NODE_NONE;

bool isInlineType(cmark_node_type type) { return (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE; }

cmark_node *matchDollar(cmark_syntax_extension *, cmark_parser *, cmark_node *, unsigned char character,
                        cmark_inline_parser *inlineParser) {
    if (character != '$')
        return nullptr;
    int leftFlanking = 0;
    int rightFlanking = 0;
    int punctuationBefore = 0;
    int punctuationAfter = 0;
    const int delims = cmark().cmark_inline_parser_scan_delimiters(inlineParser, 100, '$', &leftFlanking, &rightFlanking,
                                                           &punctuationBefore, &punctuationAfter);
    const std::string literal(std::size_t(delims), '$');
    cmark_node *text = cmark().cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark().cmark_get_default_mem_allocator());
    cmark().cmark_node_set_literal(text, literal.c_str());
    // Only a run of one or two that can open or close is pushed; "$$$", or a "$" with blanks on
    // both sides, stays the plain text node returned below.
    if ((leftFlanking || rightFlanking) && (delims == 1 || delims == 2))
        cmark().cmark_inline_parser_push_delimiter(inlineParser, '$', leftFlanking, rightFlanking, text);
    return text;
}

delimiter *insertDollarFormula(cmark_syntax_extension *self, cmark_parser *, cmark_inline_parser *inlineParser,
                         delimiter *opener, delimiter *closer) {
    // Read before the removals below, which free the closer.
    delimiter *next = closer->next;
    // Runs pair by equal length: "$x$" is inline and "$$x$$" is block, while "$x$$" (1 against 2)
    // stays text, though its delimiters are removed all the same.
    if (opener->length == closer->length) {
        cmark_node *formula = opener->inl_text;
        const cmark_node_type type = opener->length == 1 ? g_inlineType : g_blockType;
        if (cmark().cmark_node_set_type(formula, type)) {
            cmark().cmark_node_set_syntax_extension(formula, self);
            cmark_node *node = cmark().cmark_node_next(formula);
            while (node && node != closer->inl_text) {
                // Fetched first, because appending moves the node under the formula and changes
                // its next sibling.
                cmark_node *following = cmark().cmark_node_next(node);
                cmark().cmark_node_append_child(formula, node);
                node = following;
            }
            cmark().cmark_node_free(closer->inl_text);
        } else {
            // A container that takes no formula node (a table cell): the text
            // stays where it is, without its dollar signs.
            cmark().cmark_node_set_literal(opener->inl_text, "");
            cmark().cmark_node_set_literal(closer->inl_text, "");
        }
    }
    // Delimiters between the two go as well: their text now lies inside the formula and must not
    // pair with a run outside it.
    delimiter *d = closer;
    while (d && d != opener) {
        delimiter *previous = d->previous;
        cmark().cmark_inline_parser_remove_delimiter(inlineParser, d);
        d = previous;
    }
    cmark().cmark_inline_parser_remove_delimiter(inlineParser, opener);
    return next;
}

const char *formulaTypeString(cmark_syntax_extension *, cmark_node *node) {
    const cmark_node_type type = cmark().cmark_node_get_type(node);
    if (type == g_inlineType)
        return "formula-inline";
    if (type == g_blockType)
        return "formula-block";
    return "<unknown>";
}

int formulaCanContain(cmark_syntax_extension *, cmark_node *node, cmark_node_type child) {
    const cmark_node_type type = cmark().cmark_node_get_type(node);
    // Both types are inline nodes for cmark, "formula-block" too, so a formula of either type
    // takes inline children only.
    return (type == g_inlineType || type == g_blockType) && isInlineType(child);
}

void makeExtension() {
    // The argument 1 registers an inline type; the callbacks set below compare nodes with these
    // two values.
    g_inlineType = cmark().cmark_syntax_extension_add_node(1);
    g_blockType = cmark().cmark_syntax_extension_add_node(1);
    cmark_syntax_extension *ext = cmark().cmark_syntax_extension_new("zorv-formula");
    cmark().cmark_syntax_extension_set_match_inline_func(ext, matchDollar);
    cmark().cmark_syntax_extension_set_inline_from_delim_func(ext, insertDollarFormula);
    cmark().cmark_syntax_extension_set_get_type_string_func(ext, formulaTypeString);
    cmark().cmark_syntax_extension_set_can_contain_func(ext, formulaCanContain);
    cmark().cmark_syntax_extension_set_emphasis(ext, 1);
    cmark_mem *mem = cmark().cmark_get_default_mem_allocator();
    cmark_llist *special = cmark().cmark_llist_append(mem, nullptr, reinterpret_cast<void *>(static_cast<uintptr_t>('$')));
    cmark().cmark_syntax_extension_set_special_inline_chars(ext, special);
    g_dollar = ext;
}

std::once_flag g_once;

} // namespace

cmark_syntax_extension *dollarFormulaExtension() {
    std::call_once(g_once, makeExtension);
    return g_dollar;
}

cmark_node_type formulaInlineNodeType() {
    // Called for its effect: before the first call the type is still CMARK_NODE_NONE.
    dollarFormulaExtension();
    return g_inlineType;
}

cmark_node_type formulaBlockNodeType() {
    dollarFormulaExtension();
    return g_blockType;
}

} // namespace zorv::richtext::markdown_detail
