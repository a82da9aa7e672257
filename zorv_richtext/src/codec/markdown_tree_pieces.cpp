#include "zorv_richtext/codec/markdown_tree_pieces.h"

#include <cstring>

namespace zorv::richtext {
namespace {

// Where the line from `at` ends: its "\n" or "\r", or the text's end.
qsizetype piecesLineEnd(const QByteArray &text, qsizetype at) {
    while (at < text.size() && text.at(at) != '\n' && text.at(at) != '\r')
        ++at;
    return at;
}

// The start of the line after the one that ends at `end` ("\r\n" is one line break).
qsizetype piecesNextLine(const QByteArray &text, qsizetype end) {
    if (end + 1 < text.size() && text.at(end) == '\r' && text.at(end + 1) == '\n')
        return end + 2;
    return end + 1;
}

bool piecesLineIsBlank(const QByteArray &text, qsizetype start, qsizetype end) {
    for (qsizetype i = start; i < end; ++i)
        if (text.at(i) != ' ' && text.at(i) != '\t')
            return false;
    return true;
}

// Whether a line after a blank line starts a block of its own whatever came before: at the
// line's first column, not a list item (which may belong to the list before), not a quote,
// and no byte-order mark (skipped at a text's start only). What else follows a blank line
// there ends every open block but a code or HTML block, which the parse of the piece tells.
bool piecesLineStartsFresh(const QByteArray &text, qsizetype at) {
    const auto c = static_cast<unsigned char>(text.at(at));
    if (c <= ' ' || c == '-' || c == '+' || c == '*' || c == '>' || (c >= '0' && c <= '9'))
        return false;
    return !QByteArrayView(text).sliced(at).startsWith("\xEF\xBB\xBF");
}

// Whether the text may hold a link reference definition ("[label]: address"), which serves
// links in every block. One starts a paragraph: a line that opens with "[" after blanks and
// the marks of quotes and list items, with "]:" before the next blank line.
bool piecesMayDefineReferences(const QByteArray &text) {
    const qsizetype n = text.size();
    qsizetype searched = 0; // no "]:" from the last "[" looked after up to here
    for (qsizetype at = 0; at < n;) {
        qsizetype i = at;
        while (i < n && std::strchr(" \t>-+*.)0123456789", text.at(i)) && text.at(i) != '\0')
            ++i;
        const qsizetype end = piecesLineEnd(text, i);
        if (i < end && text.at(i) == '[' && i >= searched) {
            // To the paragraph's end: the first blank line after this one.
            qsizetype stop = end;
            while (stop < n) {
                const qsizetype lineStart = piecesNextLine(text, stop);
                const qsizetype lineEnd = piecesLineEnd(text, lineStart);
                if (piecesLineIsBlank(text, lineStart, lineEnd))
                    break;
                stop = lineEnd;
            }
            if (QByteArrayView(text).sliced(i, stop - i).contains("]:"))
                return true;
            searched = stop;
        }
        at = piecesNextLine(text, end);
    }
    return false;
}

} // namespace

MarkdownTreePieces::MarkdownTreePieces(QByteArray utf8, qsizetype pieceBytes)
    : _utf8(std::move(utf8)), _pieceBytes(qMax<qsizetype>(1, pieceBytes)) {
    _size = _utf8.size();
    _whole = _size <= _pieceBytes || piecesMayDefineReferences(_utf8);
}

qsizetype MarkdownTreePieces::cutAfter(qsizetype from) const {
    const qsizetype n = _utf8.size();
    if (from >= n)
        return n;
    // The start of the line at or after `from`: after "\n", "\r\n" or a lone "\r".
    qsizetype at = from;
    while (at < n) {
        const char before = _utf8.at(at - 1);
        if (before == '\n' || (before == '\r' && _utf8.at(at) != '\n'))
            break;
        ++at;
    }
    bool afterBlank = false; // the line before `at` is not looked at: `at` itself is no cut
    while (at < n) {
        if (afterBlank && piecesLineStartsFresh(_utf8, at))
            return at;
        const qsizetype end = piecesLineEnd(_utf8, at);
        afterBlank = piecesLineIsBlank(_utf8, at, end);
        at = piecesNextLine(_utf8, end);
    }
    return n;
}

std::vector<MarkdownTreePieces::Span> MarkdownTreePieces::spansAhead(int count) const {
    std::vector<Span> out;
    if (_done || count <= 0)
        return out;
    if (_whole) {
        out.push_back({0, _size, true});
        return out;
    }
    for (qsizetype from = _position; int(out.size()) < count;) {
        const qsizetype cut = cutAfter(from + _pieceBytes);
        const bool last = cut >= _utf8.size();
        out.push_back({from, cut, last});
        if (last)
            break;
        from = cut;
    }
    return out;
}

MarkdownTreePieces::Span MarkdownTreePieces::spanAfter(const Span &previous) const {
    const qsizetype cut = cutAfter(previous.to + _pieceBytes);
    return {previous.to, cut, cut >= _utf8.size()};
}

QByteArray MarkdownTreePieces::textOf(const Span &span) const {
    return QByteArray(_utf8.constData() + span.from, span.to - span.from);
}

void MarkdownTreePieces::skip(const Span &span) {
    _position = span.to;
    if (span.last) {
        _done = true;
        _position = _size;
        _utf8 = QByteArray();
    }
}

MarkdownTree MarkdownTreePieces::next() {
    if (_done)
        return {};
    if (_whole) {
        _done = true;
        _position = _size;
        MarkdownTree tree = parseMarkdownTreeUtf8(_utf8);
        _utf8 = QByteArray();
        return tree;
    }
    qsizetype length = _pieceBytes;
    for (;;) {
        const qsizetype cut = cutAfter(_position + length);
        const bool last = cut >= _utf8.size();
        const QByteArray piece = QByteArray::fromRawData(_utf8.constData() + _position, cut - _position);
        bool open = false;
        MarkdownTree tree = parseMarkdownTreeUtf8(piece, last ? nullptr : &open);
        if (open) {
            // The code or HTML block at the cut may go on: a longer piece, cut further on.
            length = 2 * (cut - _position);
            continue;
        }
        _position = cut;
        if (last) {
            _done = true;
            _utf8 = QByteArray();
        }
        return tree;
    }
}

} // namespace zorv::richtext
