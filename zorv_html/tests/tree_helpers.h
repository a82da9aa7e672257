/*
 * Gives tests a short way from HTML text to a styled tree and to elements in it. `lex` returns the
 * owning pointer, while `find` returns a plain pointer into that tree, so the tree must outlive
 * what was found.
 */
#pragma once

#include "zorv_html/html_parser.h"
#include "zorv_html/styled_element.h"

#include <memory>

namespace zorv::html::test {

inline std::unique_ptr<StyledElement> lex(const QString& html, const QStringList& customTags = {},
                                          const QStringList& allowedTags = HtmlParser::allTags(),
                                          const TextStyle& rootStyle = {})
{
    return HtmlParser::lexDomTree(HtmlDocument::parse(html), customTags, allowedTags, rootStyle);
}

// The first node with this name in a depth-first search.
inline const StyledElement* find(const StyledElement& root, const QString& name)
{
    if (root.name == name)
        return &root;
    // The root itself was checked first; children follow in document order, each with its whole
    // subtree.
    for (const auto& child : root.children) {
        if (const StyledElement* found = find(*child, name))
            return found;
    }
    return nullptr;
}

inline QStringList childNames(const StyledElement& element)
{
    QStringList names;
    for (const auto& child : element.children)
        names << child->name;
    return names;
}

}  // namespace zorv::html::test
