#pragma once
// The interface of every canvas tool and the results a tool answers an event with.
#include "zorv_draw/elements/canvas_element.h"

#include <QString>

#include <variant>

namespace zorv::draw {

class CanvasController;
struct CanvasEvent;

// The tool did not act on the event.
struct ToolResultNone {};
// The tool acted on the event and has nothing for the controller to apply.
struct ToolResultConsumed {};
// Show the element as the preview (drawn over the document, not part of it); null removes it.
struct ToolResultPreview {
    ElementPtr element;
};
// Insert the element in front on the active layer. A new text element is fitted to its text
// and opened for editing; any other element, with selectAfterInsert, becomes the only
// selected element and the "select" tool becomes active.
struct ToolResultElement {
    ElementPtr element;
    bool selectAfterInsert = true;
};

using ToolResult = std::variant<ToolResultNone, ToolResultConsumed, ToolResultPreview, ToolResultElement>;

class CanvasTool {
public:
    virtual ~CanvasTool();
    // The key in the tool manager.
    virtual QString id() const = 0;
    // English, for people.
    virtual QString name() const = 0;
    virtual ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) = 0;
    // Abandons the gesture in progress; changes already applied stay.
    virtual void cancel(CanvasController &controller);
    // Called on the tool that stops being the active tool.
    virtual void onDeactivate(CanvasController &controller);
    // Turns changes the tool applied without history into history entries.
    virtual void commitPendingChanges(CanvasController &controller);
};

using CanvasToolPtr = std::shared_ptr<CanvasTool>;

} // namespace zorv::draw
