#pragma once

#include <QString>

#include <gumbo.h>

namespace zorv::html {

// The lower-case tag name of an element or template node; shared, allocation-free
// strings for the tags the parser knows.
QString gumboTagName(const GumboNode* node);

// The attribute value as UTF-8 bytes turned into text, or a null QString.
QString gumboAttribute(const GumboNode* node, const char* name);

inline const GumboVector* gumboChildren(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

inline bool gumboIsElement(const GumboNode* node)
{
    return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

}  // namespace zorv::html
