#pragma once
// A long Markdown text turned into block elements piece by piece, so that only one piece's
// parse is held at a time: the pieces of the shared Markdown reading (see
// zorv_richtext/codec/markdown_tree_pieces.h), each piece's elements those markdownElements
// gives for it, so that the elements of the pieces, one after the other, are those of the
// whole text.
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_richtext/codec/markdown_tree_pieces.h"

#include <QString>

namespace zorv::editor {

class MarkdownPieces {
public:
    // Text of up to this many UTF-8 bytes is one piece; a longer one is cut after about as many.
    static constexpr qsizetype kPieceBytes = richtext::MarkdownTreePieces::kPieceBytes;

    explicit MarkdownPieces(const QString &text, MarkdownImageSources sources = MarkdownImageSources::webAndAssets,
                            qsizetype pieceBytes = kPieceBytes);

    bool atEnd() const { return _pieces.atEnd(); }
    // The elements of the next piece; none once at the end.
    ElementList next();
    // How far the pieces so far reached, in bytes of the UTF-8 text, and its whole length.
    qsizetype position() const { return _pieces.position(); }
    qsizetype size() const { return _pieces.size(); }

private:
    richtext::MarkdownTreePieces _pieces;
    MarkdownImageSources _sources;
};

} // namespace zorv::editor
