/*
 * Hands out a long text's elements one parsed piece at a time, pictures still unread; past the end
 * next() gives an empty list.
 */
#include "zorv_editor/markdown/markdown_pieces.h"

#include "zorv_editor/markdown/markdown_tree.h"

namespace zorv::editor {

MarkdownPieces::MarkdownPieces(const QString &text, MarkdownImageSources sources, qsizetype pieceBytes)
    : _pieces(text.toUtf8(), pieceBytes), _sources(sources) {}

ElementList MarkdownPieces::next() {
    if (_pieces.atEnd())
        return {};
    return getElements(_pieces.next(), _sources);
}

} // namespace zorv::editor
