#pragma once
// Markdown text into block elements: parsed, visited node by node, and the
// pictures it refers to stored as assets of the space.
#include "zorv_editor/entity/zov_element.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv::richtext {
class MarkdownTree;
}

namespace zorv::editor {

using richtext::MarkdownTree;
class ZorvAssetsFileManager;

// Where the pictures of a Markdown text may come from.
enum class MarkdownImageSources {
    // http(s) addresses and the space's own assets named by uuid ("assets/<uuid>"):
    // text from models, MCP clients, chats and the clipboard names no local file.
    webAndAssets,
    // Also local files: a Markdown file the user chose to import, its pictures
    // relative to its folder (the base path) or absolute.
    userFile,
    // Only the space's assets named by uuid, read and never stored again; any other
    // picture becomes a link with its alt text. Nothing is fetched or stored: for
    // text shown as it arrives (chat replies), where an address could carry data out.
    spaceAssetsOnly,
};

// The flat list of block elements of a Markdown text; pictures that cannot be
// stored are left out. Parsing runs on a worker, except for a text of at most
// `inlineLength` characters, parsed at once on the caller's thread (a worker's
// round trip costs more than a line or two takes to parse). Callers importing a
// file the user chose pass its folder and MarkdownImageSources::userFile.
QCoro::Task<ElementList> parseMarkdown(ZorvAssetsFileManager &fileManager, QString text, QString basePath = QString(),
                                       MarkdownImageSources sources = MarkdownImageSources::webAndAssets,
                                       qsizetype inlineLength = -1);

// The elements of a Markdown text as getElements gives them for its parsed tree; a line
// of plain text (most streamed pieces of a reply) is taken as it is, without a parse.
ElementList markdownElements(const QString &text, MarkdownImageSources sources = MarkdownImageSources::webAndAssets);

// The elements of the tree's top-level nodes, a fresh visitor for each.
ElementList getElements(const MarkdownTree &tree, MarkdownImageSources sources = MarkdownImageSources::webAndAssets);

// Stores the picture of each image element (and image cell of a table) as an
// asset and fills in its id, file and size; removes the images that fail.
QCoro::Task<> readImageFile(ZorvAssetsFileManager &fileManager, QString basePath, ElementList &elements,
                            MarkdownImageSources sources = MarkdownImageSources::webAndAssets);

// "/" first, or a letter and ":" ("C:").
bool isAbsolutePath(const QString &path);

// The uuid of a picture source that names an asset of the space: the uuid
// itself, or a path with an "assets" folder and then the uuid (and at most a
// file name after it); none otherwise.
std::optional<QString> markdownAssetId(const QString &source);

} // namespace zorv::editor
