#pragma once
// The rendered diagram inside a diagram code block: a rounded frame whose height follows
// the width, filled with the diagram background, in which the diagram view sits under a
// pan-and-zoom transformation. A new code, frame or content size fits the whole diagram in,
// centred, after the next frame; the wheel zooms about the pointer and is taken from any
// scrolling area around.
#include "widgets/mermaid/mermaid_diagram.h"
#include "widgets/mermaid/mermaid_view_theme.h"

#include <QTransform>

namespace zorv::richtext::mermaid {

// The result of one successful render of a code block.
struct MermaidPreviewData {
    QString code;
    QString theme;
    MermaidStylePtr style;
    QSizeF contentSize;
    // The laid-out diagram of the code and style, when the render kept it: the preview
    // paints it instead of parsing and laying out again.
    std::shared_ptr<const MermaidRenderedDiagram> diagram;
};

struct MermaidFitKey {
    QString code;
    QString theme;
    double viewportWidth = 0;
    double viewportHeight = 0;
    double contentWidth = 0;
    double contentHeight = 0;

    friend bool operator==(const MermaidFitKey &, const MermaidFitKey &) = default;
};
size_t qHash(const MermaidFitKey &key, size_t seed = 0);

class MermaidPreviewViewport final : public MermaidComponent {
public:
    MermaidPreviewViewport(MermaidPreviewData data, MermaidViewTheme theme);
    ~MermaidPreviewViewport() override;

    // A new code or content size clears both fit keys, so the next layout fits again.
    void setPreviewData(MermaidPreviewData data);
    void setTheme(MermaidViewTheme theme) { _theme = std::move(theme); }
    const MermaidPreviewData &previewData() const { return _data; }

    QSizeF layout(const MermaidConstraints &constraints) override;
    void paint(QPainter &painter) const override;
    bool wheel(const MermaidWheelEvent &event) override;
    bool pointer(const MermaidPointerEvent &event) override;

    static double resolveViewportHeight(const MermaidConstraints &constraints, double viewportWidth);
    static double fitScaleFor(const QSizeF &content, const QSizeF &viewport);
    // Scaled by the fit scale and centred.
    static QTransform buildFitMatrix(const QSizeF &content, const QSizeF &viewport);
    static constexpr double kMaximumScale = 5;

    void scheduleFitToView(const MermaidFitKey &key);
    // Scales about the point (viewport coordinates), within the minimum scale and 5.
    void zoomAt(const QPointF &focalPoint, double factor);

    const QTransform &transformation() const { return _transformation; }
    void setTransformation(const QTransform &transformation) { _transformation = transformation; }
    double minimumScale() const { return _minimumScale; }
    const std::optional<MermaidFitKey> &appliedFitKey() const { return _appliedFitKey; }
    const std::optional<MermaidFitKey> &pendingFitKey() const { return _pendingFitKey; }
    const MermaidDiagram &diagramView() const { return *_diagram; }
    // The largest scale along either axis of the transformation.
    static double maxScaleOnAxis(const QTransform &transformation);

protected:
    void mounted() override;
    void unmounting() override;

private:
    void resolvePointerSignal(const MermaidWheelEvent &event);
    MermaidDiagramConfiguration diagramConfiguration() const;

    MermaidPreviewData _data;
    MermaidViewTheme _theme;
    std::unique_ptr<MermaidDiagram> _diagram;
    QTransform _transformation;
    std::optional<MermaidFitKey> _appliedFitKey;
    std::optional<MermaidFitKey> _pendingFitKey;
    double _minimumScale = 0.05;
    std::optional<QPointF> _panFrom;
    // Guards after-frame callbacks against a viewport destroyed meanwhile.
    std::shared_ptr<MermaidPreviewViewport *> _alive;
};

// The diagram view's error builder in the preview: the text centred, padded 16, in the
// small body style of the theme's error colour.
std::unique_ptr<MermaidComponent> buildMermaidInlineError(const MermaidViewTheme &theme, const QString &errorText);

} // namespace zorv::richtext::mermaid
