#pragma once
// Makes a block without text (image, video, file, embed, divider) one selectable position: a
// geometry entry of length 1 (the caret before or after the object), the selection mark, and
// a double click or double tap that activates it (the media preview).
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QColor>

#include <functional>
#include <optional>

namespace zorv::richtext {

class BlockGeometryRegistry;
class BlockNode;
struct BlockRenderContext;
struct EditorViewContext;

class BlockObjectSelectionSurface final : public BlockRenderNode {
public:
    static constexpr double activationDistance = 18;
    static constexpr qint64 activationIntervalMs = 300;

    struct Settings {
        QString blockId;
        int blockIndex = 0;
        PositionPath path;
        std::optional<DocumentSelection> selection;
        BlockGeometryRegistry *geometryRegistry = nullptr;
        std::function<void()> onActivate;
        bool showSelectionOverlay = true;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QColor primary = EditorTheme::light().primary;
    };
    BlockObjectSelectionSurface(Settings settings, std::unique_ptr<BlockRenderNode> child);
    ~BlockObjectSelectionSurface() override;

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const RowPointerEvent &event) override;
    void wheelEvent(const RowWheelEvent &event) override;
    void hoverEvent(const RowHoverEvent &event) override;
    RowHover hover() const override;
    bool keyEvent(const RowKeyEvent &event) override;

    bool isSelected() const;
    BlockRenderNode *child() const { return _child.get(); }
    const Settings &settings() const { return _settings; }
    bool hasLastTap() const;

    // The geometry answers of the entry, on the surface's own box.
    int offsetForLocalPosition(const QPointF &point) const;
    std::optional<QRectF> localCaretRectAt(int offset) const;
    std::optional<QRectF> localComposingRectForRange(int start, int end) const;

private:
    struct State;
    std::optional<QSizeF> laidOutSize() const;
    void registerEntry();
    void unregisterEntry();
    bool childHit(const QPointF &local) const;

    Settings _settings;
    std::unique_ptr<BlockRenderNode> _child;
    std::shared_ptr<State> _state; // lives on across rebuilds of the row
    bool _childHasPointer = false;
};

// Whether the selection covers the object's position range [0, 1] or is collapsed on it.
bool objectBlockSelected(const BlockNode &block, const BlockRenderContext &context);

// The standard wrapping of an object block's content.
std::unique_ptr<BlockRenderNode> withSelectableObjectBlock(const BlockNode &block, const BlockRenderContext &context,
                                                           const EditorViewContext &view,
                                                           std::unique_ptr<BlockRenderNode> child,
                                                           bool showSelectionOverlay = true,
                                                           std::function<void()> onActivate = {});

// The outline of a selected media frame: 2 wide in the primary colour, radius 12, no fill.
void paintMediaSelectionStroke(QPainter &painter, const QRectF &frame, const QColor &primary);

// The dashed outline of embed cards: dashes of 7, gaps of 4, radius 12, stroke 1.
struct DashedRRectBorderPainter {
    QColor color;
    double radius = 12;
    double strokeWidth = 1;
    double dashLength = 7;
    double gapLength = 4;
    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const DashedRRectBorderPainter &old) const { return old.color != color; }
};

} // namespace zorv::richtext
