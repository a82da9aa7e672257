/*
 * Patches the text maps of a finished PDF directly in its bytes. It walks the bfrange sections,
 * reads the four-digit codes that glyphs map to, and overwrites each misread one with a
 * replacement found through the font's glyph table. That table is built once per family and weight
 * and shared by all threads. Only maps that stand as plain text in the bytes are reached, since
 * sections are found by searching for their keywords.
 */
#include "features/note/service/pdf_text_map_fix.h"

#include <QHash>
#include <QMutex>
#include <QRawFont>

#include <map>

namespace zorv {
namespace {

// Codes a glyph may be mapped back to in place of the character drawn: control
// characters (the space glyph is also the tab's) and CJK radicals.
bool isMisread(uint code) { return code < 0x20 || (code >= 0x2E80 && code <= 0x2FDF); }

// Each such code to the character drawn with the same glyph: the lowest printable
// one for a control character, the lowest ideograph for a radical; per font.
QHash<uint, uint> misreadCodesOf(const QFont &font) {
    // Held while the table is built too, so a second thread asking for the same font waits and
    // then finds it cached.
    static QMutex mutex;
    static std::map<QString, QHash<uint, uint>> cache;
    QMutexLocker lock(&mutex);
    // Size and slant are not part of the key, so fonts that differ only in these share one entry.
    const QString key = font.family() + QString::number(font.weight());
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    // Keyed by the misread code; holds control characters as well as radicals.
    QHash<uint, uint> radicals;
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) {
        // Gives one glyph per code, so index i in the answer stands for `first` + i. This relies
        // on all the ranges asked for being single UTF-16 units.
        auto glyphsOf = [&raw](uint first, uint last) {
            QString text;
            for (uint c = first; c <= last; ++c)
                text.append(QChar(char16_t(c)));
            return raw.glyphIndexesForString(text);
        };
        QHash<quint32, uint> ideographByGlyph;
        // The lower block comes first and a glyph already seen is not replaced, which makes the
        // lowest ideograph win. Glyph 0 means the font lacks the character; without skipping it,
        // all missing characters would seem to share a glyph.
        for (const auto &[first, last] : {std::pair<uint, uint>{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}}) {
            const QList<quint32> glyphs = glyphsOf(first, last);
            for (int i = 0; i < glyphs.size(); ++i)
                if (glyphs[i] != 0 && !ideographByGlyph.contains(glyphs[i]))
                    ideographByGlyph.insert(glyphs[i], first + uint(i));
        }
        const QList<quint32> glyphs = glyphsOf(0x2E80, 0x2FDF);
        for (int i = 0; i < glyphs.size(); ++i)
            if (const auto it = ideographByGlyph.constFind(glyphs[i]); glyphs[i] != 0 && it != ideographByGlyph.cend())
                radicals.insert(0x2E80 + uint(i), *it);
        const QList<quint32> controls = glyphsOf(0x01, 0x1F);
        const QList<quint32> printable = glyphsOf(0x20, 0x7E);
        for (int i = 0; i < controls.size(); ++i) {
            if (controls[i] == 0)
                continue;
            // The first match is the lowest printable character: index 0 is the space, 0x20.
            const int at = printable.indexOf(controls[i]);
            if (at >= 0)
                radicals.insert(0x01 + uint(i), 0x20 + uint(at));
        }
    }
    // Also reached when the raw font is invalid, so a tab is mapped for every font, while a match
    // found above is kept.
    if (!radicals.contains(0x09))
        radicals.insert(0x09, 0x20); // the writer draws a tab with the space glyph
    cache.emplace(key, radicals);
    return radicals;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The four-digit code at `at` ("<XXXX>"), or -1.
int fourDigitCode(const QByteArray &pdf, qsizetype at) {
    // Checks the length before reading. A longer code such as "<D840DC00>" has no ">" five places
    // on, so it gives -1 and stays untouched.
    if (at + 5 >= pdf.size() || pdf[at] != '<' || pdf[at + 5] != '>')
        return -1;
    int value = 0;
    for (int i = 1; i <= 4; ++i) {
        const int d = hexValue(pdf[at + i]);
        if (d < 0)
            return -1;
        // "<4E00>" runs through 4, 78 and 1248 to 19968, which is 0x4E00.
        value = value * 16 + d;
    }
    return value;
}

// Fills the digits from the last to the first and leaves the brackets alone. `at` must be a place
// fourDigitCode accepted, and the code must fit in 16 bits.
void writeCode(QByteArray &pdf, qsizetype at, uint code) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 4; i >= 1; --i) {
        pdf[at + i] = digits[code & 0xf];
        code >>= 4;
    }
}

} // namespace

void PdfTextMapFix::apply(QByteArray &pdf, const QFont &font) {
    QHash<uint, uint> radicals; // looked up only when a map holds a radical
    bool loaded = false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype begin = pdf.indexOf("beginbfrange", from);
        if (begin < 0)
            return;
        const qsizetype end = pdf.indexOf("endbfrange", begin);
        if (end < 0)
            return;
        // Each line: <first> <last> then [<code> ...] or one <code> when first == last.
        qsizetype line = begin + qsizetype(sizeof("beginbfrange") - 1);
        while (line < end) {
            qsizetype lineEnd = pdf.indexOf('\n', line);
            if (lineEnd < 0 || lineEnd > end)
                lineEnd = end;
            const qsizetype firstAt = pdf.indexOf('<', line);
            if (firstAt >= 0 && firstAt < lineEnd) {
                const qsizetype lastAt = pdf.indexOf('<', firstAt + 1);
                const int first = fourDigitCode(pdf, firstAt);
                const int last = lastAt >= 0 && lastAt < lineEnd ? fourDigitCode(pdf, lastAt) : -1;
                const bool array = pdf.indexOf('[', firstAt) >= 0 && pdf.indexOf('[', firstAt) < lineEnd;
                // A range with a single code for several glyphs is left alone: that code is the
                // start of a run, and changing it would shift every glyph after the first.
                if (first >= 0 && last >= 0 && (array || first == last)) {
                    // Starts after the second bracket so the glyph numbers are never rewritten.
                    // Where the font shares the glyphs, "<0003> <0004> [<0009> <2F00>]" becomes
                    // "<0003> <0004> [<0020> <4E00>]".
                    for (qsizetype at = pdf.indexOf('<', lastAt + 1); at >= 0 && at < lineEnd;
                         at = pdf.indexOf('<', at + 1)) {
                        const int code = fourDigitCode(pdf, at);
                        if (code < 0 || !isMisread(uint(code)))
                            continue;
                        if (!loaded) {
                            radicals = misreadCodesOf(font);
                            loaded = true;
                        }
                        // A code with no known partner in this font keeps its value.
                        if (const auto it = radicals.constFind(uint(code)); it != radicals.cend())
                            writeCode(pdf, at, *it);
                    }
                }
            }
            line = lineEnd + 1;
        }
        from = end;
    }
}

} // namespace zorv
