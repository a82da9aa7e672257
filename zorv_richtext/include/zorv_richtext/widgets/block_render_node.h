#pragma once
// What a block renderer makes: the light render node of one row of the editor view. A node
// lays itself out at a width, paints itself and registers the geometry of what it lays out
// with the editor's geometry registry. It is not a widget: the editor view paints every row
// itself and holds nodes only for the rows it builds.
#include "zorv_richtext/widgets/render_box.h"

#include <QRectF>

#include <functional>
#include <memory>

class QPainter;

namespace zorv::richtext {

// What a mounted node may ask of the view that shows it.
class RenderNodeHost {
public:
    virtual ~RenderNodeHost() = default;
    // Repaints a rectangle given in the box's own coordinates.
    virtual void repaintBox(const RenderBox &box, const QRectF &localRect) = 0;
    // Runs the callback once after the current frame (never inside it).
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
};

class BlockRenderNode {
public:
    BlockRenderNode();
    virtual ~BlockRenderNode();
    BlockRenderNode(const BlockRenderNode &) = delete;
    BlockRenderNode &operator=(const BlockRenderNode &) = delete;

    // The node's box; the boxes of its parts hang below it.
    const std::shared_ptr<RenderBox> &box() const { return _box; }

    // Called once the node has its place in the view, before its first layout. The node
    // registers its geometry here; a previous node of the same row (made before the row's
    // inputs changed) is handed over so that state living between rebuilds (the caret's
    // blink, a view key) carries on.
    virtual void mount(RenderNodeHost &host, BlockRenderNode *previous);
    // Called when the row is dropped; the node unregisters what it registered.
    virtual void unmount();
    // Lays the node out at the width and returns its height; sizes its boxes.
    virtual double layout(double width) = 0;
    // Paints in the node's coordinates; the clip is the part that needs painting.
    virtual void paint(QPainter &painter, const QRectF &clip) const = 0;

protected:
    RenderNodeHost *host() const { return _host; }

private:
    std::shared_ptr<RenderBox> _box;
    RenderNodeHost *_host = nullptr;
};

} // namespace zorv::richtext
