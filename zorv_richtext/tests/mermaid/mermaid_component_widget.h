#pragma once
// A thin widget that shows one diagram component, as the editor view will: lays it out at
// the widget's width, paints it, runs its after-frame callbacks after each paint and hands
// it wheel and mouse events (a wheel nobody claims goes on to the parent). The component must
// outlive the widget, which unmounts it when it is destroyed.
#include "widgets/mermaid/mermaid_component.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <vector>

namespace zorv::richtext::mermaid::test {

class MermaidComponentWidget : public QWidget, public MermaidComponentHost {
public:
    explicit MermaidComponentWidget(MermaidComponent &component, QWidget *parent = nullptr)
        : QWidget(parent), _component(component) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        _component.mount(this);
    }
    ~MermaidComponentWidget() override { _component.unmount(); }

    // The height the component may take; unbounded by default.
    void setMaxHeight(double maxHeight) { _maxHeight = maxHeight; }
    // Lays the component out at the widget's width and resizes the widget to its height.
    QSizeF relayout() {
        const QSizeF size = _component.layout(MermaidConstraints{double(width()), _maxHeight});
        if (int(std::ceil(size.height())) != height())
            resize(width(), std::max(1, int(std::ceil(size.height()))));
        ++_layouts;
        return size;
    }
    int layoutCount() const { return _layouts; }
    int pendingCallbacks() const { return int(_callbacks.size()); }
    int focusRequests() const { return _focusRequests; }
    Qt::CursorShape lastCursor() const { return _cursor; }
    // Paints a frame into an image (as the screen would) and runs what waited for it.
    QImage renderFrame() {
        QImage image(size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        _component.paint(painter);
        painter.end();
        runPostFrameCallbacks();
        return image;
    }
    void runPostFrameCallbacks() {
        std::vector<std::function<void()>> callbacks;
        callbacks.swap(_callbacks);
        for (auto &callback : callbacks)
            callback();
    }

    // MermaidComponentHost
    void requestRepaint() override { update(); }
    void requestRebuild() override {
        relayout();
        update();
    }
    void addPostFrameCallback(std::function<void()> callback) override {
        _callbacks.push_back(std::move(callback));
        update();
    }
    void requestFocus() override {
        ++_focusRequests;
        setFocus(Qt::OtherFocusReason);
    }
    void setCursor(Qt::CursorShape shape) override {
        _cursor = shape;
        QWidget::setCursor(shape);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _component.paint(painter);
        painter.end();
        // After the frame, never inside it.
        if (!_callbacks.empty())
            QTimer::singleShot(0, this, [this] { runPostFrameCallbacks(); });
    }
    void resizeEvent(QResizeEvent *) override {
        if (!_inLayout) {
            _inLayout = true;
            relayout();
            _inLayout = false;
        }
    }
    void wheelEvent(QWheelEvent *event) override {
        MermaidPointerSignalResolver resolver;
        // A notch (120) counts as a scroll of 100 logical pixels; down is positive.
        const QPointF delta = !event->pixelDelta().isNull() ? -QPointF(event->pixelDelta())
                                                            : -QPointF(event->angleDelta()) * (100.0 / 120.0);
        _component.wheel(MermaidWheelEvent{event->position(), delta, &resolver});
        if (resolver.resolve())
            event->accept();
        else
            event->ignore();
    }
    void mousePressEvent(QMouseEvent *event) override { forward(MermaidPointerEvent::Type::press, event); }
    void mouseMoveEvent(QMouseEvent *event) override { forward(MermaidPointerEvent::Type::move, event); }
    void mouseReleaseEvent(QMouseEvent *event) override { forward(MermaidPointerEvent::Type::release, event); }
    void enterEvent(QEnterEvent *event) override {
        _component.pointer(MermaidPointerEvent{MermaidPointerEvent::Type::enter, event->position(), Qt::NoButton});
    }
    void leaveEvent(QEvent *) override {
        _component.pointer(MermaidPointerEvent{MermaidPointerEvent::Type::leave, QPointF(), Qt::NoButton});
    }

private:
    void forward(MermaidPointerEvent::Type type, QMouseEvent *event) {
        if (_component.pointer(MermaidPointerEvent{type, event->position(), event->buttons()}))
            event->accept();
        else
            event->ignore();
    }

    MermaidComponent &_component;
    double _maxHeight = kMermaidUnbounded;
    std::vector<std::function<void()>> _callbacks;
    int _layouts = 0;
    int _focusRequests = 0;
    Qt::CursorShape _cursor = Qt::ArrowCursor;
    bool _inLayout = false;
};

} // namespace zorv::richtext::mermaid::test
