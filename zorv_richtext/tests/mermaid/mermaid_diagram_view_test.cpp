// The diagram view: when it parses, the box it paints, and failures through its error builder.
#include "mermaid_component_widget.h"
#include "mermaid_fixtures.h"

#include "widgets/mermaid/mermaid_diagram.h"

namespace zorv::richtext::mermaid {
namespace {

// Shows the error text it was made with.
class RecordingErrorView final : public MermaidComponent {
public:
    // The view passes its failure text to the error builder, and keeping it here lets a test read
    // exactly what was passed.
    explicit RecordingErrorView(QString text) : text(std::move(text)) {}
    QSizeF layout(const MermaidConstraints &) override {
        setSize(QSizeF(120, 30));
        return size();
    }
    void paint(QPainter &painter) const override { painter.fillRect(QRectF(QPointF(), size()), Qt::red); }
    QString text;
};

// Every configuration carries the recording error builder, so a failure shows up as a 120 by 30
// box. The width and height are a minimum for the painted box and do not clip a larger drawing.
MermaidDiagramConfiguration viewConfiguration(const QString &code, MermaidStylePtr style = MermaidStyle::dark(),
                                              double width = 500, double height = 100) {
    MermaidDiagramConfiguration configuration;
    configuration.code = code;
    configuration.style = std::move(style);
    configuration.width = width;
    configuration.height = height;
    configuration.errorBuilder = [](const QString &text) { return std::make_unique<RecordingErrorView>(text); };
    return configuration;
}

TEST(MermaidDiagramView, ParsesOnlyWhenTheWidthMovesByMoreThan50) {
    MermaidDiagram view(viewConfiguration(QStringLiteral("graph TD\nA --> B")));
    view.layout(MermaidConstraints{600});
    EXPECT_EQ(view.parseCount(), 1);
    const QSizeF first = view.layoutSize();
    // 640 is 40 away from the parsed width of 600, so the diagram is kept.
    view.layout(MermaidConstraints{640});
    EXPECT_EQ(view.parseCount(), 1);
    // The distance is measured from the width of the last parse, not of the last layout: 651 is 51
    // from 600 and parses, though it is only 11 from 640.
    view.layout(MermaidConstraints{651});
    EXPECT_EQ(view.parseCount(), 2);
    EXPECT_EQ(view.layoutSize(), first); // the layout is given the configured size
    view.layout(MermaidConstraints{651});
    EXPECT_EQ(view.parseCount(), 2);
    // An open width counts as the screen's.
    view.layout(MermaidConstraints{});
    EXPECT_EQ(view.parseCount(), 3);
}

TEST(MermaidDiagramView, PaintsABoxAtLeastTheConfiguredSizeOverTheBackground) {
    MermaidDiagram view(viewConfiguration(QStringLiteral("graph TD\nA --> B")));
    const QSizeF size = view.layout(MermaidConstraints{800});
    EXPECT_NEAR(view.layoutSize().width(), 76.4, 1e-9);
    EXPECT_NEAR(view.layoutSize().height(), 171.2, 1e-9);
    // Each side is the larger of the configured size and the drawing: the width is 500 against
    // 76.4, the height 171.2 against 100.
    EXPECT_EQ(size.width(), 500);
    EXPECT_NEAR(size.height(), 171.2, 1e-9);

    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paint(painter);
    painter.end();
    // x = 450 is far to the right of the 76.4 wide drawing but inside the 500 wide box, so this
    // pixel shows that the background fills the whole box.
    EXPECT_EQ(image.pixel(450, 150), 0xFF1E1E1Eu);
    EXPECT_EQ(image.pixel(30, 40), 0xFF2D2D2Du); // inside node A

    // A detour past the right edge widens the box beyond the layout.
    MermaidDiagram cycle(viewConfiguration(QStringLiteral("graph TD\nA --> B\nB --> A"), MermaidStyle::dark(), 10, 10));
    // The configured 10 by 10 is smaller than the drawing, so it cannot hide the result. The limit
    // is 20 more than the 76.4 these two nodes take without the edge back.
    EXPECT_GT(cycle.layout(MermaidConstraints{800}).width(), 96.4);
}

TEST(MermaidDiagramView, FailuresShowTheErrorBuildersView) {
    struct Case {
        const char *code;
        const char *needle;
    };
    // The first two messages name the kind of diagram; empty code and an unknown header share one
    // general text. Only a part of each message is compared, so the rest of the wording may
    // change.
    const Case cases[] = {{"classDiagram\nA <|-- B", "classDiagram"},
                          {"stateDiagram-v2\n[*] --> A", "stateDiagram"},
                          {"", "Unsupported or unknown Mermaid diagram syntax."},
                          {"journey\ntitle x", "Unsupported or unknown Mermaid diagram syntax."}};
    for (const Case &c : cases) {
        MermaidDiagram view(viewConfiguration(QString::fromUtf8(c.code)));
        // On failure the view takes the size of the error view, and the configured 500 by 100 no
        // longer counts as a minimum.
        EXPECT_EQ(view.layout(MermaidConstraints{600}), QSizeF(120, 30)) << c.code;
        ASSERT_TRUE(view.error().has_value());
        const auto *error = dynamic_cast<const RecordingErrorView *>(view.errorView());
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->text.contains(QString::fromUtf8(c.needle))) << error->text.toStdString();
    }

    // A header-only flowchart is a diagram of nothing: an empty box.
    MermaidDiagram empty(viewConfiguration(QStringLiteral("graph TD"), MermaidStyle::dark(), 0, 0));
    // The configured size is 0 by 0 here because any minimum would cover up the empty result.
    EXPECT_EQ(empty.layout(MermaidConstraints{600}), QSizeF(0, 0));
    EXPECT_FALSE(empty.error().has_value());
}

TEST(MermaidDiagramView, NewConfigurationsParseAgainUnlessCodeAndStyleObjectAreTheSame) {
    const MermaidStylePtr style = MermaidStyle::light();
    MermaidDiagram view(viewConfiguration(QStringLiteral("graph TD\nA --> B"), style));
    view.layout(MermaidConstraints{600});
    // This is a new configuration object with a new error builder, yet it does not parse again:
    // the code is equal and the style is the same object.
    view.setConfiguration(viewConfiguration(QStringLiteral("graph TD\nA --> B"), style));
    view.layout(MermaidConstraints{600});
    EXPECT_EQ(view.parseCount(), 1);
    // An equal style in another object parses again.
    view.setConfiguration(viewConfiguration(QStringLiteral("graph TD\nA --> B"), std::make_shared<MermaidStyle>(*style)));
    view.layout(MermaidConstraints{600});
    EXPECT_EQ(view.parseCount(), 2);

    // A failure keeps the earlier diagram hidden; the next change parses again.
    view.setConfiguration(viewConfiguration(QStringLiteral("classDiagram"), style));
    view.layout(MermaidConstraints{600});
    ASSERT_TRUE(view.error().has_value());
    // The last good diagram stays available beside the error, so a non-null diagram() does not
    // mean that it is being shown; error() has to be asked first.
    EXPECT_NE(view.diagram(), nullptr);
    view.setConfiguration(viewConfiguration(QStringLiteral("graph LR\nX --> Y --> Z"), style));
    view.layout(MermaidConstraints{600});
    EXPECT_FALSE(view.error().has_value());
    EXPECT_EQ(view.errorView(), nullptr);
    // Three nodes, X, Y and Z, show that this is the new diagram and not the two-node one kept
    // during the failure.
    EXPECT_EQ(view.diagram()->result->data.nodes.size(), 3u);
}

TEST(MermaidDiagramView, ShownInAWidget) {
    MermaidDiagram view(viewConfiguration(test::sampleFlowchartCode(), MermaidStyle::dark(), 300, 200));
    // Declared after the view, so it is destroyed first and can still unmount it.
    test::MermaidComponentWidget widget(view);
    widget.resize(700, 10);
    // Qt delivers the resize event of a hidden widget only when it is shown, so the layout is
    // asked for directly. It replaces the placeholder height of 10.
    widget.relayout();
    EXPECT_GT(widget.height(), 200);
    const QImage frame = widget.renderFrame();
    test::saveCapture(frame, QStringLiteral("zorv_richtext_mermaid_diagram_view.png"));
    // The frame has two device pixels for each logical one, so this samples 2 logical pixels in
    // from the lower left corner, where only background is painted.
    EXPECT_EQ(frame.pixel(4, frame.height() - 4), 0xFF1E1E1Eu);
    EXPECT_EQ(qAlpha(frame.pixel(frame.width() - 4, 4)), 0); // the box is as wide as the drawing
}

} // namespace
} // namespace zorv::richtext::mermaid
