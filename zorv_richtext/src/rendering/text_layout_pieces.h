#pragma once
// The pieces a laid-out text is made of. A short text is one piece: one Qt layout of the
// whole text. A long text wrapped at a bounded width is cut into pieces of whole lines; a
// piece starts where the lines from there on depend only on the text from there on (a
// letter of the paragraph's own direction after a space, or between two CJK letters, with
// no tab or explicit direction mark before it), or a line starts after a line break (with no
// explicit direction mark before it), so each piece can be laid out alone, and an edit lays
// out again only the pieces whose lines it can move.
#include "zorv_richtext/rendering/text_layout_service.h"

#include <QTextCharFormat>

#include <climits>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;
class QTextLayout;

namespace zorv::richtext::detail {

// One run of the flattened styled text: a stretch of one style, or one placeholder.
struct StyledRun {
    int start = 0;
    int length = 0;
    int style = 0;        // in the text's style table, with what it inherits
    int placeholder = -1; // in the text's placeholders; -1 for text
};

// The styled text as laid out: line breaks turned into line separators, one U+FFFC per
// placeholder, and the characters Qt would take as frame marks into U+FFFD.
struct FlatText {
    QString plain;
    std::vector<StyledRun> runs;
    // Every style once. A table grown from another keeps its entries and its lineage, so
    // runs of the two texts with the same index have the same style.
    std::shared_ptr<const std::vector<TextStyleSpec>> styles;
    int styleLineage = 0;
    std::vector<PlaceholderDimensions> placeholders;
    int firstUncuttable = INT_MAX;   // no piece starts after a tab or an explicit direction mark
    // ... but a line may start after a tab: a line break starts its tab stops again.
    int firstDirectionMark = INT_MAX;
    int firstRightToLeft = INT_MAX;  // the first right-to-left letter or Arabic digit (or one likely)
    int firstBracket = INT_MAX;      // the first opening or closing punctuation
    // What it was flattened from, and where the runs of each of the span's children start,
    // so that the next text of the surface flattens only the children that changed.
    InlineSpan source;
    std::vector<int> childRuns;
    // Between an opening bracket (excluded) and its closing one (included), merged; made when
    // first asked for.
    mutable std::optional<std::vector<std::pair<int, int>>> bracketSpans;

    const TextStyleSpec &styleOf(const StyledRun &run) const { return (*styles)[size_t(run.style)]; }
    // Whether a cut at the offset would part a pair of brackets whose direction matters:
    // with right-to-left text the bidirectional algorithm gives a pair the direction of what
    // lies between its brackets and before it, across lines.
    bool partsBrackets(int offset, Qt::LayoutDirection direction) const;
    // Whether a run of this text and one of the other are the same but for where they start.
    bool sameRun(const StyledRun &run, const FlatText &other, const StyledRun &otherRun) const;
};
// With the previous text of the same surface, only the root's children that are not copies
// of the previous ones are flattened again.
FlatText flattenStyledText(const InlineSpan &text, const FlatText *previous = nullptr);

// How many units two texts share at their start and at their end (never overlapping).
struct FlatTextChange {
    int prefix = 0;
    int suffix = 0;
};
FlatTextChange compareFlatTexts(const FlatText &before, const FlatText &after);

struct PieceParams {
    Qt::Alignment alignment;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    double lineWidth = 0;
    std::optional<double> lineBox;
    friend bool operator==(const PieceParams &, const PieceParams &) = default;
};

// One Qt layout of a stretch of the text; its lines sit at the y where they were laid out.
struct PieceLayout {
    ~PieceLayout();
    std::unique_ptr<QTextDocument> document; // owns the layout
    QTextLayout *layout = nullptr;
    int length = 0;                       // the units laid out
    std::vector<double> tops;             // each line's box top, and the bottom of the last
    std::vector<TextLineMetrics> metrics; // in the layout's own offsets and y
};

struct LayoutPiece {
    std::shared_ptr<const PieceLayout> layout;
    int firstLine = 0; // the layout's lines this piece shows
    int endLine = 0;
    int shift = 0;   // text offset = the layout's offset + shift
    double dy = 0;   // y = the layout's y + dy
    int dependsUntil = INT_MAX; // the lines shown depend on the text before this offset only
    bool last = false;          // ends with the text
    // Laid out only to join the pieces after it, whose lines are shown as they were before
    // an edit until more is laid out: its last line ends early.
    bool bridge = false;
};

// Whether a text of this length at these parameters is laid out in pieces.
bool layOutInPieces(int textLength, const PieceParams &params, int pieceLength);

// One Qt layout of the text from start to end, its first line at y top.
std::shared_ptr<PieceLayout> buildPieceLayout(const FlatText &text, int start, int end, const PieceParams &params,
                                              double top);
// Lays the lines of the layout out again (at other parameters).
void layOutPieceLines(PieceLayout &piece, const PieceParams &params, double top);
// A piece showing every line of the layout, which ends with the text.
LayoutPiece pieceShowingAll(std::shared_ptr<const PieceLayout> layout);

// The text in pieces, keeping those of the previous layout (made at the same parameters)
// that the change leaves as they were.
struct PreviousPieces {
    const FlatText *text = nullptr;
    const std::vector<LayoutPiece> *pieces = nullptr;
    FlatTextChange change;
};
// With a budget (0: none), once that many units are laid out after the change the rest may be
// bridged to the previous pieces' lines, for layOutMorePieces to finish.
std::vector<LayoutPiece> layOutPieces(const FlatText &text, const PieceParams &params, int pieceLength,
                                      const std::optional<PreviousPieces> &previous, int budget = 0);
// The pieces with the lines from the first bridge on laid out further (as far as the budget goes).
std::vector<LayoutPiece> layOutMorePieces(const FlatText &text, const PieceParams &params, int pieceLength,
                                          const std::vector<LayoutPiece> &pieces, int budget);

// Whether lines from the offset on are laid out the same whatever comes before it.
bool isPieceStart(const QString &text, int offset, Qt::LayoutDirection direction);
// Whether the line after a line break at offset - 1 and those after it are laid out the same
// whatever comes before (the directions and scripts Qt finds for them do not look back), in a
// left-to-right paragraph without right-to-left letters.
bool isLineStartCut(const FlatText &text, int offset, Qt::LayoutDirection direction);

} // namespace zorv::richtext::detail

namespace zorv::richtext {

struct LaidOutText::Parts {
    detail::FlatText text;
    detail::PieceParams params;
    std::vector<detail::LayoutPiece> pieces;
    std::vector<int> pieceFirstLine; // the index in lines() of each piece's first line
    int freshPieces = 0;
    int freshLines = 0;
};

} // namespace zorv::richtext
