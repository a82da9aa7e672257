// Media rows under real X input (xdotool): dragging an image's side edges, a tap on an edge that
// moves no caret, and a shift-click on an inline video player that the player never sees.
#include "widgets/editor_fixtures.h"
#include "widgets/media/media_block_renderers.h"
#include "widgets/media/media_frame_content.h"
#include "widgets/row/media_block_chrome.h"
#include "xinput/x_input.h"

#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

using test::XInput;

// A video row that counts presses and takes none of them, which tells whether a click reached the
// player or was kept from it.
class CountingPlayer final : public BlockRenderNode {
public:
    // The count is shared with the resolver, so a test can read it without holding a pointer to
    // the node, and it outlives the node.
    explicit CountingPlayer(std::shared_ptr<int> presses) : _presses(std::move(presses)) {}
    // Sets a 16:9 box and returns the same height: a width of 640 gives 360.
    double layout(double width) override {
        box()->setSize(QSizeF(width, width * 9 / 16));
        return width * 9 / 16;
    }
    void paint(QPainter &, const QRectF &) const override {}
    // Counting only the down makes one click add exactly one. Returning false leaves the press to
    // the editor.
    bool pointerEvent(const RowPointerEvent &event) override {
        if (event.kind == RowPointerEvent::Kind::down)
            ++*_presses;
        return false;
    }

private:
    std::shared_ptr<int> _presses;
};

class PlayerResolver final : public ZorvRichTextMediaResolver {
public:
    std::shared_ptr<int> presses = std::make_shared<int>(0);
    // Each player built here gets the same counter, so the count carries on if the row is built
    // again. Blocks of other types, such as the image, get no node from here.
    std::unique_ptr<BlockRenderNode> resolve(const EditorViewContext &, const BlockNode &block,
                                             ZorvRichTextVideoMediaResolveEntry) override {
        if (block.type() == BlockType::video)
            return std::make_unique<CountingPlayer>(presses);
        return nullptr;
    }
};

// An editor with its media callbacks wired to this object. The callbacks capture this, so the
// object must stay where it was built; the harness is declared last and is therefore destroyed
// before the resolver and the list they use.
struct XMedia {
    std::shared_ptr<PlayerResolver> resolver = std::make_shared<PlayerResolver>();
    // One entry per reported resize: block index, width, height.
    std::vector<std::tuple<int, double, double>> resizes;
    std::unique_ptr<test::EditorHarness> h;

    explicit XMedia(std::vector<BlockPtr> blocks) {
        h = std::make_unique<test::EditorHarness>(std::move(blocks), QSize(800, 600),
                                                  [this](test::EditorHarness &, ZorvRichTextEditorSettings &s) {
                                                      s.mediaResolver = resolver;
                                                      s.onMediaBlockResize = [this](int i, double w, double height) {
                                                          resizes.emplace_back(i, w, height);
                                                      };
                                                  });
        test::showEditorForInput(*h);
    }
    // Null when the row is not built or is not a selectable media block, since the cast of a null
    // pointer is null too.
    MediaFrameContent *content(const QString &id) const {
        auto *row = dynamic_cast<SelectableMediaBlock *>(h->editor->builtRowNode(id));
        return row ? row->content() : nullptr;
    }
    // Dereferences the content unchecked, so the id must name a built media row.
    QPoint screen(const QString &id, QPointF local) const {
        return content(id)->box()->renderBox()->localToGlobal(local).toPoint();
    }
    // Puts a collapsed selection on the block as an object, then pumps on both sides of the wait
    // so that work arriving meanwhile is handled before edge zones are read. An unknown id throws
    // at value().
    void select(const QString &id) {
        const int index = h->controller.document()->indexOfBlockId(id).value();
        h->controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object(id, index, 0)));
        h->pump();
        XInput::settle(60);
        h->pump();
    }
};

// Both size pairs are 2:1 and the shown width is 400; the expected widths and heights of the
// resize cases follow from these.
std::shared_ptr<const ImageBlockNode> xImage(const QString &id) {
    ImageBlockFields fields;
    fields.width = 800;
    fields.height = 400;
    fields.showWidth = 400;
    fields.showHeight = 200;
    return ImageBlockNode::create(id, fields);
}

class MediaOnX : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so a machine without X reports a skip and
    // not a failure.
    void SetUp() override {
        if (!XInput::available())
            GTEST_SKIP() << "needs an X display and xdotool";
    }
};

TEST_F(MediaOnX, DraggingAnImageEdgeResizesItAndATapOnTheEdgeMovesNoCaret) {
    // dx is in screen pixels, so outwards is negative on the left edge and positive on the right.
    // From the shown width of 400, 100 outwards gives 500; 600 outwards would give 1000 and stops
    // at 738 - 40 = 698; 360 inwards would give 40 and stops at 96.
    struct Case {
        const char *name;
        ImageResizeEdge edge;
        int dx;
        double width;
    } cases[] = {
        {"left_edge_100_outwards", ImageResizeEdge::left, -100, 500},
        {"right_edge_100_outwards", ImageResizeEdge::right, 100, 500},
        // The line is 738 less the row chrome's 40.
        {"right_edge_far_out_stops_at_the_line", ImageResizeEdge::right, 600, 698},
        {"left_edge_far_in_stops_at_96", ImageResizeEdge::left, 360, 96},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor for each case, so each drag starts at width 400 with an empty resize
        // list.
        XMedia m({test::para(QStringLiteral("p0"), QStringLiteral("before")), xImage(QStringLiteral("img"))});
        m.select(QStringLiteral("img"));
        MediaFrameContent *content = m.content(QStringLiteral("img"));
        ASSERT_TRUE(content);
        // The zone is optional and is dereferenced on the next line.
        ASSERT_TRUE(content->zoneRect(c.edge));
        const QPoint from = m.screen(QStringLiteral("img"), content->zoneRect(c.edge)->center());
        XInput::moveTo(from);
        XInput::down();
        // The halfway stop gives the drag an intermediate position; the single entry expected
        // below shows that it is not reported as a resize of its own.
        XInput::moveTo(from + QPoint(c.dx / 2, 0));
        XInput::moveTo(from + QPoint(c.dx, 0));
        XInput::up();
        // Must be an ASSERT: front() on an empty vector is undefined.
        ASSERT_TRUE(XInput::waitUntil([&] { return !m.resizes.empty(); }));
        EXPECT_NEAR(std::get<1>(m.resizes.front()), c.width, 1e-6);
        // The height follows the 2:1 ratio even at the limits: 698 gives 349 and 96 gives 48.
        EXPECT_NEAR(std::get<2>(m.resizes.front()), c.width / 2, 1e-6);
        EXPECT_EQ(m.resizes.size(), 1u);
    }

    XMedia m({test::para(QStringLiteral("p0"), QStringLiteral("before")), xImage(QStringLiteral("img"))});
    m.select(QStringLiteral("img"));
    // Taken after select(), so the taps are compared with the selection on the image itself.
    const auto before = m.h->controller.selection();
    for (ImageResizeEdge edge : {ImageResizeEdge::right, ImageResizeEdge::left}) {
        // The content is looked up anew for each edge, so a row rebuilt after the first tap leaves
        // no stale pointer in use.
        XInput::moveTo(m.screen(QStringLiteral("img"), m.content(QStringLiteral("img"))->zoneRect(edge)->center()));
        XInput::click();
        XInput::settle();
        m.h->pump();
        EXPECT_EQ(m.h->controller.selection(), before);
    }
    // A press and release without movement must not count as a resize of zero distance.
    EXPECT_TRUE(m.resizes.empty());
}

TEST_F(MediaOnX, AShiftClickOnAnInlinePlayerIsTheEditorsAndAPlainClickThePlayers) {
    VideoBlockFields fields;
    fields.playbackUrl = QStringLiteral("https://media.example/clip.mp4");
    XMedia m({test::para(QStringLiteral("p0"), QStringLiteral("before")), VideoBlockNode::create(QStringLiteral("vid"), fields)});
    MediaFrameContent *content = m.content(QStringLiteral("vid"));
    ASSERT_TRUE(content);
    const QPoint centre = m.screen(QStringLiteral("vid"), content->frameRect().center());
    XInput::moveTo(centre);
    XInput::click();
    // Waiting for the first press sets the baseline of 1 that the shift-click is measured against.
    ASSERT_TRUE(XInput::waitUntil([&] { return *m.resolver->presses == 1; }));
    // The plain tap was left by the player: the editor may take it once.
    EXPECT_TRUE(m.h->editor->videoTapRoutes().shouldCommitTap(QStringLiteral("vid"), QPointF(centre)));
    // The same id and point are refused the second time, because the first call used the tap up.
    EXPECT_FALSE(m.h->editor->videoTapRoutes().shouldCommitTap(QStringLiteral("vid"), QPointF(centre)));
    // Shift is held as a real key around the click and must be released again, or it would stay
    // down for later input. The pointer has not moved, so this click lands on the same centre.
    XInput::run({QStringLiteral("keydown"), QStringLiteral("shift")});
    XInput::click();
    XInput::run({QStringLiteral("keyup"), QStringLiteral("shift")});
    // Nothing signals that a press did not arrive, so the test waits a while before checking that
    // the count is still 1.
    XInput::settle();
    EXPECT_EQ(*m.resolver->presses, 1);
    // The editor's own handling saw the press: the selection is on the video.
    ASSERT_TRUE(m.h->controller.selection());
    EXPECT_EQ(m.h->controller.selection()->extent.blockId, QStringLiteral("vid"));
}

} // namespace
} // namespace zorv::richtext
