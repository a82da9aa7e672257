#pragma once
// The block editor's controller: it owns the block views, the caret, the selection,
// the text-input client and the layout window, and scrolls. YsEditController adds the
// document.
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/editor/cursor/cursor_state.h"
#include "zorv_editor/editor/cursor/select_state.h"
#include "zorv_editor/editor/edit_context.h"
#include "zorv_editor/editor/edit_listenable.h"
#include "zorv_editor/editor/input/input_manager.h"

#include <QMarginsF>
#include <QPointF>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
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
    // Jumps without animation; the view follows on its next paint.
    void jumpTo(double value) { offset = value; }
};

// Pointer and key history the selection and navigation read.
struct MouseKeyboardState {
    Qt::KeyboardModifiers modifiers;
    // The primary button was pressed and the pointer has since moved more than 2.
    bool isDragging = false;
    std::vector<int> keyHistory;
    void onKey(int key, Qt::KeyboardModifiers held);
    bool isShiftPressed() const { return modifiers.testFlag(Qt::ShiftModifier); }
};

class ZorvEditController : public EditListenable {
public:
    ZorvEditController(CopyService *copyService, ZorvAssetsFileManager *assetsFileManager, QMarginsF padding,
                       EditOptions options = {});
    virtual ~ZorvEditController();
    ZorvEditController(const ZorvEditController &) = delete;
    ZorvEditController &operator=(const ZorvEditController &) = delete;

    // True on phone platforms (iOS, Android); false on desktop platforms.
    static bool isMobile();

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
    // The slash menu (its own issue): whether it is open, and its actions.
    struct PopupToolSlot {
        std::function<bool()> isOpen;
        std::function<void(bool force)> show;
        std::function<void()> enter;
        std::function<void()> toUp;
        std::function<void()> toDown;
    } popupTool;

    QMarginsF padding() const { return padding_; }
    void setPadding(QMarginsF padding) { padding_ = padding; }
    double blockMaxWidth() const { return viewWidth - (padding_.left() + padding_.right()); }
    double scrollOffset() const { return scrollController.attached ? scrollController.offset : 0; }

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

    // Input.
    void onInputComposing(const EditingValue &value);
    void deleteComposing();
    std::optional<QRectF> getComposingRect() const;
    void onSystemInputText(const EditingValue &value, std::optional<ReplacedRange> replaced);
    virtual void onInputText(const EditingValue &value) = 0;
    virtual void onSelectChanged() {}
    virtual void deleteSelectRange() = 0;
    virtual void paste() = 0;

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
    QMarginsF padding_;
    std::vector<std::function<void()>> postFrame_;
    bool postFrameQueued_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zorv::editor
