#pragma once
// Turns the pointer input over the editor's block list into document selections: clicks,
// double and triple clicks, Shift+click, drags with edge scrolling, touch long presses,
// secondary-button presses (the context menu) and modifier clicks on links. It sees every
// pointer event of the viewport without taking it from the rows, resolves points through
// the geometry registry and hands each selection to the editor view; policy questions go
// to the functions it is given.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <optional>

namespace zorv::richtext {

struct LinkProbeResult {
    QRectF rect; // global
    DocumentPosition position; // at the link's start
    TextOffsetRange range;
    QString url;
};

struct SelectionContextMenuRequest {
    QPointF globalPosition;
    std::optional<DocumentPosition> position;
};

// The link under a position: the same-URL run around it, with the union of its caret
// rectangles; none off link text.
std::optional<LinkProbeResult> linkInfoAtPosition(const ZorvRichTextEditor::Private &p,
                                                  const DocumentPosition &position);
std::optional<LinkProbeResult> probeLinkAtGlobal(const ZorvRichTextEditor::Private &p, const QPointF &global);

class SelectionGestureOverlay {
public:
    static constexpr qint64 multiClickIntervalMs = 300;
    static constexpr double slop = 18;
    static constexpr double scrollbarStrip = 16;
    static constexpr double edgeBand = 48;
    static constexpr double maxEdgeStep = 24;
    static constexpr int longPressMs = 500;
    static constexpr int frameMs = 16;

    struct Configuration {
        std::function<void(const DocumentSelection &)> onSelectionChanged;
        std::function<bool(const DocumentPosition &, const QPointF &)> shouldDeferTapSelection;
        std::function<bool(const DocumentPosition &, const QPointF &)> shouldCommitTapSelection;
        std::function<bool(const DocumentPosition &, const QPointF &)> shouldRequestFocusForTapSelection;
        std::function<void(const DocumentPosition &, const QPointF &)> onMobileCaretToolbarRequested;
        std::function<void()> onDismissMobileCaretToolbar;
        std::function<bool(const QPointF &)> onTapBeyondContent;
        std::function<void(const SelectionContextMenuRequest &)> onContextMenuRequested;
        std::function<std::optional<LinkProbeResult>(const QPointF &)> probeLinkAt;
        std::function<void(const std::optional<LinkProbeResult> &)> onLinkHover;
        // Set only when the editor opens links.
        std::function<void(const LinkProbeResult &)> onLinkActivated;
    };

    SelectionGestureOverlay(ZorvRichTextEditor::Private &p, Configuration configuration);
    ~SelectionGestureOverlay();

    Configuration &configuration() { return _configuration; }

    void pointerDown(const RowPointerEvent &event);
    void pointerMove(const RowPointerEvent &event);
    void pointerUp(const RowPointerEvent &event);
    void pointerCancel(const RowPointerEvent &event);
    void longPressStart(const QPointF &global);
    void pointerHover(const QPointF &global);
    void pointerExit();
    Qt::CursorShape resolvedCursor() const;
    bool isOverScrollbar(const QPointF &global) const;

    // ---- inspection ----
    int clickCount() const { return _clickCount; }
    bool isDragging() const { return _isDragging; }
    bool isAutoScrolling() const { return _autoScrollRunning; }
    double autoScrollVelocity() const { return _autoScrollVelocity; }
    bool longPressActive() const { return _longPressActive; }
    // One auto-scroll step, as the frame timer runs it.
    void autoScrollTick();

private:
    void clearPress();
    void extendSelection(const QPointF &global);
    void syncScrollToEdge(const QPointF &global);
    void maybeStartAutoScroll(const QPointF &global);
    void stopAutoScroll();
    bool overlayBox(double &top, double &height) const;
    void selectWord(const DocumentPosition &position);
    void selectBlock(const DocumentPosition &position);
    void select(const DocumentSelection &selection);
    void requestFocus();
    bool tapBeyondContent(const QPointF &global);
    void deferTapSelection(const DocumentPosition &position, const QPointF &global);
    bool canRequestMobileCaretToolbar(const DocumentPosition &position, const QPointF &global) const;
    bool useMobileSelectionUi() const;

    ZorvRichTextEditor::Private &p;
    Configuration _configuration;

    std::optional<qint64> _lastClickTime;
    std::optional<QPointF> _lastClickPosition;
    int _clickCount = 0;
    std::optional<DocumentPosition> _dragAnchor;
    bool _isDragging = false;
    std::optional<QPointF> _downPosition;
    std::optional<QPointF> _lastDragPosition;
    std::optional<int> _excludedPointer;
    std::optional<int> _abandonedTouchPointer;
    std::optional<QPointF> _abandonedLastPoint;
    bool _shiftExtendPending = false;
    std::optional<DocumentPosition> _tapPosition;
    bool _longPressActive = false;
    std::optional<LinkProbeResult> _pendingLinkOpen;
    QTimer _autoScrollTimer;
    bool _autoScrollRunning = false;
    double _autoScrollVelocity = 0;
    bool _extendScheduled = false;
    bool _hoveringScrollbar = false;
    QTimer _longPressTimer;
    std::optional<QPointF> _longPressPoint;
    quint64 _generation = 0; // bumps on every press, voids deferred work of older ones
};

} // namespace zorv::richtext
