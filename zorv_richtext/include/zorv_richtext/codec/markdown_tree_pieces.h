#pragma once
// A long Markdown text parsed piece by piece, so that only one piece's parse is held at a
// time. The text is cut at blank lines where no block can go on, and the top-level nodes of
// the pieces' trees, one after the other, are those of the whole text's tree. A text with
// link reference definitions (which reach every block) is one piece.
#include "zorv_richtext/codec/markdown_tree.h"

#include <QByteArray>

#include <vector>

namespace zorv::richtext {

class MarkdownTreePieces {
public:
    // Text of up to this many UTF-8 bytes is one piece; a longer one is cut after about as many.
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    explicit MarkdownTreePieces(QByteArray utf8, qsizetype pieceBytes = kPieceBytes);

    // The text is read as one piece (short, or holding link reference definitions).
    bool whole() const { return _whole; }
    bool atEnd() const { return _done; }
    // The tree of the next piece; an empty tree once at the end.
    MarkdownTree next();
    // How far the pieces so far reached, in bytes of the UTF-8 text, and its whole length.
    qsizetype position() const { return _position; }
    qsizetype size() const { return _size; }

    // For a reader that parses several pieces at once: the next pieces, up to `count`, that
    // next() would read if no code or HTML block is open at their cuts. Each is parsed with
    // parseMarkdownTreeUtf8(text, last ? nullptr : &open); the pieces read so are taken with
    // skip(), in order, until one is found open: that one is read with next() instead.
    struct Span {
        qsizetype from = 0;
        qsizetype to = 0;
        bool last = false;
    };
    std::vector<Span> spansAhead(int count) const;
    // The span that starts where `previous` ends, as spansAhead() would give it after it
    // (`previous` is not the last).
    Span spanAfter(const Span &previous) const;
    // A span's bytes (a copy of its own).
    QByteArray textOf(const Span &span) const;
    // Takes the next span, parsed elsewhere, as read.
    void skip(const Span &span);

private:
    qsizetype cutAfter(qsizetype from) const;

    QByteArray _utf8;
    qsizetype _pieceBytes;
    qsizetype _position = 0;
    qsizetype _size = 0;
    bool _whole = false;
    bool _done = false;
};

} // namespace zorv::richtext
