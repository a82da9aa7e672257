#pragma once
// The chrome at the leading edge of a block row: the column the drag handle and the heading
// collapse button stand in, both centred against the block's first line; the row dimmed
// while it is dragged; the hover of the row that shows the handle. The editor wraps a row's
// node in it when the row is editable or an outline reserves the collapse column.
#include "widgets/row/block_drag_handle.h"
#include "widgets/row/row_chrome_rules.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <memory>

namespace zorv::richtext {

struct RowSettings;

// The button that collapses or expands a heading's section: 24 × 24, a rounded arrow right
// while collapsed and down otherwise. Pressing it keeps the keys (Enter and Space toggle
// again) across the rebuild its toggle causes.
class HeadingCollapseButton {
public:
    static constexpr double extent = 24;
    HeadingCollapseButton(QString blockId, HeadingCollapseState state, BlockGeometryRegistry *registry,
                          std::function<void(const QString &blockId)> onToggled, EditorTheme theme);
    ~HeadingCollapseButton();
    void mount(const std::shared_ptr<RenderBox> &rowBox);
    void unmount();
    const std::shared_ptr<RenderBox> &box() const { return _box; }
    const HeadingCollapseState &state() const { return _state; }
    bool enabled() const { return _state.canCollapse; }
    bool pointerEvent(const RowPointerEvent &event, const QPointF &local);
    bool keyEvent(const RowKeyEvent &event);
    void setHovered(bool hovered) { _hovered = hovered; }
    void setFocused(bool focused) { _focused = focused; }
    bool isHovered() const { return _hovered; }
    bool isFocused() const { return _focused; }
    void paint(QPainter &painter) const;
    RowHover hover() const;
    // Runs when the button toggles: the chrome takes the keys for it first.
    std::function<void()> onFocusRequested;
    void toggle();

private:
    QString _blockId;
    HeadingCollapseState _state;
    BlockGeometryRegistry *_registry = nullptr;
    bool _registered = false;
    std::function<void(const QString &)> _onToggled;
    EditorTheme _theme;
    std::shared_ptr<RenderBox> _box;
    bool _hovered = false;
    bool _focused = false;
    bool _pressed = false;
};

struct BlockRowChromeSettings {
    BlockDragHandleSettings handle; // block, place, menus and drops
    double lineExtent = 28;
    double chromeTopInset = 0;
    bool reserveHeadingCollapseColumn = false;
    std::optional<HeadingCollapseState> headingCollapseState;
    std::function<void(const QString &blockId)> onHeadingCollapseToggled;
    EditorTokens tokens = EditorTokens::desktop(); // the block-chrome set
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QColor background; // under the drag snapshot
};

class BlockRowChrome final : public BlockRenderNode {
public:
    BlockRowChrome(BlockRowChromeSettings settings, std::unique_ptr<BlockRenderNode> child);
    ~BlockRowChrome() override;

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const RowPointerEvent &event) override;
    void wheelEvent(const RowWheelEvent &event) override;
    void hoverEvent(const RowHoverEvent &event) override;
    RowHover hover() const override;
    bool keyEvent(const RowKeyEvent &event) override;
    void keyFocusLost() override;

    BlockRenderNode *child() const { return _child.get(); }
    const BlockRowChromeSettings &settings() const { return _settings; }
    bool showsHandle() const { return _showHandle; }
    bool showsCollapse() const { return _showCollapse; }
    double chromeWidth() const { return _chromeWidth; }
    // In the row's coordinates; empty when not shown.
    QRectF handleRect() const;
    QRectF collapseRect() const;
    BlockDragHandle *handle() const { return _handle.get(); }
    HeadingCollapseButton *collapseButton() const { return _collapse.get(); }
    bool isBlockHovered() const { return _blockHovered; }
    bool isDragging() const { return _dragging; }
    // The child's opacity now (0.3 while dragged, fading over 150 ms).
    double contentOpacity() const;
    // The row's content painted at ratio 1 over the editor's background.
    QImage captureContent() const;
    // Gives the keys to the handle (its menu opens on Enter or Space).
    void focusHandle();

private:
    enum class Part { none, handle, collapse, child };
    void setBlockHovered(bool hovered);
    void setDragging(bool dragging);
    void setFocusPart(Part part);
    void repaintAll();

    BlockRowChromeSettings _settings;
    std::unique_ptr<BlockRenderNode> _child;
    std::unique_ptr<BlockDragHandle> _handle;
    std::unique_ptr<HeadingCollapseButton> _collapse;
    bool _showHandle = false;
    bool _showCollapse = false;
    double _chromeWidth = 0;
    bool _blockHovered = false;
    bool _dragging = false;
    Part _pointerPart = Part::none;
    Part _focusPart = Part::none;
    // the dimming fade
    double _fadeFrom = 1;
    double _fadeTo = 1;
    qint64 _fadeStart = -1;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The row's chrome inputs from the editor's state: what decides whether the row is made again.
RowChromeInputs rowChromeInputsFor(const ZorvRichTextEditor::Private &p, int blockIndex, const BlockNode &block);
// The node wrapped in the row chrome when the row has any; the node itself otherwise.
std::unique_ptr<BlockRenderNode> wrapRowChrome(ZorvRichTextEditor::Private &p, const RowSettings &settings,
                                               std::unique_ptr<BlockRenderNode> node);
// The renderer's node of a row, inside its chrome if it has one.
BlockRenderNode *rowContentNode(BlockRenderNode *node);
// The raw target at the position, resolved: after a heading that owns a section, the drop
// lands after the whole section and the line goes under its last mounted row.
ResolvedBlockReorderDropTarget resolveBlockReorderDropTarget(const ZorvRichTextEditor::Private &p,
                                                             const BlockReorderDropTarget &target);

} // namespace zorv::richtext
