// Sequence diagrams: the line rules, the row layout and what the painter draws.
#include "mermaid_fixtures.h"

#include "mermaid/layout/sequence_layout.h"
#include "mermaid/painter/sequence_painter.h"
#include "mermaid/parser/sequence_parser.h"

using namespace zorv::richtext::mermaid;

namespace {

// A failed parse is recorded as a test failure and yields empty data, so the caller carries on
// without reading an empty optional.
MermaidDiagramData sequenceOf(const QString &body) {
    std::optional<MermaidParseResult> r = MermaidParser::parseWithData(QStringLiteral("sequenceDiagram\n") + body);
    EXPECT_TRUE(r.has_value());
    return r ? r->data : MermaidDiagramData{};
}

// Puts a parsed diagram on one line so that a whole case compares as one string: nodes first, then
// edges, in parsed order. "Alice-->>Bob" becomes "Alice..>Bob", with two dots for a dotted line
// and then the head. A missing label adds nothing, while an empty one leaves a bare colon, so the
// two can be told apart.
QString sequenceSummary(const MermaidDiagramData &d) {
    QStringList parts;
    for (const MermaidNode &n : d.nodes)
        parts << (n.shape == NodeShape::circle ? QStringLiteral("actor ") : QStringLiteral("p ")) + n.id + u'=' + n.label;
    for (const MermaidEdge &e : d.edges) {
        const char *head = e.arrowType == ArrowType::arrow ? ">" : e.arrowType == ArrowType::cross ? "x" : "-";
        parts << e.from + (e.lineType == LineType::dotted ? QStringLiteral("..") : QStringLiteral("--")) +
                     QLatin1String(head) + e.to + (e.label ? u':' + *e.label : QString());
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

TEST(SequenceParser, LineRules) {
    struct Case {
        const char *body;
        const char *expected;
    };
    // Spaces around the arrow or before the colon, and ids outside ASCII, make a line count for
    // nothing; such names need an alias, as in the fifth case. Declaring A after its first use
    // appends a second node with the same id instead of renaming the first. In the case with
    // "->>+", five lines give four edges, none of them labelled "hi". Notes, loops and activations
    // are skipped without failing the diagram.
    const Case cases[] = {
        {"Alice->>Bob: Hi", "p Alice=Alice | p Bob=Bob | Alice-->Bob:Hi"},
        {"Alice-->>Bob", "p Alice=Alice | p Bob=Bob | Alice..>Bob"},
        {"Alice ->> Bob: Hi\nAlice->>Bob : Hi", ""},
        {"用户->>系统: 查询", ""},
        {"participant U as 用户\nU->>V: 查询", "p U=用户 | p V=V | U-->V:查询"},
        {"participant Alice Smith", "p Alice Smith=Alice Smith"},
        {"A->>B: hi\nparticipant A as 甲", "p A=A | p B=B | p A=甲 | A-->B:hi"},
        {"A->>+B: hi\nA-)B\nA-xB\nA--B\nA->B:", "p A=A | p B=B | A-->B | A--xB | A..-B | A-->B:"},
        {"actor Bob\nNote right of Bob: x\nloop every\nalt x\nelse y\nend\nactivate Bob\nautonumber", "actor Bob=Bob"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(sequenceSummary(sequenceOf(QString::fromUtf8(c.body))), QString::fromUtf8(c.expected));
    }
    // The header alone is a diagram with nobody in it; an empty list is nothing.
    EXPECT_TRUE(sequenceOf(QString()).nodes.empty());
    EXPECT_FALSE(SequenceParser().parse({}));
}

// Columns start at a margin of 20, so the second box begins at 20 + 57.2 + 90 = 167.2, and the
// width is both boxes, the gap and two margins: 253.2. The height allows 50 for the one message.
TEST(SequenceLayout, RowPlacementAndSize) {
    MermaidDiagramData d = sequenceOf(QStringLiteral("actor Bob\nAlice->>Bob: Hi"));
    const QSizeF size = SequenceLayout().computeLayout(d, *MermaidStyle::dark(), QSizeF(960, 540));
    ASSERT_EQ(d.nodes.size(), 2u);
    EXPECT_DOUBLE_EQ(d.nodes[0].width, 57.2); // the actor's square: max(25.2, 19.6) + 32
    EXPECT_DOUBLE_EQ(d.nodes[0].height, 57.2);
    EXPECT_DOUBLE_EQ(d.nodes[1].x, 20 + 57.2 + 90);
    EXPECT_DOUBLE_EQ(d.nodes[1].y, 30);
    EXPECT_DOUBLE_EQ(size.width(), 57.2 + 66 + 40 + 90);
    EXPECT_DOUBLE_EQ(size.height(), 57.2 + 30 + 40 + 50 + 50 + 20);

    // The gap follows the longest label: 8 characters 90, 17 gives 149, 18 and more 150.
    for (auto [label, gap] : {std::pair{8, 90.0}, {17, 149.0}, {18, 150.0}, {40, 150.0}}) {
        const MermaidDiagramData g = sequenceOf(QStringLiteral("A->>B: ") + QString(label, u'x'));
        EXPECT_DOUBLE_EQ(SequenceLayout::columnGap(g), gap) << label;
    }
    MermaidDiagramData none = sequenceOf(QString());
    EXPECT_EQ(SequenceLayout().computeLayout(none, *MermaidStyle::dark(), {}), QSizeF(0, 0));
}

// The layout writes positions into the shared data, and the painter reads them when it builds its
// draw list, so computeLayout has to come first. Eight messages among seven participants are
// enough to wrap the palette, which has six pairs.
TEST(SequencePainter, LifelinesParticipantsAndMessages) {
    auto d = std::make_shared<MermaidDiagramData>(
        sequenceOf(QStringLiteral("A->>A: retry\nA-->>B: back\nA-xB\nB->>C\nC->>D\nD->>E\nE->>F\nF->>G")));
    SequenceLayout().computeLayout(*d, *MermaidStyle::dark(), {});
    const SequencePainter painter(d, MermaidStyle::dark());
    const MermaidDrawList &list = painter.drawList();
    // Two boxes per participant; the seventh takes the first palette pair again.
    const auto boxes = list.tagged(QStringLiteral("participant"));
    // Each participant has a box at the top and another at the bottom of its lifeline: 7 * 2 = 14.
    ASSERT_EQ(boxes.size(), 14u);
    EXPECT_EQ(*boxes[6]->fill, *boxes[0]->fill);
    EXPECT_EQ(*boxes[0]->fill, 0xFFF3E5F5u);
    EXPECT_DOUBLE_EQ(boxes[0]->radius, 8);
    // The self message: a 30 x 20 loop right of the lifeline, the head pointing back left.
    const MermaidNode &a = d->nodes[0];
    // The middle of A's box is its lifeline, and the first message row lies 40 below the box. The
    // remaining expectations are measured from these two.
    const double xs = a.x + a.width / 2, row = a.y + a.height + 40;
    const auto messages = list.tagged(QStringLiteral("message"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0]->path.boundingRect(), QRectF(xs, row, 30, 20));
    const auto labels = list.tagged(QStringLiteral("messageLabel"));
    ASSERT_EQ(labels.size(), 2u);
    // 5 to the right of the loop and halfway down its height of 20. There is no line behind the
    // text there, so it needs no plate.
    EXPECT_EQ(labels[0]->at, QPointF(xs + 35, row + 10));
    EXPECT_FALSE(labels[0]->textBackground);
    EXPECT_TRUE(labels[1]->textBackground); // a straight message's label sits on a plate
    EXPECT_EQ(messages[1]->dashes, (std::vector<double>{5, 5}));
    // Lifelines run from 10 above the first row down to the bottom row of boxes.
    double top = 1e9, bottom = 0;
    for (const MermaidDrawOp *l : list.tagged(QStringLiteral("lifeline"))) {
        top = std::min(top, l->line.y1());
        bottom = std::max(bottom, l->line.y2());
    }
    EXPECT_DOUBLE_EQ(top, row - 10);
    // Eight messages take 50 each, and the lifeline runs 20 further: 420 below the first row.
    EXPECT_DOUBLE_EQ(bottom, row + 50.0 * 8 + 20);
    // The loop's far corner must count as painted, since it reaches outside the column and could
    // otherwise be cut off.
    EXPECT_TRUE(painter.paintedBounds().contains(QPointF(xs + 30, row + 20)));
}

// Runs parser, layout and painter together and checks by type that the sequence painter was
// chosen. The Chinese names are aliases of plain ids, because messages between such names
// themselves are not recognised.
TEST(SequencePainter, DrawnThroughTheHeadlessRoad) {
    const MermaidImage out = renderMermaidImage(QStringLiteral("sequenceDiagram\nactor U as 用户\nparticipant S as 服务器\n"
                                                               "U->>S: 登录请求 🚀\nS-->>U: 令牌\nS->>S: 检查\nU-xS"),
                                                QStringLiteral("default"), 2.0);
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_NE(dynamic_cast<const SequencePainter *>(out.diagram->painter.get()), nullptr);
    zorv::richtext::mermaid::test::saveCapture(out.image, QStringLiteral("zorv_richtext_mermaid_sequence.png"));
}
