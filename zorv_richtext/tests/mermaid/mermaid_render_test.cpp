// The headless road from code to a picture, shared by the views.
#include "mermaid_fixtures.h"

#include "mermaid/painter/mermaid_painter.h"

#include <QElapsedTimer>
#include <QPainter>

namespace zorv::richtext::mermaid {
namespace {

// The road returns the picture together with the diagram it was drawn from, so size, style and
// parsed data can be compared with the image. The style is compared by address: the theme name
// must lead to the same shared object that MermaidStyle::forest() returns.
TEST(MermaidRender, CodeAndThemeInPictureOut) {
    const MermaidImage out = renderMermaidImage(QStringLiteral("graph LR\nA[开始] -->|go 🚀| B{Is it?}"), QStringLiteral("forest"));
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_TRUE(out.error.isEmpty());
    EXPECT_EQ(out.diagram->style.get(), MermaidStyle::forest().get());
    EXPECT_EQ(out.diagram->result->data.type, DiagramType::flowchart);
    EXPECT_EQ(out.diagram->result->data.nodes.size(), 2u);
    EXPECT_GT(out.diagram->layoutSize.width(), 0);
    // The size is rounded up so that a fractional last pixel is not cut off.
    EXPECT_EQ(out.image.width(), int(std::ceil(out.diagram->contentSize().width())));
    EXPECT_EQ(out.image.pixel(1, 1), 0xFFF1F8E9u);

    const MermaidImage twice = renderMermaidImage(QStringLiteral("graph TD\nA-->B"), QStringLiteral("light"), 2.0);
    ASSERT_TRUE(twice.ok());
    // The scale is applied before rounding up: a width of 100.3 gives 201 at scale 2, not the 202
    // that rounding first would give.
    EXPECT_EQ(twice.image.width(), int(std::ceil(twice.diagram->contentSize().width() * 2)));
}

TEST(MermaidRender, SampleFlowchartInEveryTheme) {
    for (const char *theme : {"default", "light", "forest", "neutral"}) {
        const MermaidImage out = renderMermaidImage(test::sampleFlowchartCode(), QString::fromLatin1(theme), 2.0);
        ASSERT_TRUE(out.ok()) << out.error.toStdString();
        EXPECT_EQ(out.diagram->result->data.nodes.size(), 12u);
        test::saveCapture(out.image, QStringLiteral("zorv_richtext_mermaid_sample_%1.png").arg(QLatin1String(theme)));
        // Compared with the theme's own background, so changing a palette does not break this
        // test. A pixel near the corner lies in the margin, clear of nodes and edges.
        EXPECT_EQ(out.image.pixel(1, 1), mermaidStyleForTheme(QString::fromLatin1(theme))->backgroundColor);
    }
    // Covers a box inside a box, an edge that names two subgraphs instead of nodes, and a node
    // outside both. The test asserts just that rendering succeeds; the placement has to be looked
    // at in the saved picture.
    QStringList subgraphs{QStringLiteral("graph LR"), QStringLiteral("subgraph one [第一组 🎯]"),
                          QStringLiteral("A1[Alpha] --> A2(Beta)"), QStringLiteral("subgraph inner"),
                          QStringLiteral("A3{Gamma}"), QStringLiteral("end"), QStringLiteral("end"),
                          QStringLiteral("subgraph two"), QStringLiteral("B1((Delta)) -.-> B2[Epsilon]"),
                          QStringLiteral("end"), QStringLiteral("one -->|next| two"), QStringLiteral("X[Outside]")};
    const MermaidImage boxes = renderMermaidImage(subgraphs.join(u'\n'), QStringLiteral("default"), 2.0);
    ASSERT_TRUE(boxes.ok());
    test::saveCapture(boxes.image, QStringLiteral("zorv_richtext_mermaid_subgraphs.png"));
}

// Failures come back as a text with a null image instead of an exception. A flowchart header
// without a direction counts as unknown syntax, while a pie whose values add up to 0 is recognised
// and then refused by its own parser, hence the different message.
TEST(MermaidRender, FailuresGiveTheirTexts) {
    struct Case {
        const char *code;
        const char *message;
    };
    const Case cases[] = {
        {"", "Unsupported or unknown Mermaid diagram syntax."},
        {"graph\nA-->B", "Unsupported or unknown Mermaid diagram syntax."},
        {"pie\nCats: 0", "Unable to parse Mermaid pie chart diagram."},
    };
    for (const Case &c : cases) {
        const MermaidImage out = renderMermaidImage(QString::fromUtf8(c.code), QStringLiteral("default"));
        EXPECT_FALSE(out.ok());
        EXPECT_EQ(out.error, QString::fromUtf8(c.message));
        EXPECT_TRUE(out.image.isNull());
    }
    const MermaidImage refused = renderMermaidImage(QStringLiteral("classDiagram\nA <|-- B"), QStringLiteral("default"));
    // The expected text is made from the header alone although the code has a second line, so the
    // message must not depend on the body.
    EXPECT_EQ(refused.error, MermaidParser::describeParseFailure(QStringLiteral("classDiagram")));

    // A header-only flowchart lays out to nothing: a diagram of size 0 by 0.
    const MermaidRenderedDiagram empty = buildMermaidDiagram(QStringLiteral("graph TD"), MermaidStyle::dark(), QSizeF(960, 540));
    EXPECT_EQ(empty.layoutSize, QSizeF(0, 0));
    // A kind without a layout of its own fails in the strict mode.
    MermaidParseResult chart;
    chart.data.type = DiagramType::pieChart;
    EXPECT_THROW(layoutMermaidResult(chart, *MermaidStyle::dark(), QSizeF(960, 540), MermaidLayoutFallback::fail),
                 MermaidFormatError);
    EXPECT_EQ(layoutMermaidResult(chart, *MermaidStyle::dark(), QSizeF(960, 540)), QSizeF(0, 0));
}

// A format error's text is passed on as it is, and what() of a standard exception is trimmed. When
// nothing is left after trimming, or the thrown value is no exception at all, such as the int 42,
// the general text steps in, so the user is not shown an empty message.
TEST(MermaidRender, ErrorTextsOfFailures) {
    EXPECT_EQ(describeMermaidRenderError(std::make_exception_ptr(MermaidFormatError(QStringLiteral("格式")))),
              QStringLiteral("格式"));
    EXPECT_EQ(describeMermaidRenderError(std::make_exception_ptr(std::runtime_error("  boom \n"))), QStringLiteral("boom"));
    EXPECT_EQ(describeMermaidRenderError(std::make_exception_ptr(std::runtime_error("   "))),
              QStringLiteral("Mermaid 预览生成失败。"));
    EXPECT_EQ(describeMermaidRenderError(std::make_exception_ptr(42)), QStringLiteral("Mermaid 预览生成失败。"));
}

// The content rectangle covers the layout and whatever the painter draws outside it. Its origin is
// the shift that brings a negative top or left back to 0; were the top at -21, everything would be
// painted 21 lower.
TEST(MermaidRender, ContentUnitesTheLayoutWithDetoursAndShiftsPastTheTopLeft) {
    // The back edge detours above the row (y = -20): the content starts above the layout,
    // and the diagram's origin moves down so that nothing is cut off.
    const MermaidRenderedDiagram diagram = buildMermaidDiagram(QStringLiteral("graph LR\nA --> B --> C\nC --> A"),
                                                               MermaidStyle::dark(), QSizeF(960, 540));
    EXPECT_LT(diagram.contentRect.top(), -20);
    EXPECT_GT(diagram.origin().y(), 20);
    EXPECT_EQ(diagram.origin().x(), 0);
    // The bottom edge is still the layout's, so the content grows by exactly the amount of the
    // shift.
    EXPECT_NEAR(diagram.contentSize().height(), diagram.layoutSize.height() + diagram.origin().y(), 1e-9);
    EXPECT_EQ(diagram.result->data.nodes[0].y, 20); // layout numbers unchanged

    // The detour's top is painted inside the picture.
    const MermaidImage out = renderMermaidImage(QStringLiteral("graph LR\nA --> B --> C\nC --> A"), QStringLiteral("default"));
    ASSERT_TRUE(out.ok());
    const QPointF origin = out.diagram->origin();
    const MermaidNode &b = *out.diagram->result->data.getNode(QStringLiteral("B"));
    // Layout coordinates need the origin added to become image pixels: the detour at y = -20,
    // above the middle of B, lies at origin.y() - 20. The dark background has a red of 0x1E, so a
    // value above 0x50 means that the line was hit.
    const QColor detour = QColor::fromRgb(out.image.pixel(int(origin.x() + b.x + b.width / 2), int(origin.y() - 20)));
    EXPECT_GT(detour.red(), 0x50);

    // Right of the layout: the top-to-bottom cycle widens the content past 96.4.
    const MermaidRenderedDiagram cycle =
        buildMermaidDiagram(QStringLiteral("graph TD\nA --> B\nB --> A"), MermaidStyle::dark(), QSizeF(960, 540));
    EXPECT_NEAR(cycle.layoutSize.width(), 76.4, 1e-9);
    // 96.4 is the layout width plus 20, so the return edge reaches more than 20 beyond the right
    // side. Nothing sticks out on the left or at the top, so the origin stays at zero.
    EXPECT_GT(cycle.contentSize().width(), 96.4);
    EXPECT_EQ(cycle.origin(), QPointF(0, 0));
}

// The timer covers making, laying out and painting the first four codes. Each stresses something
// else: many nodes in cycles, deep nesting, one unbroken label, and text that is hardly syntax at
// all.
TEST(MermaidRender, HugeDeepAndHostileCodeNeitherCrashesNorStalls) {
    QElapsedTimer timer;
    timer.start();
    QStringList huge{QStringLiteral("flowchart TD")};
    // 7 and 3000 share no factor, so each node is the target of exactly one edge. Some edges point
    // back, for example 429 to 3004 % 3000 = 4, which gives the layout cycles to break.
    for (int i = 0; i < 3000; ++i)
        huge.append(QStringLiteral("n%1[节点 %1 🌟] --> n%2(下一个)").arg(i).arg((i * 7 + 1) % 3000));
    QStringList deep{QStringLiteral("graph LR")};
    // The comma joins both appends into one loop body. The subgraphs stay open until the loop
    // below adds 1000 ends, so they nest 1000 deep, and each edge leads into the next level.
    for (int i = 0; i < 1000; ++i)
        deep.append(QStringLiteral("subgraph s%1 [层 %1]").arg(i)), deep.append(QStringLiteral("d%1 --> d%2").arg(i).arg(i + 1));
    for (int i = 0; i < 1000; ++i)
        deep.append(QStringLiteral("end"));
    const QString longLabel = QStringLiteral("graph TD\nA[") + QString(20000, QChar(0x4E2D)) + QStringLiteral("] --> B");
    // Ends in 10000 high surrogates without their partners, which is invalid UTF-16: code that
    // walks the text by character must not read past the end looking for the second half.
    const QString junk = QStringLiteral("graph TD\n") + QString(50000, u'-') + u'\n' + QString(20000, u'|') + u'\n' +
                         QStringLiteral("A") + QString(5000, u'[') + u'\n' + QString(10000, QChar(0xD83D));
    for (const QString &code : {huge.join(u'\n'), deep.join(u'\n'), longLabel, junk}) {
        const MermaidRenderedDiagram diagram = buildMermaidDiagram(code, MermaidStyle::dark(), QSizeF(960, 540));
        EXPECT_TRUE(std::isfinite(diagram.contentRect.width()) && std::isfinite(diagram.contentRect.height()));
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        const QSizeF content = diagram.contentSize();
        // Shrinks the content into a fixed 400 by 300 image, so memory use does not depend on how
        // large the diagram turns out.
        const double scale = std::min(400 / content.width(), 300 / content.height());
        painter.scale(scale, scale);
        paintMermaidDiagram(painter, diagram, content);
    }
    // Generous, for an unoptimised build on a busy machine.
    EXPECT_LT(timer.elapsed(), 60000);

    // A picture that would be enormous is scaled down to stay within 64 megapixels.
    QStringList wide{QStringLiteral("graph LR")};
    for (int i = 0; i < 10000; ++i)
        wide.append(QStringLiteral("w%1 --> w%2").arg(i).arg(i + 1));
    const MermaidImage big = renderMermaidImage(wide.join(u'\n'), QStringLiteral("default"));
    ASSERT_TRUE(big.ok());
    // The scale used is returned with the picture, so a caller can tell that it got less than the
    // 1.0 it asked for. The 1% allowed below is for sides rounded up to whole pixels.
    EXPECT_LT(big.scale, 1.0);
    EXPECT_LE(double(big.image.width()) * big.image.height(), 64.0 * 1024 * 1024 * 1.01);
}

} // namespace
} // namespace zorv::richtext::mermaid
