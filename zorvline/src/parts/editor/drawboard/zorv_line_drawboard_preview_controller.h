#pragma once
// A drawboard document loaded once, read-only, for a preview: its layers and
// elements, the viewport it was saved with, and whether anything drawable came
// out. Bad content never throws: it leaves the preview empty and marked failed
// ("画板内容为空", "画板内容格式无效" or "画板内容解析失败").
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/layers/canvas_layer.h"
#include "zorv_draw/serialization/canvas_document.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorv {

class ZorvLineDrawboardPreviewController {
public:
    explicit ZorvLineDrawboardPreviewController(const std::optional<QString> &content);

    bool failed() const { return _failed; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    const QList<draw::CanvasLayer> &layers() const { return _layers; }
    const QList<draw::ElementPtr> &elements() const { return _elements; }
    const draw::DocumentViewport &initialViewport() const { return _initialViewport; }

    // Visible, opacity above 0, of a drawable kind, not blank text, with bounds of
    // positive width or height.
    int renderableElementCount() const;
    bool hasRenderableContent() const { return renderableElementCount() > 0; }
    // The union of the bounds of every visible element with positive width or height.
    std::optional<draw::Rect> contentBounds() const;

    // The same board with these elements (pictures loaded for an export).
    void replaceElements(QList<draw::ElementPtr> elements) {
        if (!_disposed)
            _elements = std::move(elements);
    }
    // Releases the loaded board; a second call does nothing.
    void dispose();
    bool isDisposed() const { return _disposed; }
    // Marks the preview failed and empties it (a view that cannot show it).
    void markFailed(const QString &message);

private:
    void load(const std::optional<QString> &content);

    QList<draw::CanvasLayer> _layers;
    QList<draw::ElementPtr> _elements;
    draw::DocumentViewport _initialViewport;
    bool _failed = false;
    bool _disposed = false;
    std::optional<QString> _errorMessage;
};

} // namespace zorv
