#pragma once
// The displayed spans of one block path with the mapper between document ("logical")
// offsets and laid-out ("render") offsets: an embed counts one logical offset but may draw
// as several characters. Also the pieces of the selection, composing range and find matches
// that fall on one path, and the text-only helpers the renderers share.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/composition_state.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/rendering/styled_text.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

class InlineEmbedRendererRegistry;
class LaidOutText;
class TextLayoutService;

struct InlineOffsetSegment {
    int logicalStart = 0;
    int logicalEnd = 0;
    int renderStart = 0;
    int renderEnd = 0;
    bool atomic = false; // an embed: the caret cannot enter it
    friend bool operator==(const InlineOffsetSegment &, const InlineOffsetSegment &) = default;
};

class InlineOffsetMapper {
public:
    InlineOffsetMapper() = default;
    InlineOffsetMapper(std::vector<InlineOffsetSegment> segments, int logicalLength, int renderLength)
        : _segments(std::move(segments)), _logicalLength(logicalLength), _renderLength(renderLength) {}
    // One plain segment of the length on both sides (none for 0; a negative length counts 0).
    static InlineOffsetMapper identity(int length);

    const std::vector<InlineOffsetSegment> &segments() const { return _segments; }
    int logicalLength() const { return _logicalLength; }
    int renderLength() const { return _renderLength; }

    int renderOffsetForLogicalOffset(int offset) const;
    int logicalOffsetForRenderOffset(int offset) const;
    // A hit on an embed's box gives its near side; elsewhere the text offset under the point.
    int logicalOffsetForHit(const TextLayoutService &service, const LaidOutText &text, const QPointF &point,
                            int renderOffset, Qt::LayoutDirection direction) const;

    friend bool operator==(const InlineOffsetMapper &, const InlineOffsetMapper &) = default;

private:
    std::vector<InlineOffsetSegment> _segments;
    int _logicalLength = 0;
    int _renderLength = 0;
};
using InlineOffsetMapperPtr = std::shared_ptr<const InlineOffsetMapper>;

struct InlineTextLayout {
    std::vector<InlineSpan> spans;
    InlineOffsetMapperPtr mapper;
};

struct LocalSelectionRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const LocalSelectionRange &, const LocalSelectionRange &) = default;
};

struct FindHighlightRange {
    int start = 0;
    int end = 0;
    bool isActive = false;
    friend bool operator==(const FindHighlightRange &, const FindHighlightRange &) = default;
};
using FindHighlightRangeList = std::shared_ptr<const std::vector<FindHighlightRange>>;

// ---- inline layout ----
InlineTextLayout inlineTextLayoutFor(const EditorViewContext &view, const InlineList &nodes,
                                     const TextStyleSpec &baseStyle, std::optional<LocalSelectionRange> composing,
                                     const InlineEmbedRendererRegistry *embedRenderers, const QString &blockId,
                                     int blockIndex, const PositionPath &path);
std::vector<InlineSpan> inlineSpanFor(const EditorViewContext &view, const InlineNode &node,
                                      const TextStyleSpec &baseStyle,
                                      const InlineEmbedRendererRegistry *embedRenderers,
                                      const DocumentPosition &position);
std::vector<InlineSpan> inlineSpansForNodeWithComposition(const EditorViewContext &view, const InlineNode &node,
                                                          const TextStyleSpec &baseStyle,
                                                          const InlineEmbedRendererRegistry *embedRenderers,
                                                          const DocumentPosition &position, int localStart,
                                                          int localEnd);
// The span of an inline formula, installed by the formula views. Until one is installed an
// inline formula shows its source as text. Returns the builder installed before.
using InlineFormulaSpanBuilder =
    std::function<InlineSpan(const EditorViewContext &view, const InlineEmbed &embed, const TextStyleSpec &style,
                             bool composing, const DocumentPosition &position)>;
InlineFormulaSpanBuilder setInlineFormulaSpanBuilder(InlineFormulaSpanBuilder builder);
// The span of one inline embed: a registered renderer's, else an inline formula's, else its
// display text.
InlineSpan inlineEmbedSpanFor(const EditorViewContext &view, const InlineEmbed &embed, const TextStyleSpec &style,
                              const InlineEmbedRendererRegistry *embedRenderers, bool composing,
                              const DocumentPosition &position);
// The laid-out width of a span without a width limit (0 when not finite).
double measureInlineSpanWidth(const InlineSpan &span, Qt::LayoutDirection direction);

// ---- ranges of one path ----
std::optional<LocalSelectionRange> selectionRangeForPath(const std::optional<DocumentSelection> &selection,
                                                         int blockIndex, const PositionPath &path, int textLength);
bool selectionTouchesPath(const std::optional<DocumentSelection> &selection, int blockIndex, const QString &blockId,
                          const PositionPath &path, int textLength);
bool selectionTouchesBlockIndex(const std::optional<DocumentSelection> &selection, int blockIndex);
std::optional<int> caretOffsetForPath(const std::optional<DocumentSelection> &selection, bool showCaret,
                                      const QString &blockId, const PositionPath &path, int textLength);
std::optional<int> debugOffsetForPath(const std::optional<DocumentSelection> &selection, const QString &blockId,
                                      const PositionPath &path);
std::optional<LocalSelectionRange> localCompositionRange(const std::optional<CompositionState> &composition,
                                                         const QString &blockId, int blockIndex,
                                                         const PositionPath &path);
FindHighlightRangeList findRangesForPath(const FindMatchList &matches,
                                         const std::optional<FindReplaceMatch> &activeMatch, int blockIndex,
                                         const PositionPath &path, int textLength);
FindMatchList matchesForBlock(const FindMatchList &matches, int blockIndex);

// ---- content ----
InlineList plainTextInlineContent(const QString &text);
QString inlineDisplayText(const InlineNode &node);
QString emojiDisplayText(const InlineEmbed &embed);
QString mentionDisplayText(const InlineEmbed &embed);
QString inlineEmbedDisplayText(const InlineEmbed &embed);
bool isFormulaEmbedType(const QString &embedType);

} // namespace zorv::richtext
