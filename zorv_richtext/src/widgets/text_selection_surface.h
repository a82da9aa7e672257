#pragma once
// The part of a row that draws one block path's text with its selection highlight, find
// highlights and blinking caret, and registers the path's geometry (hit offsets, caret
// rectangles, word ranges, line moves) with the editor's geometry registry. Its state (the
// text key, the blink, the private layout) lives between rebuilds of the row.
#include "widgets/inline_text_layout.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_node.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {

class TextLayoutService;
class LaidOutText;

struct TextSelectionSurfaceConfig {
    QString blockId;
    int blockIndex = 0;
    PositionPath path;
    int textLength = 0;
    InlineSpan text;
    InlineOffsetMapperPtr mapper;
    Qt::Alignment textAlign = Qt::AlignLeading;
    double minHeight = 0;
    std::optional<DocumentSelection> selection;
    bool showCaret = false;
    BlockGeometryRegistry *registry = nullptr;
    FindHighlightRangeList findRanges;
    std::optional<QColor> selectionColor;
    bool paintSelection = true;
    bool clampHitsToViewport = false;
    ViewKeyPtr hitTestKey;
    // The length of the pieces a long text is laid out in (0: the service's default). Text
    // that never wraps (code) takes short pieces, so that an edit lays out little of it.
    int pieceLength = 0;
    // Asks for the surface to be laid out again. With it, lines far below an edit in a long
    // text are laid out after the frame, a few pieces at a time, calling it each time.
    std::function<void()> onLaidOutMore;
};

class TextSelectionSurface {
public:
    static constexpr int blinkIntervalMs = 530;
    // Off: a caret stays drawn without blinking (captures of the screen).
    static void setBlinkEnabled(bool on);
    static constexpr double caretWidth = 1.5;

    TextSelectionSurface(const EditorViewContext &view, TextSelectionSurfaceConfig config);
    ~TextSelectionSurface();
    TextSelectionSurface(const TextSelectionSurface &) = delete;
    TextSelectionSurface &operator=(const TextSelectionSurface &) = delete;

    // Hangs the surface's box below the parent box and registers its geometry; a previous
    // surface of the same path hands its state over.
    void mount(RenderNodeHost &host, const std::shared_ptr<RenderBox> &parent, TextSelectionSurface *previous);
    void unmount();
    // Lays the text out at the width (the screen width when unbounded), places the box at
    // the offset inside its parent and returns the size.
    QSizeF layout(double maxWidth, const QPointF &offset);
    // Paints in the surface's coordinates; with a valid clip only what lies near it.
    void paint(QPainter &painter, const QRectF &clip = QRectF()) const;

    const TextSelectionSurfaceConfig &config() const { return _config; }
    ViewKeyPtr textKey() const;
    std::optional<LocalSelectionRange> selectionRange() const;
    std::optional<int> caretOffset() const;
    double caretOpacity() const;
    bool isBlinking() const;
    bool hasBlinkTimer() const;
    // Advances the blink by one period.
    void blinkTick();

    // ---- the geometry the registry gets ----
    int offsetForLocalPosition(const QPointF &point) const;
    TextOffsetRange wordRangeAt(int offset) const;
    std::optional<QRectF> caretRectAt(int offset) const;
    QRectF localCaretRectAt(int offset) const;
    QRectF localComposingRectForRange(int start, int end) const;
    VerticalMoveResult verticalMoveAt(int offset, bool down, std::optional<double> preferredX) const;
    QPointF hitLocalToTextLocal(const QPointF &point) const;
    // Hands a tap at a global point to the inline view under it; true when one acted.
    bool tapInlineView(const QPointF &global) const;

    struct State;

private:
    void registerEntry();
    void unregisterEntry();
    void scheduleBlinkSync();
    void startBlink();
    void stopBlink();

    TextSelectionSurfaceConfig _config;
    std::shared_ptr<State> _state;
};

// The caret height: the given one when above 0, else the line height, else font size × factor.
double caretHeightFor(double height, const TextStyleSpec &style);

} // namespace zorv::richtext
