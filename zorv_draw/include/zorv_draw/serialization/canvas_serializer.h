#pragma once
// Reads and writes the whiteboard document.
#include "zorv_draw/serialization/canvas_document.h"

#include <string_view>

namespace zorv::draw {

// What the document format needs of the canvas controller.
class CanvasDocumentTarget {
public:
    virtual ~CanvasDocumentTarget() = default;
    // In the layer manager's order.
    virtual QList<CanvasLayer> documentLayers() const = 0;
    // In element-list order.
    virtual QList<ElementPtr> documentElements() const = 0;
    // Replaces the layers (when the list is not empty, the first becoming active) and
    // the elements, clearing selection, preview, edits and history.
    virtual void loadDocument(const QList<CanvasLayer> &layers, const QList<ElementPtr> &elements) = 0;
};

// What the document format needs of the viewport controller.
class CanvasViewportTarget {
public:
    virtual ~CanvasViewportTarget() = default;
    virtual CanvasDocumentTarget &canvasController() = 0;
    // Nothing while the view has no size or without a scale.
    virtual void applyViewport(const DocumentViewport &viewport) = 0;
};

namespace CanvasSerializer {

// Arrays and objects nested deeper than this are refused: nothing this program writes
// comes near, and reading, copying and writing a document then stay within the stack.
constexpr int kMaxNesting = 512;

Json toJson(const CanvasDocumentTarget &canvas, const DocumentMetadata &metadata, const DocumentViewport &viewport);
Json toJsonWithView(CanvasViewportTarget &view, const DocumentMetadata &metadata, const DocumentViewport &viewport);
// Never changes the object handed in. Throws DocumentFormatException when the read cannot
// go on and JsonTypeError for a key of the wrong JSON type outside the elements.
DocumentParseResult fromJsonWithWarnings(const Json &object);
CanvasDocument fromJson(const Json &object);
// fromJson, then the layers and elements to the canvas and the viewport to the view.
CanvasDocument loadDocument(CanvasViewportTarget &view, const Json &object);
// One element object; an unknown or missing "type" gives an UnknownElement. Throws
// JsonTypeError when a key has the wrong JSON type.
ElementPtr elementFromJson(const Json &object);
// Decodes stored JSON text; refuses nesting deeper than kMaxNesting with a
// DocumentFormatException, and malformed text with the decoder's error.
Json decodeText(std::string_view text);

} // namespace CanvasSerializer

} // namespace zorv::draw
