#pragma once
// Rules of the Markdown writer that the reader relies on: what a backslash escapes, and
// how list items nest by column (as CommonMark readers nest them).
#include <QChar>

#include <vector>

namespace zorv::richtext::codec {

// The characters a backslash escapes: a backslash before any other character is a
// backslash of the text.
constexpr bool isAsciiPunctuation(char16_t c) {
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') ||
           (c >= u'{' && c <= u'~');
}
inline bool isAsciiPunctuation(QChar c) { return isAsciiPunctuation(c.unicode()); }

// Nesting of list items by column. The writer places each marker at the text column of
// the nearest open item, where CommonMark readers see it nested one level deeper (three
// columns under "1. ", two under "- ").
class ListColumns {
public:
    // The column of the marker of an item at depth whose marker is markerWidth wide
    // (blank included); remembers the item as open. Markdown holds an item at most one
    // level below the nearest open item above it (a marker further in starts code), and
    // at the outer level when none is open: a deeper item is written at that level.
    int write(int depth, int markerWidth) {
        while (!_open.empty() && _open.back().depth >= depth)
            _open.pop_back();
        const int column = _open.empty() ? 0 : _open.back().textColumn;
        push(depth, column + markerWidth);
        return column;
    }

    // The column of a block that is no item, inside the open item at depth - 1 (or the
    // nearest shallower one); the items at depth and deeper end. -1 when no item is
    // open above it.
    int continuation(int depth) {
        while (!_open.empty() && _open.back().depth >= depth)
            _open.pop_back();
        return _open.empty() ? -1 : _open.back().textColumn;
    }

    bool empty() const { return _open.empty(); }

    // A block other than a list item ends every open item.
    void clear() { _open.clear(); }

private:
    struct Open {
        int depth;
        int textColumn;
    };
    std::vector<Open> _open;

    void push(int depth, int textColumn) {
        while (!_open.empty() && _open.back().depth >= depth)
            _open.pop_back();
        _open.push_back({depth, textColumn});
    }
};

} // namespace zorv::richtext::codec
