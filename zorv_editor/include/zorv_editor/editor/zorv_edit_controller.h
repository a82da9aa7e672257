#pragma once
// The block editor's controller: it owns the block views, the caret, the selection,
// the text-input client and the layout window, scrolls, and turns pointer events into
// carets and selections. YsEditController adds the document.
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/editor/cursor/cursor_state.h"
#include "zorv_editor/editor/cursor/select_state.h"
#include "zorv_editor/editor/edit_context.h"
#include "zorv_editor/editor/edit_listenable.h"
#include "zorv_editor/editor/input/input_manager.h"
#include "zorv_editor/editor/mouse_keyboard_state.h"
#include "zorv_editor/editor/utils/popup_utils.h"
#include "zorv_editor/entity/zov_element.h"

#include <QColor>
#include <QMarginsF>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::editor {

class CopyService;
class ZorvAssetsFileManager;

// The options a host gives the controller.
struct EditOptions {
    bool editable = true;
    bool enterReject = false;
    double maxEditWidth = std::numeric_limits<double>::infinity();
    std::function<void()> onContentChanged;
    bool showTextLength = false;
};

// The editor's vertical scroll position.
struct EditScrollPosition {
    bool attached = false;
    double offset = 0;
    double minScrollExtent = 0;
    double maxScrollExtent = 0;
    double viewportDimension = 0;
    // Jumps without animation; the view follows on its next paint.
    void jumpTo(double value) { offset = value; }
};

// The paste modes of the context menu: as plain text, as Markdown, the text as HTML source;
// none of them: the editor's own choice (HTML, then text, then a picture).
struct PasteOptions {
    bool pasteHtml = false;
    bool pasteMarkdown = false;
    bool pasteText = false;
};

// What one layout pass puts in the content view, in its coordinates (the content box, as wide
// as the content): the selection highlight, then the visible blocks at their places.
struct EditContentViews {
    std::vector<QRectF> highlights;
    QColor highlightColor;
    struct Placed {
        std::shared_ptr<ZorvBlock> block;
        QRectF rect;
    };
    std::vector<Placed> blocks;
};

// The caret as the content view draws it.
struct EditCaretView {
    QRectF rect;
    double opacity = 1;
    QColor color;
};

// Visits one element of a block (the block's own element or one of its runs).
using ElementVisitor = std::function<void(ZorvBlock &block, ZovElement &element)>;

class ZorvEditController : public EditListenable {
public:
    ZorvEditController(CopyService *copyService, ZorvAssetsFileManager *assetsFileManager, QMarginsF padding,
                       EditOptions options = {});
    virtual ~ZorvEditController();
    ZorvEditController(const ZorvEditController &) = delete;
    ZorvEditController &operator=(const ZorvEditController &) = delete;

    // True on phone platforms (iOS, Android); false on desktop platforms.
    static bool isMobile();

    // A press shorter than this, released within kClickDistance of its press point, is a
    // click; a further click within both of the last one continues its series.
    static constexpr std::int64_t kClickTime = 300;
    static constexpr double kClickDistance = 10;
    // The primary button drags once it has moved further than this from its press point.
    static constexpr double kDragDistance = 2;
    // A press held this long without moving selects the word under it.
    static constexpr int kLongPressTime = 500;
    static constexpr int kMouseScrollPeriod = 10;

    ViewContext viewContext;
    EventManager eventManager;
    BlockManager blockManager;
    CursorState cursorState;
    InputManager inputManager;
    SelectState selectState;
    MouseKeyboardState mouseKeyboardState;
    CursorRecord cursorRecord;
    SearchState searchState;
    ModalController modalController;
    CopyService *copyService;
    ZorvAssetsFileManager *assetsFileManager;
    std::function<void()> onContentChanged;
    bool editable;
    bool enterReject;
    bool showTextLength;
    double maxEditWidth;
    bool isShowContextMenu = false;
    double viewWidth = 0;
    double viewHeight = 0;
    QPointF contentOffset;
    EditScrollPosition scrollController;
    bool isDragSelecting = false;
    double contentLeft = 0;
    // The editor's keyboard focus and its mirror for listeners.
    bool focusNodeHasFocus = false;
    bool focusNotifier = false;
    // Whether a content view is attached (its state receives updateWidgetState).
    bool contentAttached = false;
    // Milliseconds since the epoch, for the click rules; tests give their own clock.
    std::function<std::int64_t()> clock;
    // The slash menu (its own issue): whether it is open, and its actions.
    struct PopupToolSlot {
        std::function<bool()> isOpen;
        std::function<void(bool force)> show;
        // Enter while the menu is open: true when the menu took it.
        std::function<bool()> enter;
        std::function<void()> toUp;
        std::function<void()> toDown;
    } popupTool;

    QMarginsF padding() const { return padding_; }
    void setPadding(QMarginsF padding) { padding_ = padding; }
    double blockMaxWidth() const { return viewWidth - (padding_.left() + padding_.right()); }
    double scrollOffset() const { return scrollController.attached ? scrollController.offset : 0; }
    std::int64_t now() const;
    // Expires when the controller goes: asynchronous work checks it after each wait.
    std::weak_ptr<int> aliveToken() const { return alive_; }

    // Frames: the view calls onFramePainted after each paint; without a view a callback
    // runs as a queued call.
    void addPostFrameCallback(std::function<void()> callback);
    void onFramePainted();

    // Layout and scrolling.
    int getWindowFirstBlockIndex() const;
    double getContentHeight() const;
    void layoutBlock(int first, int last);
    void layoutCurrentBlock(const ZorvBlock &block);
    void layoutNext(double maxHeight);
    void layoutPrevious(double maxHeight);
    void relayoutVision();
    // The same on a later turn of the event loop than the next frame (once however often it is
    // asked for before then), so that the frame shows first.
    void relayoutVisionAfterFrame();
    void relayout();
    void scrollVertical(double dy);
    void scrollToCursorPosition();
    void scrollToCursorPositionVertical();
    void scrollToCursorPositionHorizontal();
    void jumpToLine(int index);
    void showPopupTool(bool force = false);
    void setSelection(std::optional<CursorPosition> start, std::optional<CursorPosition> end);
    void updateWidgetState();
    // The content view: attached with its context (which reads the document into blocks),
    // laid out with its size.
    void onWidgetInitState(const ViewContext &context);
    void onWidgetDispose();
    void onViewLayout(double width, double height, QPointF offset);

    // The content view's layout pass: the view's size and the content's (at most
    // maxEditWidth wide, centred), then what the pass shows.
    void onLayoutBuild(const QSizeF &outer, const QSizeF &content);
    void onSizeChanged(bool heightShrank);
    EditContentViews buildContentBlocksWidget(double contentMaxWidth);
    std::optional<EditCaretView> buildCursorWidget() const;
    std::vector<PopupPositionWidget> buildBackgroundWidgets() const;
    std::vector<PopupPositionWidget> buildFloatWidgets();
    // The theme the blocks and the menu read.
    const EditTheme &editTheme() const { return viewContext.theme; }
    bool currentIsTable() const;
    int textLength() const { return blockManager.textLength(); }

    // Caret and navigation.
    CursorPosition getCursorPosition(QPointF point) const;
    void toPosition(const CursorPosition &position, bool recordWindow, bool applyUpdate = true);
    void recordSelectStart(std::optional<CursorPosition> position);
    void recordSelectEnd(std::optional<CursorPosition> position);
    virtual void updateCursor(const CursorPosition &position, bool scrollToShowCursor = true, bool applyUpdate = false);
    void refreshCursorPosition();
    void updateWindowCursorRecordPosition();
    void toUp();
    void toDown();
    void toLeft();
    void toRight();
    void toHome();
    void toEnd();
    void toPageUp();
    void toPageDown();
    void layoutNextBlock(const ZorvBlock &block);
    void layoutPreviousBlock(const ZorvBlock &block);
    int currentStartBlockIndex() const;
    int currentEndBlockIndex() const;
    void requestFocus();
    void onFocusChanged(bool hasFocus);
    void showCursorOnOpen();
    void startCursorTimer();
    void stopCursorTimer();
    void onFlushCursor();
    void updateInputMethodWindowPosition();
    bool isShiftPressed() const { return mouseKeyboardState.isShiftPressed(); }

    // Pointer input. Events come in the content view's coordinates; the padding is taken off here.
    void onMouseEvent(const EditPointerEvent &event);
    void onOneClick(QPointF point);
    static double calcDistance(std::optional<QPointF> a, std::optional<QPointF> b);
    void selectWord(QPointF point);
    void selectCursor(const CursorPosition &position);
    void updateHoverCursorPosition();
    std::optional<CursorPosition> getHoverCursorPosition(QPointF point) const;
    // The press has been held for the long-press time: the word under it is selected.
    void onLongPress();

    // The auto-scroll of a drag selection.
    void calcMouseScrollSpeed(QPointF point);
    void startMouseScrollTimer();
    void onMouseScrollTick();
    void scrollHorizontal(double dx);
    // The selection handles of phones (none on desktop platforms).
    std::vector<PopupPositionWidget> buildDragSelectFloatWidgets();
    std::optional<PopupPositionWidget> buildCursorSelectWidget(const std::optional<CursorPosition> &position, bool isStart) const;
    // A handle's pointer events, the position local to the handle.
    void onSelectHandleDown(bool isStart, QPointF local, QPointF anchor);
    void onSelectHandleMove(bool isStart, QPointF local, QPointF handleTopLeft);
    void onSelectHandleUp(bool cancelled);

    // Input.
    void onInputComposing(const EditingValue &value);
    void deleteComposing();
    std::optional<QRectF> getComposingRect() const;
    void onSystemInputText(const EditingValue &value, std::optional<ReplacedRange> replaced);
    virtual void onInputText(const EditingValue &value) = 0;
    virtual void onSelectChanged() {}
    virtual void deleteSelectRange() = 0;
    // Starts a paste of the clipboard (it runs on without the caller).
    virtual void paste(PasteOptions options = {}) = 0;
    virtual void addTextBlock() = 0;

    // Copy and the selection.
    QString getSelectText() const;
    void selectAll();
    void visitSelectBlock(const std::function<void(ZorvBlock &)> &visitor) const;
    void visitSelectElement(const ElementVisitor &visitor) const;
    void visitElement(const ElementVisitor &visitor, const CursorPosition &start, const CursorPosition &end) const;
    // The elements visitSelectElement visits, and the kinds of the selected blocks, with the
    // blocks between the ends that have no view read from the document (none is built).
    void readSelectElement(const std::function<void(ZovElement &)> &visitor) const;
    void readSelectBlockTypes(const std::function<void(BlockType)> &visitor) const;
    // Marks the views visitSelectElement would visit for a new layout (blocks without a view
    // are laid out when built).
    void markSelectionForLayout() const;
    // The whole document as Markdown: each block's Markdown after a blank line.
    QString getMarkdown(const FilePathBuilder &filePathBuilder = {}) const;
    // Started without waiting; their errors reach the console log.
    void copyMarkdown();
    void copyAllText(bool textOnly);
    void copySelect();

    // Markdown typing shortcuts.
    void replaceWithTitleCheck();
    void replaceWithLiCheck();
    void replaceWithQuoteCheck();
    bool replaceWithCodeCheck();
    virtual void setTextLevel(int level) = 0;
    virtual void setItemType(const QString &itemType = QStringLiteral("li")) = 0;
    virtual void changeTextToQuote() = 0;
    virtual void toggleCode(const QString &language = QString()) = 0;

    // Reads the document into blocks; the document-bound controller has one.
    virtual void readContent() {}

    // A host request while no host is set logs one line and does nothing.
    EditHost *host(const char *request) const;

protected:
    void runPostFrameCallbacks();

private:
    // The first and last block of the selection (none: first after last).
    std::pair<int, int> selectedBlocks() const;
    // What a visit of the selection does with a block between its ends that has no view.
    enum class UnbuiltBlocks { build, read, skip };
    void visitSelection(const ElementVisitor &visitor, UnbuiltBlocks unbuilt, const std::function<void(ZovElement &)> *read = nullptr) const;
    void visitRange(const ElementVisitor &visitor, const CursorPosition &start, const CursorPosition &end, UnbuiltBlocks unbuilt,
                    const std::function<void(ZovElement &)> *read) const;
    // One step of the estimates of blocks without views (on the turn after a frame), the first
    // block shown staying where it is on the screen.
    void estimateStep();
    bool estimateQueued_ = false;
    bool visionQueued_ = false;
    void setHover(std::optional<CursorPosition> position);

    QMarginsF padding_;
    std::vector<std::function<void()>> postFrame_;
    bool postFrameQueued_ = false;
    std::unique_ptr<PeriodicTimer> longPressTimer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zorv::editor
