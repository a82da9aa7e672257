#pragma once
// What a block renderer makes: the light render node of one row of the editor view. A node
// lays itself out at a width, paints itself and registers the geometry of what it lays out
// with the editor's geometry registry. It is not a widget: the editor view paints every row
// itself, holds nodes only for the rows it builds and hands them the pointer, wheel and key
// events that reach them.
#include "zorv_richtext/widgets/render_box.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zorv::richtext {

class BlockRenderNode;

enum class RowPointerDevice { mouse, touch, stylus, unknown };

// A raw pointer event as a row sees it.
struct RowPointerEvent {
    enum class Kind { down, move, up, cancel };
    Kind kind = Kind::move;
    int pointer = 0; // the same for every event of one press
    RowPointerDevice device = RowPointerDevice::mouse;
    Qt::MouseButtons buttons;        // held after the event
    Qt::MouseButton button = Qt::NoButton; // the button that went down or up
    Qt::KeyboardModifiers modifiers;
    QPointF localPosition;  // in the node's box
    QPointF globalPosition; // as the geometry registry reads points
    qint64 timeMs = 0;

    // A mouse is primary with its primary button down and its secondary button up; other
    // pointers always are.
    bool isPrimary() const {
        return device != RowPointerDevice::mouse ||
               ((buttons & Qt::LeftButton) && !(buttons & Qt::RightButton));
    }
};

// Gives a wheel step to the first handler registered for it: the row that claims it acts, and
// the editor does not scroll.
class PointerSignalResolver {
public:
    void registerHandler(std::function<void()> handler) {
        if (!_handler)
            _handler = std::move(handler);
    }
    bool isClaimed() const { return bool(_handler); }
    // Runs the first handler; false when none registered.
    bool resolve() {
        if (!_handler)
            return false;
        std::function<void()> handler = std::move(_handler);
        _handler = nullptr;
        handler();
        return true;
    }

private:
    std::function<void()> _handler;
};

struct RowWheelEvent {
    QPointF localPosition;
    QPointF globalPosition;
    QPointF scrollDelta; // logical pixels, positive when scrolling down or right
    Qt::KeyboardModifiers modifiers;
    PointerSignalResolver *resolver = nullptr;
};

// The pointer moving over a row without a button; exit when it leaves the row.
struct RowHoverEvent {
    enum class Kind { move, exit };
    Kind kind = Kind::move;
    QPointF localPosition;
    QPointF globalPosition;
};

// What a row wants shown while the pointer is over it.
struct RowHover {
    std::optional<Qt::CursorShape> cursor; // none: the editor's text cursor
    QString toolTip;
};

struct RowKeyEvent {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat = false;
};

// What a mounted node may ask of the view that shows it.
class RenderNodeHost {
public:
    virtual ~RenderNodeHost() = default;
    // Repaints a rectangle given in the box's own coordinates.
    virtual void repaintBox(const RenderBox &box, const QRectF &localRect) = 0;
    // Runs the callback once after the current frame (never inside it).
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    // The node's height may have changed: it is laid out again in the next frame, and the
    // rows below it move in that same frame.
    virtual void requestLayout(BlockRenderNode &) {}
    // A control inside the node holds the keyboard: keys go to the node first until it
    // releases them, is unmounted or another node asks.
    virtual void requestKeyFocus(BlockRenderNode &) {}
    virtual void releaseKeyFocus(BlockRenderNode &) {}
    // The node's cursor or tooltip changed while the pointer is over it.
    virtual void hoverChanged(BlockRenderNode &) {}
    // A node replacing another of the same row takes over its pointer, hover and key focus;
    // an unmounted node loses them.
    virtual void nodeMounted(BlockRenderNode &, BlockRenderNode * /*previous*/) {}
    virtual void nodeUnmounted(BlockRenderNode &) {}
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

    // ---- events ----
    // A down that returns true takes the pointer: its moves and its up come to this node
    // until the up or a cancel, wherever they happen. The editor's selection handling sees
    // every event as well, apart from presses in selection-exclusion areas.
    virtual bool pointerEvent(const RowPointerEvent &event);
    // A node that wants the wheel step registers a handler with the event's resolver.
    virtual void wheelEvent(const RowWheelEvent &event);
    virtual void hoverEvent(const RowHoverEvent &event);
    // What the pointer over the node shows; read after every hover event.
    virtual RowHover hover() const { return {}; }
    // Keys while the node holds key focus; true when taken.
    virtual bool keyEvent(const RowKeyEvent &event);
    // The keys went elsewhere (a press outside the node, another node asked for them).
    virtual void keyFocusLost() {}

protected:
    RenderNodeHost *host() const { return _host; }

private:
    std::shared_ptr<RenderBox> _box;
    RenderNodeHost *_host = nullptr;
};

} // namespace zorv::richtext
