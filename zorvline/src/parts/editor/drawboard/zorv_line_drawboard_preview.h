#pragma once
// A drawboard preview controller's board, drawn read-only and without input:
// zoomed to fit its content with a margin (or at the saved viewport), on a
// background with an optional dot grid. Embedded views (note cards, mind-map
// nodes) are painted through a slot that the drawboard editor fills; until then
// they show as plain boxes with their title.
#include <QColor>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

namespace draw {
class CanvasWidgetElement;
}
class ZorvLineDrawboardPreviewController;

struct DrawboardPreviewSlots {
    // Paints an embedded view in world coordinates; false leaves it to the stand-in.
    std::function<bool(QPainter &painter, const draw::CanvasWidgetElement &element)> paintWidgetElement;
    static DrawboardPreviewSlots &instance();
};

class ZorvLineDrawboardPreview : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QColor> backgroundColor; // none: 0xFFFBFCFD
        bool showGrid = true;
        bool useSavedViewport = false;
        double fitPadding = 18;
        // Strokes and texts without a colour of their own; none: black.
        std::optional<QColor> inkColor;
    };
    ZorvLineDrawboardPreview(std::shared_ptr<ZorvLineDrawboardPreviewController> controller, Options options,
                             QWidget *parent = nullptr);

    ZorvLineDrawboardPreviewController *controller() const { return _controller.get(); }
    void setBackgroundColor(std::optional<QColor> color);
    void setInkColor(std::optional<QColor> color);
    // World to view at a view size.
    QTransform worldTransform(QSizeF size) const;
    // Paints the preview at a size (also used for captures and tests).
    void paintPreview(QPainter &painter, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<ZorvLineDrawboardPreviewController> _controller;
    Options _options;
};

} // namespace zorv
