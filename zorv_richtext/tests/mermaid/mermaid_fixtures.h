#pragma once
// Builders shared by the diagram engine's tests.
#include "mermaid/layout/dagre_layout.h"
#include "mermaid/mermaid_render.h"
#include "mermaid/models/mermaid_style.h"
#include "mermaid/parser/flowchart_parser.h"
#include "mermaid/parser/mermaid_parser.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

namespace zorv::richtext::mermaid::test {

// The flowchart of the code (lines joined with line feeds); fails the test when it does not parse.
inline MermaidDiagramData flowchart(const QStringList &lines) {
    std::optional<MermaidParseResult> result = MermaidParser::parseWithData(lines.join(u'\n'));
    EXPECT_TRUE(result.has_value()) << lines.join(u'\n').toStdString();
    return result ? std::move(result->data) : MermaidDiagramData{};
}

// Parsed and laid out by the layered layout; the size in *size when given.
inline std::shared_ptr<MermaidDiagramData> laidOutFlowchart(const QStringList &lines, QSizeF *size = nullptr) {
    auto data = std::make_shared<MermaidDiagramData>(flowchart(lines));
    DagreLayout layout;
    const QSizeF laidOut = layout.computeLayout(*data, *MermaidStyle::dark(), QSizeF(960, 540));
    if (size)
        *size = laidOut;
    return data;
}

inline const MermaidNode &nodeOf(const MermaidDiagramData &data, const QString &id) {
    const MermaidNode *node = data.getNode(id);
    EXPECT_NE(node, nullptr) << id.toStdString();
    static const MermaidNode missing;
    return node ? *node : missing;
}

inline QRgb pixelAt(const QImage &image, double x, double y) {
    return image.pixel(int(x), int(y));
}

} // namespace zorv::richtext::mermaid::test
