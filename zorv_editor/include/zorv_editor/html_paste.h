#pragma once
// Pasted HTML into block elements. The editor's own clipboard HTML carries the
// copy id of the copy cache on its body and gives exact copies of the cached
// elements; other HTML is parsed (gumbo), lexed into the styled tree and walked
// with an inherited style: headings become titles, "pre" code, "img" pictures
// stored as assets, and text styled runs.
#include "zorv_editor/entity/zov_element.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::html {
class HtmlDocument;
class StyledElement;
} // namespace zorv::html

namespace zorv::editor {

class CopyService;
class ZorvAssetsFileManager;
class ZovImageElement;

// The style handed down the styled tree; every child gets its own copy.
struct ZovElementStyle {
    std::optional<QString> type; // "text" or "title"
    std::optional<int> level;
    std::optional<qint64> color;
    std::optional<qint64> background;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> lineThrough;
    std::optional<bool> underline;
    std::optional<QString> href;
    std::optional<int> indent;
    std::optional<QString> itemType;
};

// Fresh copies of the cached elements when the HTML's body carries the cache's
// copy id (the cache file is read again once when it differs); else none.
QCoro::Task<std::optional<ElementList>> parseCopyIdElement(CopyService &copyService, QString html);

// The elements read from the HTML, in document order. Pictures come from the
// space's assets by "id" or are fetched from an http(s) "src"; a local "src" is
// not read, and a picture whose fetch fails is left out. Without an assets
// manager pictures are left out.
QCoro::Task<ElementList> parseHtmlToBlockElement(QString html, ZorvAssetsFileManager *assetsManager);

// The blocks of a paste, one element each, for the block views: the cached
// copies, else the read elements with consecutive text runs gathered into one
// text element until one ends a line; titles, pictures and code stand alone.
QCoro::Task<ElementList> parseHtmlBlock(CopyService &copyService, ZorvAssetsFileManager *assetsManager, QString html);

// The pieces, synchronous and without recursion (deep pages stay off the call stack).
struct HtmlPasteTree {
    std::shared_ptr<const html::HtmlDocument> document;
    std::unique_ptr<html::StyledElement> root;
    const html::StyledElement *body = nullptr;
    HtmlPasteTree();
    HtmlPasteTree(HtmlPasteTree &&) noexcept;
    HtmlPasteTree &operator=(HtmlPasteTree &&) noexcept;
    ~HtmlPasteTree();
};
// Parses, lexes with the paste's tag list, applies inline CSS and finds the body.
// Throws html::HtmlParseError.
HtmlPasteTree buildHtmlPasteTree(const QString &html);
// The tag list handed to the styled-tree builder (86 entries).
const QStringList &htmlPasteTags();
// The texts of the node's text leaves, in order.
QString htmlElementText(const html::StyledElement &node);
// The first node named "body", depth first from the node itself.
const html::StyledElement *htmlBodyElement(const html::StyledElement &node);
// Merges each node's inline "style" (a text leaf takes its parent element's).
void applyInlineStyles(html::StyledElement &node);
// The "img" nodes the walk reaches, in order (not those inside headings, whose
// pictures the walk drops).
std::vector<const html::StyledElement *> pastedImageNodes(const html::StyledElement &body);
// The walk from the body; each "img" node gives the image found for it, if any.
using PastedImages = std::map<const html::StyledElement *, std::unique_ptr<ZovImageElement>>;
ElementList htmlTreeToElements(const html::StyledElement &body, const PastedImages &images);
// Groups read elements into blocks (see parseHtmlBlock).
ElementList groupPastedElements(ElementList elements);

} // namespace zorv::editor
