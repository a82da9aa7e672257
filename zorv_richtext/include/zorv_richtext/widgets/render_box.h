#pragma once
// View keys and render boxes of the editor view. A view key names one view (a text surface,
// a block row, a small control); whoever holds it reads the view's current box at the moment
// of asking, so answers follow scrolling and relayout without any invalidation.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {

// A laid-out box as it stands now.
struct RenderBoxGeometry {
    QSizeF size;
    QTransform transform; // local to global coordinates

    QRectF globalRect() const { return transform.mapRect(QRectF(QPointF(), size)); }
    QPointF globalOrigin() const { return transform.map(QPointF()); }
    QPointF localToGlobal(const QPointF &point) const { return transform.map(point); }
    QPointF globalToLocal(const QPointF &point) const { return transform.inverted().map(point); }
};

class ViewKey {
public:
    virtual ~ViewKey() = default;
    // None while the view has no mounted, laid-out box.
    virtual std::optional<RenderBoxGeometry> renderBox() const = 0;
};
using ViewKeyPtr = std::shared_ptr<const ViewKey>;

// A box of the editor's render tree: an offset inside its parent box and a size. A root box
// takes its transform from the view that shows it. A box that is detached, or whose parent
// is gone or detached, has no render box.
class RenderBox : public ViewKey {
public:
    using RootTransform = std::function<std::optional<QTransform>()>;

    std::optional<RenderBoxGeometry> renderBox() const override;

    void setParent(std::weak_ptr<const RenderBox> parent) { _parent = std::move(parent); }
    void setRootTransform(RootTransform transform) { _root = std::move(transform); }
    void setOffset(const QPointF &offset) { _offset = offset; }
    // Laid out from now on.
    void setSize(const QSizeF &size) {
        _size = size;
        _laidOut = true;
    }
    QPointF offset() const { return _offset; }
    QSizeF size() const { return _size; }
    bool isLaidOut() const { return _laidOut; }
    void detach();

private:
    std::optional<QTransform> transform() const;

    std::weak_ptr<const RenderBox> _parent;
    RootTransform _root;
    QPointF _offset;
    QSizeF _size;
    bool _laidOut = false;
    bool _detached = false;
};

} // namespace zorv::richtext
