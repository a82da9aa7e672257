#pragma once
// Lays out the inline content of one text surface (a text block or a table cell's text)
// with Qt's text layout, keeps the last layout, and answers the geometric questions of
// caret drawing, selection painting, hit testing, vertical caret moves and word
// selection. Offsets count UTF-16 units of the laid-out text, each placeholder one.
// A long text is laid out in pieces of whole lines, each cut where the lines after it do
// not depend on the text before it, so that an edit lays out again only the piece it falls
// in (and the next ones while their line breaks move).
#include "zorv_richtext/rendering/styled_text.h"

#include <QPointF>
#include <QRectF>
#include <Qt>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace zorv::richtext {

struct PlaceholderDimensions {
    PlaceholderSize size;
    PlaceholderAlignment alignment = PlaceholderAlignment::middle;
    friend bool operator==(const PlaceholderDimensions &, const PlaceholderDimensions &) = default;
};

struct TextLineMetrics {
    double baseline = 0; // from the top of the text
    double ascent = 0;
    double descent = 0;
    double height = 0;
    double left = 0;
    double width = 0;
    int start = 0;  // first offset of the line
    int length = 0; // offsets in the line, a trailing line break included
};

struct TextOffsetRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextOffsetRange &, const TextOffsetRange &) = default;
};

// One laid-out styled text. Immutable once made.
class LaidOutText {
public:
    struct Parts; // the laid-out pieces and the styled runs they were made from
    ~LaidOutText();
    double width() const { return _width; }
    double height() const { return _height; }
    // The plain text's length, placeholders counting one.
    int textLength() const;
    const QString &plainText() const { return _plainText; }
    // Every line, made on first use (a long text's layout answers without it).
    const std::vector<TextLineMetrics> &lines() const;
    int lineCount() const { return _lineCount; }
    // The placeholder sizes set on the layout, in reading order; nothing without placeholders.
    const std::optional<std::vector<PlaceholderDimensions>> &placeholderDimensions() const {
        return _placeholderDimensions;
    }
    // Text and decorations; placeholders are left to the caller's inline views. With a
    // valid clip (in the painter's coordinates) only the lines near it are drawn.
    void draw(QPainter *painter, const QPointF &origin, const QRectF &clip = QRectF()) const;
    // How many separately laid-out pieces the text is made of (1 for a short text), and
    // how many of them were laid out for this layout (the others were kept from an earlier one).
    int pieceCount() const;
    int freshPieceCount() const;
    // The lines of the layouts made for this layout (pieces may show some of them only).
    int freshLineCount() const;
    // False while lines far below an edit are still shown as they were before it (see
    // TextLayoutService::setLayOutLater); hit tests and carets follow what is shown.
    bool isComplete() const;

private:
    friend class TextLayoutService;
    LaidOutText();
    std::unique_ptr<Parts> _parts;
    QString _plainText;
    double _width = 0;
    double _height = 0;
    int _lineCount = 0;
    mutable std::optional<std::vector<TextLineMetrics>> _lines;
    std::optional<std::vector<PlaceholderDimensions>> _placeholderDimensions;
};
using LaidOutTextPtr = std::shared_ptr<const LaidOutText>;

class TextLayoutService {
public:
    static constexpr int defaultPieceLength = 4096;

    // The cached layout when the styled text (deeply), alignment, direction and both
    // widths are the same as last time; else a new layout, which replaces the cache and
    // keeps the pieces of the last one (or, without a last one at these widths, of
    // `previous`, an earlier layout of the same surface) that the change leaves as they were.
    LaidOutTextPtr layout(const InlineSpan &text, Qt::Alignment alignment, Qt::LayoutDirection direction,
                          double maxWidth, double minWidth = 0, const LaidOutText *previous = nullptr);
    void forget();
    // The layout now cached (the last one made or laid out further); null when there is none.
    LaidOutTextPtr lastLayout() const { return _cache ? _cache->laidOut : nullptr; }
    // Texts of more than three pieces' length wrapped at a bounded width are laid out in
    // pieces of about this many units; 0 lays every text out whole.
    void setPieceLength(int units);
    int pieceLength() const { return _pieceLength; }
    // Off by default. On, an edit in a long text lays out a few pieces' worth after it; lines
    // further on whose breaks move keep showing as they were until layOutMore gets to them.
    void setLayOutLater(bool on) { _layOutLater = on; }
    // Lays out a few more pieces of the last layout's pending lines and returns the layout
    // now cached (the last one when nothing is pending; null when there is none).
    LaidOutTextPtr layOutMore();

    // The caret's top-left at the offset (not clamped).
    QPointF caretOffset(const LaidOutText &text, int offset) const;
    double caretHeight(const LaidOutText &text, int offset) const;
    // The caret's x with the offset clamped to the text.
    double caretLocalX(const LaidOutText &text, int offset) const;
    // Boxes covering the range between a and b, in either order.
    std::vector<QRectF> selectionBoxes(const LaidOutText &text, int a, int b) const;
    // The offsets of the lines that reach into the band from top to bottom; {0, 0} when none.
    TextOffsetRange offsetsOfLinesBetween(const LaidOutText &text, double top, double bottom) const;
    // The offset under a point: the nearest line, then the position at the point's x,
    // kept inside that line.
    int offsetAt(const LaidOutText &text, const QPointF &point, int textLength) const;
    // One line up or down at the preferred x (the caret's own x when none); nothing when
    // there is no line that way or the offset would not change.
    std::optional<int> verticalMoveOffset(const LaidOutText &text, int offset, bool downward,
                                          std::optional<double> preferredX) const;
    // The word around the offset clamped to the text (the last word at its end).
    TextOffsetRange wordRangeAt(const LaidOutText &text, int offset) const;

    // The box of a line of a style with a line height: the font size times the factor, in
    // the 64ths of a pixel Qt places lines in, so that lines moved by whole boxes land where
    // a layout of the whole text puts them.
    static double lineBoxHeight(double fontSize, double heightFactor);
    // A placeholder's size: the measured one, else the style's font size (14 without
    // one) wide and 1.2 times that high.
    static PlaceholderSize estimatedPlaceholderSize(const InlineSpan &placeholder);

private:
    struct Cache {
        InlineSpan text;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction;
        double maxWidth;
        double minWidth;
        LaidOutTextPtr laidOut;
    };
    void assembleLaidOutText(LaidOutText &laidOut, bool leading, bool boundedWidth, double maxWidth, double minWidth);
    std::optional<Cache> _cache;
    int _pieceLength = defaultPieceLength;
    bool _layOutLater = false;
};

} // namespace zorv::richtext
