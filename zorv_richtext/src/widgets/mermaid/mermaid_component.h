#pragma once
// The light render components of the diagram views: each lays itself out under
// constraints, paints with a QPainter and takes pointer events through a small interface.
// They are not widgets: a host (the editor view, or a thin widget) shows them, repaints
// them and runs their after-frame callbacks.
#include "zorv_richtext/widgets/block_render_node.h"

#include <QPointF>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <limits>

class QPainter;

namespace zorv::richtext::mermaid {

inline constexpr double kMermaidUnbounded = std::numeric_limits<double>::infinity();

struct MermaidConstraints {
    double maxWidth = kMermaidUnbounded;
    double maxHeight = kMermaidUnbounded;

    static bool isBounded(double extent) { return extent == extent && extent < kMermaidUnbounded; }
};

// Gives a pointer signal to the first handler registered for it, so that a scrolling area
// around a component that claimed the signal does not act on it as well: the editor view's.
using MermaidPointerSignalResolver = richtext::PointerSignalResolver;

struct MermaidWheelEvent {
    QPointF position;    // in the receiving component's coordinates
    QPointF scrollDelta; // logical pixels, positive when scrolling down or right
    MermaidPointerSignalResolver *resolver = nullptr;
};

struct MermaidPointerEvent {
    enum class Type { press, move, release, enter, leave };
    Type type = Type::move;
    QPointF position;
    Qt::MouseButtons buttons;
};

class MermaidComponentHost {
public:
    virtual ~MermaidComponentHost() = default;
    virtual void requestRepaint() = 0;
    // Lays the components out again, then repaints.
    virtual void requestRebuild() = 0;
    // Runs the callback once after the next frame has been drawn (never inside it).
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    virtual void requestFocus() = 0;
    virtual void setCursor(Qt::CursorShape shape) = 0;
    // The widest a view may be when its parent leaves the width open.
    virtual double screenWidth() const { return 1920; }
};

class MermaidComponent {
public:
    MermaidComponent() = default;
    virtual ~MermaidComponent();
    MermaidComponent(const MermaidComponent &) = delete;
    MermaidComponent &operator=(const MermaidComponent &) = delete;

    void mount(MermaidComponentHost *host);
    void unmount();
    bool isShown() const { return _host != nullptr; }
    MermaidComponentHost *host() const { return _host; }

    // Builds what the component shows for the constraints and returns its size.
    virtual QSizeF layout(const MermaidConstraints &constraints) = 0;
    // Paints in the component's own coordinates, from (0, 0) to its size.
    virtual void paint(QPainter &painter) const = 0;
    // True when the component took the event.
    virtual bool wheel(const MermaidWheelEvent &event);
    virtual bool pointer(const MermaidPointerEvent &event);
    QSizeF size() const { return _size; }

protected:
    virtual void mounted() {}
    virtual void unmounting() {}
    void setSize(const QSizeF &size) { _size = size; }

private:
    MermaidComponentHost *_host = nullptr;
    QSizeF _size;
};

} // namespace zorv::richtext::mermaid
