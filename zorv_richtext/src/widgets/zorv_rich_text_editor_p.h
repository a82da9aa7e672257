#pragma once
// The editor view's state, shared by the files that make up the view: lifecycle and
// notifications (zorv_rich_text_editor.cpp), the build and its rows (editor_build.cpp),
// the virtualised list (editor_list.cpp), scrolling and caret reveal (editor_scrolling.cpp).
#include "widgets/block_extent_cache.h"
#include "widgets/default_block_renderers.h"
#include "widgets/inline_text_layout.h"
#include "widgets/media/media_block_renderers.h"
#include "widgets/row/row_chrome_rules.h"
#include "widgets/row/row_event_router.h"
#include "zorv_richtext/controller/outline_block_projection.h"
#include "zorv_richtext/input/editor_text_input_client.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/desktop_selection_toolbar_overlay.h"
#include "zorv_richtext/widgets/shared_text_layout_cache.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <map>
#include <set>
#include <memory>
#include <vector>

namespace zorv::richtext {

class TextSelectionSurface;
class EditorKeyHandler;
class EditorClipboardActions;
class SelectionGestureOverlay;
class MobileSelectionHandlesOverlay;
class ExternalImageDropTarget;
class TableFloatingToolbarOverlayController;
class EditorContextMenuFlow;
class SlashMenuPlacement;
class LinkHoverController;
class FormulaEditing;
class TouchToolbarController;
class TableFloatingToolbarOverlayHost;
struct TableToolbarActionIntent;

// The scroll position of the block column. Every change goes through jumpTo; the editor
// hears of it as a notification, programmatic or not.
class EditorScrollPosition {
public:
    double pixels() const { return _pixels; }
    double maxExtent() const { return _maxExtent; }
    double viewportDimension() const { return _viewport; }
    bool hasPixels() const { return _attached; }
    void applyDimensions(double viewport, double maxExtent) {
        _attached = true;
        _viewport = viewport;
        _maxExtent = std::max(0.0, maxExtent);
    }
    // Moves and tells the listener; false when nothing moved.
    bool jumpTo(double pixels) {
        if (pixels == _pixels)
            return false;
        _pixels = pixels;
        if (onChanged)
            onChanged();
        return true;
    }
    std::function<void()> onChanged;

private:
    double _pixels = 0;
    double _maxExtent = 0;
    double _viewport = 0;
    bool _attached = false;
};

// The inputs of one row; a row keeps its render node while they hold.
struct RowSettings {
    BlockPtr block;
    int blockIndex = 0;
    int blockCount = 0;
    std::optional<QString> listMarker;
    QuoteGroupPosition quotePosition = QuoteGroupPosition::standalone;
    bool keepAlive = false;
    bool dirty = false;
    quint64 buildGeneration = 0;
    std::optional<DocumentSelection> selection;
    std::optional<CompositionState> composition;
    bool showCaret = false;
    TextStyleSpec baseStyle;
    bool editable = false;
    bool readOnly = false;
    std::shared_ptr<ZorvRichTextMediaResolver> mediaResolver;
    const InlineEmbedRendererRegistry *inlineEmbedRenderers = nullptr;
    const BlockRendererRegistry *renderers = nullptr;
    FindMatchList findMatches;
    std::optional<FindReplaceMatch> activeFindMatch;
    quint64 renderConfigurationGeneration = 0;
    RowChromeInputs chrome; // drag handle, collapse column and button
};

// One built row: its node, its place and what it reported last.
struct EditorRow {
    RowSettings settings;
    std::unique_ptr<BlockRenderNode> node;
    int row = 0;
    double top = 0; // content coordinates, padding and top view included
    double height = 0;
    std::optional<double> lastReportedHeight;
    QString measuredId;
    MeasureToken measuredToken;
    std::shared_ptr<RenderBox> rowKey;
    double laidOutWidth = -1;
};

struct ZorvRichTextEditor::Private : public RenderNodeHost {
    explicit Private(ZorvRichTextEditor &view);
    ~Private();

    ZorvRichTextEditor &q;
    ZorvRichTextEditorSettings settings;

    // ---- state members ----
    std::shared_ptr<ZorvEditorFocusHandle> ownedFocusNode;
    std::shared_ptr<ZorvEditorFocusHandle> announcedFocusNode;
    bool hadFocus = false;
    std::unique_ptr<EditorTextInputClient> inputClient;
    mutable std::unique_ptr<EditorShortcutManager> shortcutManager;
    BlockGeometryRegistry registry;
    SharedTextLayoutCache layoutCache;
    EditorScrollPosition scroll;
    BlockExtentCache extentCache;
    quint64 controllerListener = 0;
    quint64 findListener = 0;
    quint64 slashListener = 0;
    quint64 outlineListener = 0;
    bool disposed = false;

    // media rows: the object toolbar, inline video taps, the description editor
    std::shared_ptr<ObjectBlockToolbarOverlayController> objectToolbar;
    QPointer<ObjectBlockToolbarOverlayHost> objectToolbarHost;
    VideoResolverTapRoutes videoTapRoutes;
    std::shared_ptr<ImageDescriptionEditRequestController> descriptionRequests;
    // formulas: the request controller in reach of the rows while not read-only
    std::shared_ptr<FormulaEditRequestController> formulaRequests;
    // where the left button went down, for taps on inline views
    std::optional<QPointF> inlineTapPress;

    // list markers
    BlockListRef markerBlocks;
    std::shared_ptr<const ListMarkerTable> markers;
    int markerComputations = 0;

    // scrolling and caret reveal
    int caretRevealRetries = 0;
    int caretRevealAttempts = 0;
    std::optional<qint64> lastUserScrollAt;
    bool userDragging = false;
    int programmaticScrollDepth = 0;
    std::optional<CaretKey> lastRevealedCaretKey;
    bool suppressNextCaretReveal = false;
    bool inputGeometrySyncScheduled = false;
    std::optional<QSizeF> lastViewportSize;
    bool viewportResizeRevealScheduled = false;
    bool revealScheduled = false;

    // ---- the build ----
    struct BuildValues {
        quint64 generation = 0;
        DocumentPtr document;
        BlockListRef blocks;  // the document's
        BlockListRef visible; // the projection's rows
        std::shared_ptr<const std::vector<int>> rowToBlockIndex; // none: the identity
        std::optional<DocumentSelection> selection;
        std::optional<CompositionState> composition;
        bool editable = false;
        bool showCaret = false;
        QSet<QString> keepAliveIds;
        std::optional<QSet<QString>> dirty;
        std::shared_ptr<const ListMarkerTable> markers;
        TextStyleSpec baseStyle;
        // Asked for the matches of each row it builds; none without matches.
        const ZorvFindReplaceController *find = nullptr;
        std::optional<FindReplaceMatch> currentMatch;
    };
    BuildValues build;
    quint64 buildGeneration = 0;
    quint64 renderConfigurationGeneration = 0;
    bool needsBuild = true;
    // Something that shows moved or changed since the last paint.
    bool needsPaint = true;
    double paintedOffset = -1;
    bool needsLayout = true;
    bool frameScheduled = false;
    bool inFrame = false;
    QTimer frameTimer;
    // Height reports of the last layout; run after the frame's other callbacks, or earlier
    // by a caret reveal that needs the list's new extent.
    std::vector<std::function<void()>> measurementCallbacks;
    std::vector<std::function<void()>> postFrameCallbacks;
    bool postFrameFlushScheduled = false;
    bool flushingSynchronously = false; // flushFrames runs the after-frame work itself
    // The document's blocks when they are a plain list, kept while the document stays.
    DocumentPtr plainDocument;
    std::shared_ptr<const std::vector<BlockPtr>> plainBlocks;
    bool controllerNotified = false;
    // What the document changes since the last build added and removed; none once a change
    // came without its summary.
    std::optional<DocumentChangeSummary> pendingChanges = DocumentChangeSummary::empty();
    std::optional<double> lastReportedTopHeight;
    // The projection cache: the plain rows of a projection with hidden blocks.
    DocumentPtr projectionDocument;
    std::vector<int> projectionIndexes;
    std::shared_ptr<const std::vector<BlockPtr>> projectionRows;
    std::shared_ptr<const std::vector<int>> projectionRowIndexes;

    // ---- the list ----
    std::map<QString, EditorRow> rows; // by block id
    QStringList rowCreations;
    double topWidgetExtent = 0;
    double listContentTop = 0;
    double listBottomPadding = 0;
    double pendingTopCorrection = 0;
    bool topCorrectionScheduled = false;
    double pendingAnchorCorrection = 0;
    bool anchorCorrectionScheduled = false;
    std::optional<ExtentViewportAnchor> userScrollAnchor;
    double pendingUserAnchorCorrection = 0;
    bool userAnchorCorrectionScheduled = false;
    QPointer<QWidget> topWidget;
    bool syncingScrollBar = false;

    // ---- RenderNodeHost ----
    void repaintBox(const RenderBox &box, const QRectF &localRect) override;
    void addPostFrameCallback(std::function<void()> callback) override;
    void requestLayout(BlockRenderNode &node) override;
    void requestKeyFocus(BlockRenderNode &node) override { rowEvents.requestKeyFocus(node); }
    void releaseKeyFocus(BlockRenderNode &node) override { rowEvents.releaseKeyFocus(node); }
    void hoverChanged(BlockRenderNode &node) override;
    void nodeMounted(BlockRenderNode &node, BlockRenderNode *previous) override {
        rowEvents.nodeMounted(node, previous);
    }
    void nodeUnmounted(BlockRenderNode &node) override { rowEvents.nodeUnmounted(node); }

    // ---- row events (row/editor_row_events.cpp) ----
    RowEventRouter rowEvents{[this](const QPointF &global) { return rowNodeAt(global); }};
    int nextPointerId = 1;
    int mousePointerId = 0; // the pointer of the press in progress
    // Rows that asked for a layout: their new height is recorded in the frame that lays them out.
    std::set<QString> immediateRowMeasurements;
    BlockRenderNode *rowNodeAt(const QPointF &global) const;
    // True when a row took the event.
    bool dispatchRowMouse(const QMouseEvent &event, RowPointerEvent::Kind kind);
    bool dispatchRowWheel(const QWheelEvent &event, const QPointF &scrollDelta);
    bool dispatchRowKey(const QKeyEvent &event);
    void dispatchRowHover(const QPointF &global);
    void rowHoverExit();
    void applyRowHover(const RowHover &hover);

    // ---- the table toolbar (table/editor_table_toolbar.cpp) ----
    std::shared_ptr<TableFloatingToolbarOverlayController> tableToolbarOverlay;
    std::shared_ptr<TableFloatingToolbarOverlayHost> tableToolbarHost;
    void createTableToolbar();
    void disposeTableToolbar();
    // Shows the toolbar of the selection's table range, or hides it.
    void syncTableToolbarOverlayWithSelection();
    void handleTableToolbarAction(const TableToolbarActionIntent &intent);
    void handleTableColumnResize(int blockIndex, int columnIndex, double width);

    // ---- the floating selection toolbar (toolbar/editor_selection_toolbar.cpp) ----
    std::unique_ptr<ZorvDesktopSelectionToolbarOverlay> selectionToolbar;
    // Makes or drops the overlay as the settings and the permission ask.
    void syncSelectionToolbar();
    void disposeSelectionToolbar();

    // ---- block operations (editor_block_operations.cpp) ----
    int blockIdCounter = 0;
    // "block-", the time in microseconds, "-" and the counter.
    QString nextBlockId();
    int currentBlockInsertionIndex() const;
    DocumentSelection selectionForBlock(const BlockPtr &block, int index) const;
    static std::optional<DocumentPosition> firstTableCellPosition(const BlockNode &table, int index);
    BlockPtr blockAt(int index) const;
    bool selectCurrentCodeBlockCode();
    void selectAllFromContextMenu();
    // True when there was a non-empty selection (deleted, or first revealed when hidden).
    bool deleteActiveSelectionIfAny();
    void handleRowBlockFormatChanged(int blockIndex, RowBlockFormat format);

    // ---- keys (editor_key_handler.cpp), clipboard (editor_clipboard_actions.cpp) ----
    std::unique_ptr<EditorKeyHandler> keys;
    std::unique_ptr<EditorClipboardActions> clipboard;
    // ---- pointer gestures (selection_gesture_overlay.cpp) ----
    std::unique_ptr<SelectionGestureOverlay> gestures;
    void createGestures();
    // Modifier clicks open links only when the host opens links.
    void syncLinkActivation();
    // Inline video taps: defer, commit and focus policies.
    bool shouldRequestFocusForTapSelection(const DocumentPosition &position, const QPointF &global) const;
    bool shouldDeferInlineVideoResolverTapSelection(const DocumentPosition &position, const QPointF &global) const;
    bool shouldCommitInlineVideoResolverTapSelection(const DocumentPosition &position, const QPointF &global) const;
    bool handleTapBeyondContent(const QPointF &global);
    bool useMobileSelectionUi() const;
    // The top view's box, registered as a selection exclusion for the view's lifetime.
    ViewKeyPtr topWidgetExclusion;
    void registerTopWidgetExclusion();
    // ---- touch handles (mobile_selection_handles_overlay.cpp) ----
    QPointer<MobileSelectionHandlesOverlay> mobileHandles;
    std::optional<DocumentPosition> mobileCaretToolbarPosition;
    // The toolbars next to the handles and the caret; none: no toolbar.
    std::function<QWidget *(QWidget *parent)> mobileSelectionToolbarBuilder;
    std::function<QWidget *(QWidget *parent)> mobileCaretToolbarBuilder;
    void syncMobileSelectionHandles();
    // ---- the context menu (editor_context_menu_flow.cpp), the slash menu's place
    // (slash_menu_placement.cpp) ----
    std::unique_ptr<EditorContextMenuFlow> contextMenu;
    std::unique_ptr<SlashMenuPlacement> slashPlacement;
    // The link card, opening and editing links, the touch link menu (link_hover_controller.cpp).
    std::unique_ptr<LinkHoverController> linkHover;
    // The formula popup and the image description dialog (formula_editing.cpp).
    std::unique_ptr<FormulaEditing> formulaEditing;
    // What the touch toolbars offer and when the caret toolbar shows (touch_toolbar_controller.cpp).
    std::unique_ptr<TouchToolbarController> touchToolbars;
    // Scrolling moves the menus that follow the caret and closes the context menu.
    void overlaysFollowScroll();
    // ---- image drops (external_image_drop.cpp) ----
    std::unique_ptr<ExternalImageDropTarget> drop;

    // ---- lifecycle (zorv_rich_text_editor.cpp) ----
    void create();
    void dispose();
    std::shared_ptr<ZorvEditorFocusHandle> effectiveFocusNode();
    void syncFocusListener();
    void handleFocusChanged();
    void handleControllerChanged();
    void handleFindControllerChanged();
    void handleOutlineControllerChanged();
    void syncFindControllerOutline();
    bool revealCurrentSelectionIfHidden();
    bool outlineBoundToController() const;
    void listenToFind();
    void listenToOutline();
    void listenToSlashMenu();
    void unlistenAll();
    void clearRenderCaches();
    qint64 now() const;
    std::optional<EditorTextInputGeometry> inputGeometry() const;
    std::optional<QRectF> caretRectForClient() const;

    // ---- frames and the build (editor_build.cpp) ----
    void markNeedsBuild();
    void markNeedsLayout();
    void scheduleFrame();
    void runFrame(bool paint);
    // Builds and lays out what is pending now, so that geometry queries see the latest heights.
    void flushLayout();
    void flushPostFrameCallbacks();
    void runPendingMeasurements();
    void schedulePostFrameFlush();
    void performBuild();
    std::shared_ptr<const ListMarkerTable> listMarkersForDocument(const BlockListRef &blocks);
    OutlineBlockProjection visibleBlockProjectionFor(const DocumentPtr &document);
    void updateVisibleRows(const DocumentPtr &document, BuildValues &values);
    BlockListRef blockListOf(const DocumentPtr &document);
    RowSettings rowSettingsFor(int blockIndex) const;
    static bool canKeepRowView(const RowSettings &before, const RowSettings &after);
    BlockRenderContext renderContextFor(const RowSettings &settings) const;
    std::unique_ptr<BlockRenderNode> makeRowNode(const RowSettings &settings);
    int blockIndexForRow(int row) const;

    // ---- the list (editor_list.cpp) ----
    void performLayout();
    double contentWidth() const;
    double maxScrollExtentNow() const;
    QTransform contentToGlobal() const;
    void syncScrollBar();
    void layoutTopWidget(double width);
    void handleExtentChanged(const QString &blockId, const MeasureToken &token, double height);
    void preserveScrollAnchor(const ExtentRecordResult &result);
    void scheduleUserScrollViewportAnchorCorrection(double delta);
    void handleTopWidgetExtentChanged(double height);
    void scheduleTopWidgetAnchorCorrection(double delta);
    void handleScroll();
    void dropRow(EditorRow &row);
    void paintRows(QPainter &painter, const QRect &clip);

    // ---- scrolling (editor_scrolling.cpp) ----
    bool jumpToScrollOffset(double offset);
    void scheduleInputGeometrySync();
    void scrollCaretIntoViewIfNeeded();
    void scrollCaretIntoView();
    std::optional<double> estimateOffsetForBlock(int blockIndex, double viewportHeight);
    bool isInUserScrollCooldown() const;
    void markUserScrollInteraction();
    void handleUserScroll(bool dragging);
    void afterControllerChangeReveal();
    void handleViewportConstraintsChanged(const QSizeF &size);
    void scrollCaretIntoViewAfterViewportResize();
    std::optional<CaretKey> currentCollapsedCaretKey() const;
};

} // namespace zorv::richtext
