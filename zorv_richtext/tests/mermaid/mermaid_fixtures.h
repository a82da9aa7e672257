#pragma once
// Builders shared by the diagram engine's tests.
#include "mermaid/layout/dagre_layout.h"
#include "mermaid/mermaid_render.h"
#include "mermaid/models/mermaid_style.h"
#include "mermaid/parser/flowchart_parser.h"
#include "mermaid/parser/mermaid_parser.h"

#include <QDir>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace zorv::richtext::mermaid::test {

// A radar curve's outline: corners around the centre jumping between the middle and the rim.
inline QPainterPath spikyOutline(QPointF centre, double radius, int corners, int seed, bool closed = true) {
    QPainterPath path;
    for (int k = 0; k < corners; ++k) {
        const double r = radius * double((k * 7 + seed * 3) % 10) / 9.0;
        const double a = double(k) * 2 * M_PI / corners - M_PI / 2;
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (k == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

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

// One small diagram of every kind with its own painter, with Chinese labels: name and code.
inline std::vector<std::pair<QString, QString>> diagramKindSamples() {
    return {
        {QStringLiteral("flowchart"), QStringLiteral("flowchart LR\nA[开始] --> B{判断}\nB -->|是| C[结束]")},
        {QStringLiteral("sequence"), QStringLiteral("sequenceDiagram\nactor U as 用户\nparticipant S as 服务器\nU->>S: 登录\nS-->>U: 令牌")},
        {QStringLiteral("gantt"), QStringLiteral("gantt\ndateFormat YYYY-MM-DD\nsection 开发\n设计 : a1, 2024-03-01, 3d\n实现 : after a1, 5d")},
        {QStringLiteral("timeline"), QStringLiteral("timeline\ntitle 历史\n2002 : 创立\n2004 : 上线 : 第一版\n: 用户破万\n2005 : 融资")},
        {QStringLiteral("mindmap"), QStringLiteral("mindmap\n  root((中心))\n    分支一\n      叶子\n    分支二\n    {{六边形}}")},
        {QStringLiteral("kanban"), QStringLiteral("kanban\ntodo[待办] wip:2\n    t1[写文档] @{ assigned: 设计组, ticket: MC-1, priority: 'High' }\ndone[完成]\n    t2[发布]")},
        {QStringLiteral("pie"), QStringLiteral("pie title 宠物\n\"狗\" : 386\n\"猫\" : 85")},
        {QStringLiteral("radar"), QStringLiteral("radar-beta\naxis 前端, 后端, 设计\ncurve 甲{4, 3, 5}\nmax 5")},
        {QStringLiteral("xy"), QStringLiteral("xychart-beta\nx-axis [一月, 二月, 三月]\nbar [20, 45, 80]")},
    };
}

} // namespace zorv::richtext::mermaid::test
