#pragma once
// The view of one diagram: parses its code, lays it out with the layout of its kind and
// paints it with the painter of its kind over the style's background, on a box at least
// as large as the drawing. A failure shows what the error builder makes of its text.
#include "mermaid/mermaid_render.h"
#include "widgets/mermaid/mermaid_component.h"

#include <memory>
#include <optional>

namespace zorv::richtext::mermaid {

struct MermaidDiagramConfiguration {
    QString code;
    MermaidStylePtr style;
    // The available size handed to the layout, and the least size of the painted box.
    double width = 0;
    double height = 0;
    std::function<std::unique_ptr<MermaidComponent>(const QString &errorText)> errorBuilder;
    // The code already parsed and laid out with the style, when the caller has it.
    std::shared_ptr<const MermaidRenderedDiagram> diagram;
};

class MermaidDiagram final : public MermaidComponent {
public:
    explicit MermaidDiagram(MermaidDiagramConfiguration configuration);
    ~MermaidDiagram() override;

    // The same code with the very same style object changes nothing; anything else makes
    // the next layout parse again.
    void setConfiguration(MermaidDiagramConfiguration configuration);
    const MermaidDiagramConfiguration &configuration() const { return _configuration; }

    QSizeF layout(const MermaidConstraints &constraints) override;
    void paint(QPainter &painter) const override;

    const std::optional<QString> &error() const { return _error; }
    // The last successful render: kept, but not shown, while an error stands.
    const MermaidRenderedDiagram *diagram() const { return _diagram ? &*_diagram : nullptr; }
    QSizeF layoutSize() const { return _diagram ? _diagram->layoutSize : QSizeF(0, 0); }
    int parseCount() const { return _parseCount; }
    const MermaidComponent *errorView() const { return _errorView.get(); }

protected:
    void mounted() override;
    void unmounting() override;

private:
    void parseDiagram();

    MermaidDiagramConfiguration _configuration;
    std::optional<MermaidRenderedDiagram> _diagram;
    std::optional<QString> _error;
    std::optional<double> _lastWidth;
    std::unique_ptr<MermaidComponent> _errorView;
    QString _errorViewText;
    int _parseCount = 0;
};

} // namespace zorv::richtext::mermaid
