/*
 * Creates a fixed-size text element at the point of a pointer-down, with no drag phase; other
 * events yield no result.
 */
#include "zorv_draw/tools/text_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

ToolResult TextTool::handleEvent(const CanvasEvent &event, CanvasController &controller) {
    if (event.type != CanvasEventType::pointerDown)
        return ToolResultNone{};
    TextElement::Fields f;
    f.position = event.worldPosition;
    f.text = QStringLiteral("Text");
    f.style = TextStyle::withDefaults(kFontSize);
    // An unset brush colour leaves the one from withDefaults in place. The font size always comes
    // from kFontSize, not from the brush.
    if (const StyleColor chosen = controller.brushSettings().color; chosen.isSet())
        f.style.color = Argb(chosen);
    f.maxWidth = kWidth;
    f.boxSize = QSizeF(kWidth, kHeight);
    f.textAlign = TextAlign::left;
    return ToolResultElement{TextElement::create(UuidGenerator::create(), std::move(f)), true};
}

} // namespace zorv::draw
