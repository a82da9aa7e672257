#pragma once

#include "zorv_html/html_document.h"
#include "zorv_html/style.h"
#include "zorv_html/styled_element.h"

#include <QStringList>

#include <memory>

namespace zorv::html {

// Lexes a DOM document into the styled tree: one node per DOM node, each with its tag's
// default style. Synchronous, keeps no state between calls.
class HtmlParser {
public:
    // The root ("[Tree Root]") has the style of `rootTextStyle` (the UI theme's medium body text)
    // and the document's html element as node; its children are made from the document's own
    // child nodes. Elements whose tag `allowedTags` lacks become "empty" placeholders without
    // children; a tag in none of the tag lists becomes a styled element only when both
    // `customTags` and `allowedTags` hold it.
    static std::unique_ptr<StyledElement> lexDomTree(const std::shared_ptr<const HtmlDocument>& document,
                                                     const QStringList& customTags, const QStringList& allowedTags,
                                                     const TextStyle& rootTextStyle);

    static const QStringList& styledElementTags();
    static const QStringList& interactableElementTags();
    static const QStringList& replacedElementTags();
    static const QStringList& layoutElementTags();
    static const QStringList& tableCellTags();
    static const QStringList& tableDefinitionTags();
    // The six lists joined in the order above: what callers pass as the allowed tags.
    static const QStringList& allTags();
};

}  // namespace zorv::html
