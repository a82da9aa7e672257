#pragma once
// The six-dot handle in the chrome column of an editable row. A click (or Enter or Space while
// it holds the keys) opens the block menu; a drag of 6 or more moves the block, or a heading
// with its section: a snapshot of the row follows the pointer and a 3-high line shows where
// it lands. Pressing it never moves the caret (its box is a selection exclusion). It edits
// nothing itself: choices and drops become block action intents or row format changes.
#include "widgets/block_move_range.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/editor_theme.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace zorv::richtext {

struct ObjectBlockActionIntent;

// A raw drop target resolved to the boundary the moved range would be inserted at (0..block
// count, in the document's current indexing) and the row the line is drawn against.
struct ResolvedBlockReorderDropTarget {
    BlockReorderDropTarget target;
    int insertionIndex = 0;
};
using ResolveBlockReorderDropTarget =
    std::function<ResolvedBlockReorderDropTarget(const BlockReorderDropTarget &target)>;

struct BlockDragHandleSettings {
    QString blockId;
    QString plainText;
    std::optional<RowBlockFormat> rowFormat;
    bool supportsRowFormat = false;
    bool canDuplicate = true;
    int blockIndex = 0;
    int blockCount = 0;
    // Asked when a press starts and when the more menu opens: the blocks that move together.
    std::function<std::optional<BlockMoveRange>()> moveRange;
    ResolveBlockReorderDropTarget resolveDropTarget;
    bool editable = false;
    BlockGeometryRegistry *geometryRegistry = nullptr;
    std::function<void(const ObjectBlockActionIntent &)> onObjectBlockAction;
    // None in a read-only editor.
    std::function<void(int blockIndex, RowBlockFormat format)> onRowBlockFormatChanged;
    EditorTheme theme = EditorTheme::light();
    // The editor view: its window holds the menus, the drop line and the preview.
    const QWidget *view = nullptr;
};

// The block menu's entries; values are "action:<n>", "more".
std::vector<EditorPopupMenuEntry> blockMenuEntries(const BlockDragHandleSettings &settings);
// The more menu's entries; values are "format:<n>" and "action:<n>".
std::vector<EditorPopupMenuEntry> blockMoreMenuEntries(const BlockDragHandleSettings &settings,
                                                       const std::optional<BlockMoveRange> &range);

// Drawn with the snapshot of the dragged row; exposed for tests and the debug page.
struct BlockDragPreviewGeometry {
    QRect rect; // in window coordinates
    QSize imageSize;
};
// The preview at the pointer (window coordinates): 16 left of it and 12 above, its height at
// most 40 % of the window's, the width scaled down with it.
BlockDragPreviewGeometry blockDragPreviewGeometry(const QPointF &pointer, const QSize &image, double windowHeight);

class BlockDragHandle {
public:
    static constexpr double extent = 28;
    static constexpr double dragSlop = 6;
    static constexpr double hoverOpacity = 0.72;

    explicit BlockDragHandle(BlockDragHandleSettings settings);
    ~BlockDragHandle();
    BlockDragHandle(const BlockDragHandle &) = delete;
    BlockDragHandle &operator=(const BlockDragHandle &) = delete;

    // The handle's box hangs below the row's; it is the menu anchor and a selection exclusion
    // while mounted. A previous handle of the same block, place and editability hands over a
    // gesture or menu in progress.
    void mount(RenderNodeHost &host, const std::shared_ptr<RenderBox> &rowBox, BlockDragHandle *previous);
    void unmount();
    const std::shared_ptr<RenderBox> &box() const { return _box; }
    const BlockDragHandleSettings &settings() const { return _settings; }

    // Events of the pointer that pressed the handle (global positions count).
    bool pointerEvent(const RowPointerEvent &event);
    bool keyEvent(const RowKeyEvent &event);
    void setHovered(bool hovered);
    void setRowHovered(bool hovered);
    void setFocused(bool focused);
    void paint(QPainter &painter) const;
    RowHover hover() const;

    // Opens the block menu at the handle; false when it cannot (disabled, dragging, already
    // open, not laid out).
    bool showMenu();

    // What the chrome does with the handle's news.
    std::function<void(bool dragging)> onDragChanged;
    std::function<void()> onRepaint;
    // The row's content painted at ratio 1; a null image gives no preview.
    std::function<QImage()> captureRow;

    // ---- inspection ----
    double targetOpacity() const;
    double opacity() const;
    bool isHovered() const;
    bool isFocused() const;
    bool isMenuOpen() const;
    bool isDragging() const;
    bool movedBeyondSlop() const;
    std::optional<ResolvedBlockReorderDropTarget> dropTarget() const;
    // The drop line and the preview while they show.
    QWidget *dropIndicator() const;
    QWidget *dragPreview() const;
    QColor backgroundColor() const;

private:
    struct State;
    bool enabled() const { return _settings.editable; }
    bool canDragSort() const;
    void resetGesture();
    void setDragging(bool dragging);
    void updateDropTarget(const QPointF &global);
    void syncDropIndicator();
    void syncDragPreview();
    void removeOverlays();
    void submitReorder(const std::optional<ResolvedBlockReorderDropTarget> &target);
    std::optional<QPoint> menuPosition() const;
    void showMoreMenu(const QPoint &position);
    void handleChoice(const QString &value);
    void opacityMayChange();
    void repaint();

    BlockDragHandleSettings _settings;
    std::shared_ptr<RenderBox> _box;
    std::shared_ptr<State> _state;
    RenderNodeHost *_host = nullptr;
    BlockGeometryRegistry *_registered = nullptr;
};

} // namespace zorv::richtext
