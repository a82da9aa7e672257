#pragma once
// Embedded views on the board: light nodes the canvas paints under its own transform (so they
// scale and turn with the board) and hands pointer input to, the builders that make them by
// type key, and the process's registry of those builders.
#include "zorv_draw/elements/widget_elements.h"

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>

class QPainter;

namespace zorv::draw {

class CanvasController;

// Increasing detail.
enum class CanvasWidgetRenderDetail { color, colorWithText, thumbnail, full };

struct CanvasWidgetBuildContext {
    CanvasController *controller = nullptr;
    bool isSelected = false;
    CanvasWidgetRenderDetail detail = CanvasWidgetRenderDetail::full;
};

// One embedded view. Coordinates are the node's own: its layout size, before the canvas scales it.
class CanvasEmbeddedView {
public:
    virtual ~CanvasEmbeddedView();
    // The canvas calls it with a new version of the element (or context); the node keeps its state.
    virtual void update(const CanvasWidgetElement &element, const CanvasWidgetBuildContext &context);
    virtual void paint(QPainter &painter, QSizeF layoutSize) = 0;
    // A primary press the canvas leaves to the view; the view keeps the pointer until it travels
    // 18 px, then loses it through pointerCancel.
    virtual void pointerPress(int pointer, QPointF local);
    virtual void pointerMove(int pointer, QPointF local);
    virtual void pointerRelease(int pointer, QPointF local);
    virtual void pointerCancel(int pointer);

    // The host's way to paint the view again (an animation of its own); none outside a host.
    void setRepaintRequest(std::function<void()> request) { _repaintRequest = std::move(request); }

protected:
    void requestRepaint() const {
        if (_repaintRequest)
            _repaintRequest();
    }

private:
    std::function<void()> _repaintRequest;
};

class WidgetElementBuilder {
public:
    virtual ~WidgetElementBuilder();
    // At full detail.
    virtual std::unique_ptr<CanvasEmbeddedView> build(const CanvasWidgetElement &element,
                                                      const CanvasWidgetBuildContext &context) = 0;
    // At a lower detail; context.detail says which.
    virtual std::unique_ptr<CanvasEmbeddedView> buildPreview(const CanvasWidgetElement &element,
                                                             const CanvasWidgetBuildContext &context);
    // The host draws the blue frame around the selected view.
    virtual bool wantsSelectionFrame() const { return false; }
};

// Builders by type key, for the process; registering again replaces, nothing is removed.
namespace WidgetElementRegistry {
void registerBuilder(const QString &type, std::shared_ptr<WidgetElementBuilder> builder);
std::shared_ptr<WidgetElementBuilder> getBuilder(const QString &type);
} // namespace WidgetElementRegistry

} // namespace zorv::draw
