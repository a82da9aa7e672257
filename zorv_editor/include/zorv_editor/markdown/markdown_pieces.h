#pragma once
// A long Markdown text turned into block elements piece by piece, so that only one piece's
// parse is held at a time. The text is cut at blank lines where no block can go on, and the
// elements of the pieces, one after the other, are those markdownElements gives for the whole
// text. A text with link reference definitions (which reach every block) is one piece.
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/markdown/markdown.h"

#include <QByteArray>
#include <QString>

namespace zorv::editor {

class MarkdownPieces {
public:
    // Text of up to this many UTF-8 bytes is one piece; a longer one is cut after about as many.
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    explicit MarkdownPieces(const QString &text, MarkdownImageSources sources = MarkdownImageSources::webAndAssets,
                            qsizetype pieceBytes = kPieceBytes);

    bool atEnd() const { return _done; }
    // The elements of the next piece; none once at the end.
    ElementList next();
    // How far the pieces so far reached, in bytes of the UTF-8 text, and its whole length.
    qsizetype position() const { return _position; }
    qsizetype size() const { return _size; }

private:
    qsizetype cutAfter(qsizetype from) const;

    QString _text; // kept only while the text is one piece
    QByteArray _utf8;
    MarkdownImageSources _sources;
    qsizetype _pieceBytes;
    qsizetype _position = 0;
    qsizetype _size = 0;
    bool _done = false;
};

} // namespace zorv::editor
