#pragma once
// Builders shared by the diagram engine's tests.
#include "mermaid/layout/dagre_layout.h"
#include "mermaid/mermaid_render.h"
#include "mermaid/models/mermaid_style.h"
#include "mermaid/parser/flowchart_parser.h"
#include "mermaid/parser/mermaid_parser.h"

#include <QDir>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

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

// A flowchart with every shape, labelled, dotted, thick and backward edges, Chinese and emoji.
inline QString sampleFlowchartCode() {
    return QStringLiteral("flowchart TD\n"
                          "A[开始 Start] --> B{Is it?}\n"
                          "B -->|Yes| C([Stadium])\n"
                          "B -.->|否| D((圆))\n"
                          "C ==> E[(Database)]\n"
                          "D --> F{{Hex 🚀}}\n"
                          "E --> G[/In/]\n"
                          "F -x-> H[\\Out\\]\n"
                          "G --> I[/Trap\\]\n"
                          "H -o-> J[[Sub]]\n"
                          "I --> K>Flag]\n"
                          "J --> L(Round)\n"
                          "K --> A\n"
                          "style L fill:#ff8a65,stroke:#bf360c\n");
}

// Saves the picture in the test's working folder and answers its path.
inline QString saveCapture(const QImage &image, const QString &name) {
    const QString path = QDir::current().absoluteFilePath(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    std::printf("capture: %s\n", qPrintable(path));
    return path;
}

inline QRgb pixelAt(const QImage &image, double x, double y) {
    return image.pixel(int(x), int(y));
}

} // namespace zorv::richtext::mermaid::test
