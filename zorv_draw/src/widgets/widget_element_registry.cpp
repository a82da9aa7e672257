/*
 * Keeps one process-wide table from widget type name to a shared builder, which registerBuilder
 * fills and getBuilder reads, and supplies the defaults: a view ignores updates and pointer input,
 * and a preview is the ordinary build.
 */
#include "zorv_draw/widgets/widget_element_registry.h"

#include <QHash>

namespace zorv::draw {

CanvasEmbeddedView::~CanvasEmbeddedView() = default;
void CanvasEmbeddedView::update(const CanvasWidgetElement &, const CanvasWidgetBuildContext &) {}
void CanvasEmbeddedView::pointerPress(int, QPointF) {}
void CanvasEmbeddedView::pointerMove(int, QPointF) {}
void CanvasEmbeddedView::pointerRelease(int, QPointF) {}
void CanvasEmbeddedView::pointerCancel(int) {}

WidgetElementBuilder::~WidgetElementBuilder() = default;

std::unique_ptr<CanvasEmbeddedView> WidgetElementBuilder::buildPreview(const CanvasWidgetElement &element,
                                                                       const CanvasWidgetBuildContext &context) {
    return build(element, context);
}

namespace {
QHash<QString, std::shared_ptr<WidgetElementBuilder>> &widgetRegistryBuilders() {
    // Constructed on first use, so a registration made during static initialisation still finds a
    // ready table.
    static QHash<QString, std::shared_ptr<WidgetElementBuilder>> builders;
    return builders;
}
} // namespace

void WidgetElementRegistry::registerBuilder(const QString &type, std::shared_ptr<WidgetElementBuilder> builder) {
    // A second builder for the same type replaces the first.
    widgetRegistryBuilders().insert(type, std::move(builder));
}

std::shared_ptr<WidgetElementBuilder> WidgetElementRegistry::getBuilder(const QString &type) {
    // An unknown type yields a null pointer.
    return widgetRegistryBuilders().value(type);
}

} // namespace zorv::draw
