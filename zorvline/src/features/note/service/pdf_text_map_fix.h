#pragma once
// Qt's PDF writer maps each embedded glyph back to the first code point the font
// gives it. CJK fonts share glyphs between ideographs and the earlier radical
// blocks, so "一", "人", "页" and many more would copy and search as radicals
// ("⼀", "⼈", "⻚"), and spaces as tabs (which text tools drop). This repairs the text
// maps of a finished document in place.
#include <QByteArray>
#include <QFont>

namespace zorv {

struct PdfTextMapFix {
    // Rewrites radicals and control characters in the document's ToUnicode maps as the
    // ideographs and printable characters that share their glyph in `font`. Entries keep
    // their byte length, so offsets stay valid.
    static void apply(QByteArray &pdf, const QFont &font);
};

} // namespace zorv
