#pragma once

#include <QByteArray>

namespace zorv::html {

// Keeps pasted HTML from nesting deeper than a limit before the HTML parser sees it. The parser
// takes time quadratic in the nesting depth, so a page of a few megabytes of nested tags would
// stall the paste.
//
// One linear pass follows how the parser builds its stack of open elements: implied end tags,
// the wrappers it adds in tables, formatting elements it closes and reopens, foreign content,
// select boxes, templates, raw-text elements and the parser's own quirks. Where it cannot follow
// the parser exactly it counts deeper, never shallower. A start tag that would open an element
// past the limit is taken out of the text together with its end tag (and so is everything opened
// inside it), so its content joins the enclosing element: the text stays, the extra levels go,
// as browsers flatten very deep pages. Formatting elements left open, which the parser reopens
// in every new block, are bounded the same way.
class NestingScanner {
public:
    // The text with every start tag that would nest deeper than `maxDepth` below the body
    // removed, with the end tag that closes it; the text itself when none does. A fragment is
    // read as the content of a div, whose depth stands for the body's.
    static QByteArray bound(const QByteArray& html, int maxDepth, bool fragment = false);
};

}  // namespace zorv::html
