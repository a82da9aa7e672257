// Image and video rows on the real editor view: frames, resize by the side edges, placeholders,
// labels, the floating toolbar, the two image dialogs, inline video taps, the resolved player
// kept across rebuilds and the fullscreen preview.
#include "commands/command_fixtures.h"
#include "widgets/editor_fixtures.h"
#include "widgets/media/media_block_renderers.h"
#include "widgets/media/media_frame_content.h"
#include "widgets/media/media_preview_dialogs.h"
#include "widgets/media/render_node_widget.h"
#include "widgets/media/video_cover_loader.h"
#include "widgets/media/video_fullscreen_preview.h"
#include "widgets/object/object_block_toolbar_overlay_controller.h"
#include "widgets/object/object_block_toolbar_overlay_host.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/block_object_selection_surface.h"
#include "widgets/row/block_row_view.h"
#include "widgets/row/media_block_chrome.h"

#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/object_block_action.h"
#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"
#include "zorvline_shared/error_report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

using test::EditorHarness;

// The first widget of the type under the root (the types have no meta-object of their own).
template <class T> T *findWidget(const QObject *root) {
    // Goes through the descendants at any depth and tests them with dynamic_cast. The root itself
    // is not looked at, and the answer is null when nothing matches.
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<T *>(widget))
            return found;
    return nullptr;
}

// A player node that records what reaches it; it takes presses only when asked to.
class RecordingPlayer final : public BlockRenderNode {
public:
    // The counter is shared with the resolver because the editor owns the player: a test can still
    // read the count after the node has been destroyed by a rebuild.
    explicit RecordingPlayer(std::shared_ptr<int> presses, bool takesPresses = false)
        : _presses(std::move(presses)), _takes(takesPresses) {}
    // Always 16:9 to the width it is given, so a width of 320 makes it 180 high. The box has to be
    // sized here, since paint() fills exactly that box.
    double layout(double width) override {
        box()->setSize(QSizeF(width, width * 9 / 16));
        return width * 9 / 16;
    }
    void paint(QPainter &painter, const QRectF &) const override {
        painter.fillRect(QRectF(QPointF(), box()->size()), QColor(20, 120, 60));
    }
    bool pointerEvent(const RowPointerEvent &event) override {
        // The press is counted before the answer is given, so a player that declines presses still
        // shows that it was asked.
        if (event.kind == RowPointerEvent::Kind::down)
            ++*_presses;
        return _takes;
    }

private:
    std::shared_ptr<int> _presses;
    bool _takes;
};

// Stands in for the application's media source. A test picks the mode before opening the editor
// and later reads how often, and for which kind of entry, the editor asked. Images and videos both
// come through resolve(), and the players it makes share one press counter.
class TestResolver final : public ZorvRichTextMediaResolver {
public:
    enum class Mode { nothing, node, throws };
    Mode mode = Mode::nothing;
    bool playerTakesPresses = false;
    int calls = 0;
    std::vector<ZorvRichTextVideoMediaResolveEntry> entries;
    std::shared_ptr<int> presses = std::make_shared<int>(0);
    std::unique_ptr<BlockRenderNode> resolve(const EditorViewContext &, const BlockNode &,
                                             ZorvRichTextVideoMediaResolveEntry entry) override {
        // Counted ahead of the throw, so failed attempts are included in calls and entries.
        ++calls;
        entries.push_back(entry);
        if (mode == Mode::throws)
            throw std::runtime_error("no media here");
        if (mode == Mode::node)
            return std::make_unique<RecordingPlayer>(presses, playerTakesPresses);
        // Null means that the resolver has nothing for this block, and the editor then shows its
        // own placeholder.
        return nullptr;
    }
};

std::shared_ptr<const ImageBlockNode> imageBlock(const QString &id, ImageBlockFields fields = {},
                                                 BlockAttributes attributes = {}) {
    // The default sizes are filled in only when neither a pixel width nor a shown width is given.
    // An image without sizes therefore cannot be made through this helper; tests that need one
    // call ImageBlockNode::create directly.
    if (fields.width == 0 && !fields.showWidth) {
        fields.width = 800;
        fields.height = 400;
        fields.showWidth = 400;
        fields.showHeight = 200;
    }
    return ImageBlockNode::create(id, fields, attributes);
}

std::shared_ptr<const VideoBlockNode> videoBlock(const QString &id, VideoBlockFields fields = {},
                                                 BlockAttributes attributes = {}) {
    // An empty address is replaced, so a block that is to have no source must be created without
    // this helper.
    if (fields.playbackUrl.isEmpty())
        fields.playbackUrl = QStringLiteral("https://media.example/clip.mp4");
    return VideoBlockNode::create(id, fields, attributes);
}

// Opens a real editor and records what it reports. The resolver pointer, readOnly and
// withResizeHandler are read once, when open() builds the settings, so they must be set before it.
// The callbacks capture this object, which must stay where it is while the editor lives.
struct MediaEditor {
    std::shared_ptr<TestResolver> resolver = std::make_shared<TestResolver>();
    std::vector<std::tuple<int, double, double>> resizes;
    std::vector<ObjectBlockActionIntent> actions;
    std::vector<QString> descriptionRequests;
    bool readOnly = false;
    bool withResizeHandler = true;
    // Declared last so that it is destroyed first: the editor's callbacks write to the vectors
    // above, which must still exist while the editor is being taken down.
    std::unique_ptr<EditorHarness> h;

    void open(std::vector<BlockPtr> blocks, QSize size = QSize(800, 600)) {
        h = std::make_unique<EditorHarness>(std::move(blocks), size, [this](EditorHarness &, ZorvRichTextEditorSettings &s) {
            s.mediaResolver = resolver;
            s.readOnly = readOnly;
            if (withResizeHandler)
                s.onMediaBlockResize = [this](int index, double w, double height) { resizes.emplace_back(index, w, height); };
            s.onObjectBlockAction = [this](const ObjectBlockActionIntent &intent) { actions.push_back(intent); };
            s.onImageDescriptionRequested = [this](int, const QString &id) { descriptionRequests.push_back(id); };
        });
        h->focus();
        settle();
    }
    ZorvRichTextEditor &editor() const { return *h->editor; }
    QWidget *viewport() const { return h->editor->viewport(); }
    // Several rounds with short real waits, so that work put off to a later event loop pass or to
    // a short timer is done before a test looks at the rows.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h->pump();
            QTest::qWait(5);
        }
    }
    int indexOf(const QString &id) const { return h->controller.document()->indexOfBlockId(id).value(); }
    // An object has two caret places: offset 0 is before it and 1 after it. A collapsed selection
    // at either of them counts as selecting the block, which brings up its chrome and toolbar.
    void selectObject(const QString &id, int offset = 0) {
        h->controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object(id, indexOf(id), offset)));
        settle();
    }
    // Media rows may come wrapped in a BlockRowView that adds the indent, so the wrapper is taken
    // off first. The result is null for a row that is not built or is no media block. A rebuild
    // can replace the row, so fetch it again after anything that may cause one.
    SelectableMediaBlock *row(const QString &id) const {
        BlockRenderNode *node = editor().builtRowNode(id);
        if (auto *view = dynamic_cast<BlockRowView *>(node))
            node = view->content();
        return dynamic_cast<SelectableMediaBlock *>(node);
    }
    MediaFrameContent *content(const QString &id) const { return row(id) ? row(id)->content() : nullptr; }
    // A point of the content's box in viewport coordinates.
    QPoint toViewport(const QString &id, QPointF local) const {
        // Goes through global coordinates because the box and the viewport share no direct
        // mapping. The row must be built, as content() is used here without a null check.
        const auto geometry = content(id)->box()->renderBox();
        return viewport()->mapFromGlobal(geometry->localToGlobal(local)).toPoint();
    }
    // QRect takes the second point as its last pixel, so right() and bottom() equal the mapped
    // edges while width() is one more than the frame's. A frame from 100 to 500 has right() 500
    // and width() 401.
    QRect frameInViewport(const QString &id) const {
        const QRectF frame = content(id)->frameRect();
        return QRect(toViewport(id, frame.topLeft()), toViewport(id, frame.bottomRight()));
    }
    // Moves in equal parts before the release, so the resize gets several updates as in a real
    // drag: dx -60 in 5 steps passes -12, -24, -36 and -48 on its way. The release repeats the
    // final point.
    void drag(QPoint from, int dx, int steps = 5) {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(viewport(), from + QPoint(dx * i / steps, 0));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
        settle();
    }
};

// ---- image resize ----

struct ResizeCase {
    const char *name;
    ImageResizeEdge edge;
    // Signed movement of the pointer, not of the width: at the left edge a negative value makes
    // the image wider.
    int dx;
    double width; // expected
    bool request;
};

class ImageResizeDrag : public ::testing::TestWithParam<ResizeCase> {};

// Drags a zone with real mouse events, then compares the single request and the width the row
// keeps. The image starts at 400 x 200 in the second row, hence index 1 and a height of half the
// width.
TEST_P(ImageResizeDrag, TheDraggedEdgeSetsTheWidthAndTheHeightFollows) {
    const ResizeCase c = GetParam();
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("before")), imageBlock(QStringLiteral("img"))});
    m.selectObject(QStringLiteral("img"));
    MediaFrameContent *content = m.content(QStringLiteral("img"));
    ASSERT_TRUE(content);
    ASSERT_DOUBLE_EQ(content->frameRect().width(), 400);
    // The image has to be selected by now, since the zones exist only for a selected image and an
    // optional without a value must not be dereferenced.
    const QRectF zone = *content->zoneRect(c.edge);
    m.drag(m.toViewport(QStringLiteral("img"), zone.center()), c.dx);
    ASSERT_EQ(m.resizes.size(), c.request ? 1u : 0u);
    if (c.request) {
        const auto [index, width, height] = m.resizes.front();
        EXPECT_EQ(index, 1);
        EXPECT_NEAR(width, c.width, 1e-6);
        EXPECT_NEAR(height, c.width / 2, 1e-6); // the 2:1 ratio holds
    }
    // The committed width stays with the frame until the document's sizes change.
    ASSERT_TRUE(m.row(QStringLiteral("img")));
    if (c.request) {
        EXPECT_NEAR(*m.row(QStringLiteral("img"))->committedWidth(), c.width, 1e-6);
    }
    // The content is looked up again here instead of using the earlier pointer, because the drag
    // may have rebuilt the row.
    EXPECT_FALSE(m.content(QStringLiteral("img"))->isResizing());
}

// The expected width is 400 plus the outward movement, counted once even though the image is
// centred: 400 + 100 = 500 at either edge, 400 - 60 = 340 inwards. 400 - 390 = 10 is raised to the
// minimum of 96. The names become part of the test names, where GoogleTest accepts only letters,
// digits and underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageResizeDrag,
    ::testing::Values(ResizeCase{"left_outwards_100", ImageResizeEdge::left, -100, 500, true},
                      ResizeCase{"right_outwards_100", ImageResizeEdge::right, 100, 500, true},
                      ResizeCase{"right_inwards_60", ImageResizeEdge::right, -60, 340, true},
                      // 698 is the line (738 less the row chrome's 40): the frame stops there.
                      ResizeCase{"right_beyond_the_maximum", ImageResizeEdge::right, 700, 698, true},
                      ResizeCase{"left_to_almost_nothing_stops_at_96", ImageResizeEdge::left, 390, 96, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Calls the resize steps directly instead of using the mouse, because fractions of a pixel are the
// point here. Movements add up over a drag, and nothing is rebuilt until the sum is more than half
// a pixel from the width last shown.
TEST(ImageResizeSteps, SmallStepsNeitherRebuildNorRequest) {
    MediaEditor m;
    m.open({imageBlock(QStringLiteral("img"))});
    m.selectObject(QStringLiteral("img"));
    MediaFrameContent *content = m.content(QStringLiteral("img"));
    SelectableMediaBlock *row = m.row(QStringLiteral("img"));
    content->startResize(ImageResizeEdge::right);
    // Read after startResize(), so that whatever the start itself rebuilds is not counted against
    // the small steps.
    const int rebuilds = content->resizeRebuilds();
    const int widthRebuilds = row->widthRebuilds();
    // Under 0.5 in both directions: nothing happens.
    content->updateResize(0.2);
    content->updateResize(0.1);
    EXPECT_EQ(content->resizeRebuilds(), rebuilds);
    EXPECT_EQ(row->widthRebuilds(), widthRebuilds);
    EXPECT_NEAR(content->previewSize()->width(), 400, 1e-9);
    // The drag ends 0.3 from where it began: committed, but no resize request.
    content->finishResize();
    EXPECT_TRUE(m.resizes.empty());
    EXPECT_NEAR(*row->committedWidth(), 400, 1e-9);
    // 0.7 is more than half a pixel: one rebuild, and the chrome (with its toolbar) follows.
    content->startResize(ImageResizeEdge::right);
    const int again = content->resizeRebuilds();
    // The drag begins at the committed 400, so the preview becomes 400.7. The row and its chrome
    // must agree on that figure, otherwise the toolbar would be placed by an outdated frame.
    content->updateResize(0.7);
    EXPECT_EQ(content->resizeRebuilds(), again + 1);
    EXPECT_NEAR(*row->previewWidth(), 400.7, 1e-9);
    EXPECT_NEAR(*row->chrome().settings().frameWidth, 400.7, 1e-9);
    // Cancelling drops the preview width and sends no request, unlike finishResize(), which
    // commits what was reached.
    content->cancelResize();
    EXPECT_TRUE(m.resizes.empty());
    EXPECT_FALSE(row->previewWidth());
}

// The caret starts before the image at offset 0. A click that got past the right zone would move
// it to offset 1, so an unchanged selection shows that the zone kept the tap to itself.
TEST(ImageResizeSteps, ATapOnAZoneMovesNoCaretAndCancelsNothing) {
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("before")), imageBlock(QStringLiteral("img")),
            test::para(QStringLiteral("p2"), QStringLiteral("after"))});
    m.selectObject(QStringLiteral("img"), 0);
    const auto before = m.h->controller.selection();
    for (ImageResizeEdge edge : {ImageResizeEdge::right, ImageResizeEdge::left}) {
        const QPoint at = m.toViewport(QStringLiteral("img"), m.content(QStringLiteral("img"))->zoneRect(edge)->center());
        QTest::mouseClick(m.viewport(), Qt::LeftButton, {}, at);
        m.settle();
        EXPECT_EQ(m.h->controller.selection(), before);
    }
    EXPECT_TRUE(m.resizes.empty());
    // A click on the frame's right half (outside the zone) does move the caret after the image.
    const QRect frame = m.frameInViewport(QStringLiteral("img"));
    // A zone reaches 9 pixels into the frame, so a point 40 from the right edge lies clear of it
    // and still in the right half.
    QTest::mouseClick(m.viewport(), Qt::LeftButton, {}, QPoint(frame.right() - 40, frame.center().y()));
    m.settle();
    EXPECT_EQ(m.h->controller.selection()->extent.offset, 1);
}

struct ZoneCase {
    const char *name;
    bool selected;
    bool readOnly;
    bool resizeHandler;
    // Whether zones are expected once the three conditions above are applied.
    bool zones;
};

class ImageResizeZones : public ::testing::TestWithParam<ZoneCase> {};

// The zones need a selected image and an editor that is not read-only. Where they show, their
// geometry, the selection exclusion, the tooltip and the cursor are checked as well.
TEST_P(ImageResizeZones, ShowOnlyOnASelectedImageOfAnEditableEditor) {
    const ZoneCase c = GetParam();
    MediaEditor m;
    m.readOnly = c.readOnly;
    m.withResizeHandler = c.resizeHandler;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("x")), imageBlock(QStringLiteral("img"))});
    if (c.selected)
        m.selectObject(QStringLiteral("img"));
    MediaFrameContent *content = m.content(QStringLiteral("img"));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->showsZones(), c.zones);
    // Without zones there is no rectangle to ask for, so the rest of the test would dereference an
    // empty optional.
    if (!c.zones)
        return;
    const QRectF frame = content->frameRect();
    for (ImageResizeEdge edge : {ImageResizeEdge::left, ImageResizeEdge::right}) {
        const QRectF zone = *content->zoneRect(edge);
        EXPECT_DOUBLE_EQ(zone.width(), 18);
        EXPECT_DOUBLE_EQ(zone.height(), frame.height());
        // The zone is centred on the frame's edge, so half of its 18 pixels lie outside the image
        // and can still be grabbed there.
        EXPECT_DOUBLE_EQ(zone.center().x(), edge == ImageResizeEdge::left ? frame.left() : frame.right());
        // The zone is a selection exclusion while it shows.
        const QPoint at = m.toViewport(QStringLiteral("img"), zone.center());
        EXPECT_TRUE(m.editor().geometryRegistry().isSelectionExcluded(m.viewport()->mapToGlobal(QPointF(at))));
    }
    // The tooltip names the edge and the kind. The pointer comes from outside the zone: one left
    // in it by an earlier run in the process would not move, and the viewport would see no hover.
    QTest::mouseMove(m.viewport(), QPoint(1, 1));
    m.settle();
    QTest::mouseMove(m.viewport(), m.toViewport(QStringLiteral("img"), content->zoneRect(ImageResizeEdge::left)->center()));
    m.settle();
    EXPECT_EQ(m.viewport()->toolTip(), QStringLiteral("拖拽左边缘调整图片宽度"));
    // Tooltip and cursor are read from the viewport, because the media rows are render nodes
    // inside it and not widgets of their own.
    EXPECT_EQ(m.viewport()->cursor().shape(), Qt::SizeHorCursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageResizeZones,
                         ::testing::Values(ZoneCase{"selected_editable", true, false, true, true},
                                           ZoneCase{"unselected", false, false, true, false},
                                           ZoneCase{"selected_read_only", true, true, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- frames, placeholders, sizes ----

struct FrameCase {
    const char *name;
    std::optional<ImageBlockFields> fields; // none: 800 x 400 shown at 400 x 200
    std::optional<QString> alignment;
    std::optional<int> indent;
    // Measured from the row's left side, so it includes the indent that the row view adds.
    double left;  // of the frame in the row's coordinates
    double width;
};

class ImageFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ImageFrames, SizeAlignAndIndent) {
    const FrameCase c = GetParam();
    BlockAttributes attributes;
    attributes.alignment = c.alignment;
    attributes.indent = c.indent;
    MediaEditor m;
    // Explicit fields bypass imageBlock(), which would turn an image without sizes into an 800 x
    // 400 one and defeat those cases.
    m.open({c.fields ? ImageBlockNode::create(QStringLiteral("img"), *c.fields, attributes)
                     : imageBlock(QStringLiteral("img"), {}, attributes)});
    MediaFrameContent *content = m.content(QStringLiteral("img"));
    ASSERT_TRUE(content);
    const QRectF frame = content->frameRect();
    const auto rowBox = m.editor().builtRowNode(QStringLiteral("img"))->box()->renderBox();
    const auto contentBox = content->box()->renderBox();
    // Subtracting the two global origins cancels the window's position and the scroll offset; what
    // remains is the content's inset in the row, to which the frame's place in the content is
    // added.
    const double leftInRow = contentBox->globalOrigin().x() - rowBox->globalOrigin().x() + frame.left();
    EXPECT_NEAR(leftInRow, c.left, 1e-6);
    EXPECT_NEAR(frame.width(), c.width, 1e-6);
    // The height is checked by its limits only: finite, at least 1 and at most ten times the
    // width. Stored sizes as large as 1e300 must not reach the layout as infinity or NaN.
    EXPECT_TRUE(std::isfinite(frame.height()));
    EXPECT_GE(frame.height(), 1);
    EXPECT_LE(frame.height(), frame.width() * 10 + 1e-6);
    EXPECT_DOUBLE_EQ(frame.top(), 9.6);
}

// On a line of 698 an image of 400 leaves 298: centred that is 149 on the left, right-aligned the
// full 298. Two indent levels inset the content by 48, so a left-aligned frame begins at 48.
// Right-aligned it still begins at 298, because the line shrinks to 650 and 48 + 250 = 298. Images
// that have no sizes, or sizes beyond the line, take the full 698.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageFrames,
    ::testing::Values(
        // The line is 698 wide: 738 less the row chrome's column (handle and gap, 40).
        FrameCase{"centred_by_default", std::nullopt, std::nullopt, std::nullopt, 149, 400},
        FrameCase{"left", std::nullopt, QStringLiteral("left"), std::nullopt, 0, 400},
        FrameCase{"right", std::nullopt, QStringLiteral("right"), std::nullopt, 298, 400},
        FrameCase{"unknown_alignment_centres", std::nullopt, QStringLiteral("justify"), std::nullopt, 149, 400},
        // The row view passes the content on inset by 24 per level.
        FrameCase{"indented_twice_left", std::nullopt, QStringLiteral("left"), 2, 48, 400},
        FrameCase{"indented_twice_right", std::nullopt, QStringLiteral("right"), 2, 298, 400},
        FrameCase{"no_sizes_fill_the_line", ImageBlockFields{QStringLiteral("a"), {}, 0, 0, std::nullopt, std::nullopt, {}, {}},
                  std::nullopt, std::nullopt, 0, 698},
        // A stored header of 4294967295 x 4294967295 stays inside the line with a sane height.
        FrameCase{"huge_pixel_header", ImageBlockFields{QStringLiteral("a"), {}, 4294967295LL, 4294967295LL, std::nullopt,
                                                        std::nullopt, {}, {}},
                  std::nullopt, std::nullopt, 0, 698},
        FrameCase{"huge_shown_size", ImageBlockFields{QStringLiteral("a"), {}, 10, 10, 1e300, 1e300, {}, {}},
                  std::nullopt, std::nullopt, 0, 698}),
    [](const auto &info) { return std::string(info.param.name); });

// Paragraphs and tables apply the indent themselves, so wrapping them as well would indent them
// twice. Images and dividers depend on the BlockRowView, which moves its content by 2 x 24 = 48.
TEST(RowView, IndentsTheRowsThatDoNotIndentThemselves) {
    BlockAttributes indented;
    indented.indent = 2;
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("text"), indented),
            test::table(QStringLiteral("t"), 2, 2)->withAttributes(indented),
            imageBlock(QStringLiteral("img"), {}, indented), DividerBlockNode::create(QStringLiteral("d"), indented)});
    struct Case {
        const char *id;
        bool wrapped;
    } cases[] = {{"p0", false}, {"t", false}, {"img", true}, {"d", true}};
    for (const Case &c : cases) {
        auto *view = dynamic_cast<BlockRowView *>(m.editor().builtRowNode(QString::fromLatin1(c.id)));
        EXPECT_EQ(view != nullptr, c.wrapped) << c.id;
        if (view) {
            EXPECT_DOUBLE_EQ(view->content()->box()->offset().x(), 48) << c.id;
        }
    }
}

// Opens an image and a video together for each resolver outcome. A null answer and a missing
// resolver must look alike, while an exception gives the failed card and one report per block,
// hence 2.
TEST(MediaPlaceholders, FollowWhatTheResolverGave) {
    struct Case {
        TestResolver::Mode mode;
        bool withResolver;
        const char *imagePlaceholder; // "empty", "failed" or "" for the resolved node
        const char *videoPlaceholder; // "cover", "failed" or ""
        int reports;
    } cases[] = {
        {TestResolver::Mode::nothing, false, "empty", "cover", 0},
        {TestResolver::Mode::nothing, true, "empty", "cover", 0},
        {TestResolver::Mode::throws, true, "failed", "failed", 2},
        {TestResolver::Mode::node, true, "", "", 0},
    };
    for (const Case &c : cases) {
        int reports = 0;
        const ToolkitErrorHook previous = setToolkitErrorHook([&](const ToolkitErrorReport &) { ++reports; });
        MediaEditor m;
        m.resolver->mode = c.mode;
        // The mode is set before this line because the pointer is null afterwards. open() then
        // passes the null resolver on in the settings.
        if (!c.withResolver)
            m.resolver.reset();
        m.open({imageBlock(QStringLiteral("img")), videoBlock(QStringLiteral("vid"))});
        // The old hook goes back before the first ASSERT, which could leave the loop early with a
        // hook still pointing at this round's local counter.
        setToolkitErrorHook(previous);
        SCOPED_TRACE(c.imagePlaceholder + std::string("/") + c.videoPlaceholder);
        EXPECT_EQ(reports, c.reports);
        auto *image = dynamic_cast<ImageBlockPlaceholder *>(m.content(QStringLiteral("img"))->media());
        // Unlike an image, a video has its placeholder or player inside a
        // StableResolvedVideoMedia, even when there is no resolver. The check below therefore
        // looks at the resolved view and not at the media itself.
        auto *stable = dynamic_cast<StableResolvedVideoMedia *>(m.content(QStringLiteral("vid"))->media());
        ASSERT_TRUE(stable);
        auto *video = dynamic_cast<VideoBlockPlaceholder *>(stable->resolvedView());
        if (std::string(c.imagePlaceholder).empty()) {
            EXPECT_FALSE(image);
            EXPECT_FALSE(video);
            // A resolved inline player is wrapped once more, in the target that shares taps
            // between player and editor.
            EXPECT_TRUE(dynamic_cast<InlineVideoResolverTapTarget *>(stable->resolvedView()));
            // The resolved node gets exactly the frame.
            EXPECT_EQ(m.content(QStringLiteral("img"))->media()->box()->size(),
                      m.content(QStringLiteral("img"))->frameRect().size());
            continue;
        }
        ASSERT_TRUE(image);
        ASSERT_TRUE(video);
        EXPECT_EQ(image->status() == ImageBlockPlaceholderStatus::failed, std::string(c.imagePlaceholder) == "failed");
        EXPECT_EQ(video->status() == VideoBlockPlaceholderStatus::failed, std::string(c.videoPlaceholder) == "failed");
        EXPECT_FALSE(video->inDialog());
        // The failed image card is tinted, the empty one neutral.
        EXPECT_EQ(image->background().alpha(), image->status() == ImageBlockPlaceholderStatus::failed ? 170 : 190);
    }
}

// The accessible label joins title, source and description with commas, leaves out empty parts and
// uses "Video" when there is no title. Those texts are trimmed, but the upload error is added as
// stored: " too big" gives two spaces after the comma. The preview title names the source, so
// "Demo" does not appear in it.
TEST(VideoTexts, LabelsOfAVideo) {
    struct Case {
        VideoBlockFields fields;
        QString accessible, previewTitle, source;
    } cases[] = {
        {VideoBlockFields{}, QStringLiteral("Video"), QStringLiteral("Video preview"), QStringLiteral("unknown")},
        {VideoBlockFields{{}, QStringLiteral("  https://m.example/a.mp4  ")},
         QStringLiteral("Video, https://m.example/a.mp4"), QStringLiteral("https://m.example/a.mp4"),
         QStringLiteral("https://m.example/a.mp4")},
        {VideoBlockFields{QStringLiteral("asset-1"), {}, {}, {}, QStringLiteral(" Demo "), QStringLiteral(" about ")},
         QStringLiteral("Demo, asset-1, about"), QStringLiteral("asset-1"), QStringLiteral("asset-1")},
        // The upload error counts only while the upload failed.
        {VideoBlockFields{{}, {}, QStringLiteral("/v/b.mp4"), {}, {}, {}, {}, {}, {}, FileUploadStatus::failed,
                          QStringLiteral(" too big")},
         QStringLiteral("Video, /v/b.mp4,  too big"), QStringLiteral("/v/b.mp4"), QStringLiteral("/v/b.mp4")},
        {VideoBlockFields{{}, {}, QStringLiteral("/v/b.mp4"), {}, {}, {}, {}, {}, {}, FileUploadStatus::uploading,
                          QStringLiteral("too big")},
         QStringLiteral("Video, /v/b.mp4"), QStringLiteral("/v/b.mp4"), QStringLiteral("/v/b.mp4")},
    };
    for (const auto &c : cases) {
        const auto block = VideoBlockNode::create(QStringLiteral("v"), c.fields);
        EXPECT_EQ(videoAccessibleLabel(*block), c.accessible);
        EXPECT_EQ(videoPreviewTitle(*block), c.previewTitle);
        EXPECT_EQ(videoSourceLabel(*block), c.source);
    }
    EXPECT_EQ(mediaResizeHandleLabel(ImageResizeEdge::right, true), QStringLiteral("拖拽右边缘调整视频宽度"));
}

// For 320 x 180 both insets are 12, leaving 320 - 24 = 296 and 180 - 24 = 156. The small card has
// insets of an eighth of its sides, 40 / 8 = 5 and 30 / 8 = 3.75, leaving 30 and 22.5. A width of
// 0 gives no button or icon and no negative widths.
TEST(VideoOverlay, GeometryOfTheCoverCard) {
    struct Case {
        QSizeF size;
        double hInset, vInset, maxWidth, metadataHeight, button, icon;
    } cases[] = {
        {QSizeF(320, 180), 12, 12, 296, 156, 64, 24},
        {QSizeF(40, 30), 5, 3.75, 30, 22.5, 24, 10.8},
        {QSizeF(0, 180), 0, 12, 0, 156, 0, 0},
    };
    for (const auto &c : cases) {
        const VideoOverlayGeometry g = VideoOverlayGeometry::forSize(c.size);
        EXPECT_DOUBLE_EQ(g.horizontalInset, c.hInset);
        EXPECT_DOUBLE_EQ(g.verticalInset, c.vInset);
        EXPECT_DOUBLE_EQ(g.overlayMaxWidth, c.maxWidth);
        EXPECT_DOUBLE_EQ(g.metadataMaxHeight, c.metadataHeight);
        EXPECT_DOUBLE_EQ(g.playButtonSize, c.button);
        EXPECT_NEAR(g.playIconSize, c.icon, 1e-9);
    }
    // An unbounded width must stay infinite after the insets are taken off, and not turn into NaN.
    EXPECT_TRUE(std::isinf(videoOverlayMaxWidth(std::numeric_limits<double>::infinity(), 12)));
}

// ---- video taps and the kept player ----

TEST(InlineVideoTaps, ConsumedOnceNearTheirPlaceAndTheNinthDropsTheOldest) {
    // Declared before the target, which holds a pointer to it, so that the target is destroyed
    // first.
    VideoResolverTapRoutes routes;
    auto target = std::make_unique<InlineVideoResolverTapTarget>(QStringLiteral("v"), nullptr, &routes);
    struct Step {
        QPointF record;
    };
    // Records taps at x 100, 110 and so on to 180. The ninth exceeds the limit of eight, so the
    // one at 100 makes way.
    for (int i = 0; i < 9; ++i)
        target->recordTap(QPointF(100 + i * 10, 50));
    EXPECT_EQ(target->unclaimedTapCount(), 8);
    // The order of these questions matters, because a match uses up its tap: the third asks for
    // the very place that the second has just consumed. Exactly 1.0 away still matches, as 180, 51
    // against 180, 50 shows, while 121.1 is 1.1 from the nearest tap at 120. Two matches leave 8 -
    // 2 = 6.
    struct Ask {
        QPointF at;
        bool answer;
    } asks[] = {
        {QPointF(100, 50), false},      // the oldest was dropped by the ninth
        {QPointF(110.6, 50.8), true},   // within 1.0
        {QPointF(110, 50), false},      // consumed once
        {QPointF(121.1, 50), false},    // 1.1 away
        {QPointF(180, 51), true},
    };
    for (const Ask &ask : asks)
        EXPECT_EQ(target->consumeUnclaimedTapAt(ask.at), ask.answer) << ask.at.x();
    EXPECT_EQ(target->unclaimedTapCount(), 6);
}

// Settles who gets a click on an inline player. The player sees a plain press first, and the
// editor may commit the tap only if the player left it. With Shift the player is passed over: it
// would take presses in that case, yet its count stays 0.
TEST(InlineVideoTaps, ShiftClickIsTheEditorsAndPlainTapsAreOfferedToIt) {
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool playerTakes;
        int playerPresses;
        bool committed; // the editor may take the tap
    } cases[] = {
        {"plain_tap_left_by_the_player", {}, false, 1, true},
        {"plain_tap_taken_by_the_player", {}, true, 1, false},
        {"shift_click_claimed", Qt::ShiftModifier, true, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaEditor m;
        m.resolver->mode = TestResolver::Mode::node;
        m.resolver->playerTakesPresses = c.playerTakes;
        m.open({test::para(QStringLiteral("p0"), QStringLiteral("x")), videoBlock(QStringLiteral("vid"))});
        // Only the video registers a tap route, so one video in the document makes one entry.
        EXPECT_EQ(m.editor().videoTapRoutes().size(), 1);
        const QPoint at = m.frameInViewport(QStringLiteral("vid")).center();
        QTest::mouseClick(m.viewport(), Qt::LeftButton, c.modifiers, at);
        m.settle();
        EXPECT_EQ(*m.resolver->presses, c.playerPresses);
        // Asked at the point of the click in global coordinates, because a recorded tap is matched
        // by its place as well as by the block's id.
        EXPECT_EQ(m.editor().videoTapRoutes().shouldCommitTap(QStringLiteral("vid"), m.viewport()->mapToGlobal(QPointF(at))),
                  c.committed);
        // The editor's selection handling saw the press in every case.
        EXPECT_EQ(m.h->controller.selection()->extent.blockId, QStringLiteral("vid"));
    }
}

// A player may be in the middle of playback, so rebuilding its row must hand over the same node.
// Selecting and deselecting causes rebuilds; changing the address is what calls for a new resolve.
TEST(StableVideoMedia, KeptAcrossRebuildsUntilTheResolveInputsChange) {
    MediaEditor m;
    m.resolver->mode = TestResolver::Mode::node;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("x")), videoBlock(QStringLiteral("vid"))});
    // Looks up the row on every call, since the content found before a rebuild may no longer
    // exist.
    auto view = [&] {
        return dynamic_cast<StableResolvedVideoMedia *>(m.content(QStringLiteral("vid"))->media())->resolvedView();
    };
    BlockRenderNode *first = view();
    ASSERT_TRUE(first);
    EXPECT_EQ(m.resolver->calls, 1);
    const QStringList before = m.editor().rowCreations();
    // Selecting the video rebuilds its row; the player stays.
    m.selectObject(QStringLiteral("vid"));
    m.h->placeCaret(QStringLiteral("p0"), 0);
    m.settle();
    // Proves that the row really was created again. Without this, an unchanged player would say
    // nothing about surviving a rebuild.
    EXPECT_GT(m.editor().rowCreations().count(QStringLiteral("vid")), before.count(QStringLiteral("vid")));
    EXPECT_EQ(view(), first);
    EXPECT_EQ(m.resolver->calls, 1);
    EXPECT_EQ(m.resolver->entries.front(), ZorvRichTextVideoMediaResolveEntry::inlineFrame);
    // A new playback address resolves again.
    VideoBlockFields fields;
    fields.playbackUrl = QStringLiteral("https://media.example/other.mp4");
    // The block keeps its id and its place, so the new address is the difference that leads to the
    // second resolve.
    m.h->controller.replaceDocument(RichTextDocument::create(
        2, BlockVector({test::para(QStringLiteral("p0"), QStringLiteral("x")), videoBlock(QStringLiteral("vid"), fields)})));
    m.settle();
    EXPECT_EQ(m.resolver->calls, 2);
    // Compared with null and not with the first player: that one may be gone, and a new node could
    // be given the same address. The call count is the evidence for a new resolve.
    EXPECT_NE(view(), nullptr);
}

// ---- toolbar ----

TEST(MediaToolbar, ShowsAboveTheSelectedFrameAndItsMenuClosesWithIt) {
    // Follows the toolbar from absent to shown and back to absent. A menu opened from it has to go
    // as well when the selection leaves the image, or it would offer actions for a block that is
    // no longer selected.
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("before")), imageBlock(QStringLiteral("img")),
            test::para(QStringLiteral("p2"), QStringLiteral("after"))});
    ObjectBlockToolbarOverlayHost &host = m.editor().objectToolbarHost();
    EXPECT_FALSE(host.toolbar());
    m.selectObject(QStringLiteral("img"));
    ASSERT_TRUE(host.toolbar());
    host.flush();
    const QRect toolbar = *host.toolbarRect();
    const QRect frame = m.frameInViewport(QStringLiteral("img"));
    // The toolbar's rectangle is in window coordinates and the frame's in viewport coordinates, so
    // the frame's corner is mapped before they are compared.
    const QPoint frameTopRight = m.viewport()->mapTo(m.h->window.get(), frame.topRight());
    // Right-aligned with the frame; its bottom 6 above the anchor strip at the frame's top.
    EXPECT_NEAR(toolbar.right(), frameTopRight.x(), 1.5);
    // QRect::bottom() is the last row inside, so 1 is added to get the real edge before the gap of
    // 6. The tolerance takes up rounding to whole pixels.
    EXPECT_NEAR(toolbar.bottom() + 1 + 6, frameTopRight.y(), 1.5);
    EXPECT_TRUE(host.toolbar()->previewButton()->isEnabled());
    ASSERT_TRUE(host.toolbar()->moreButton());
    host.toolbar()->openMoreMenu();
    EditorOverlayHost *overlay = m.editor().overlayHost();
    EXPECT_EQ(overlay->topRouteName(), kEditorPopupMenuRouteName);
    // The selection leaves the image: toolbar and menu go.
    m.h->placeCaret(QStringLiteral("p2"), 1);
    m.settle();
    EXPECT_FALSE(host.toolbar());
    // Both the route and the registered dismissal must be cleared; a host left registered would
    // point to a menu that is gone.
    EXPECT_EQ(overlay->routeCount(), 0);
    EXPECT_FALSE(EditorPopupMenuDismissal::registeredHost());
}

// Feeds menu values straight to the dispatcher without opening the menu. One is an object action
// with an argument, the other a request that goes to a callback of its own, so only one action is
// recorded.
TEST(MediaToolbar, ChosenItemsReachTheEditorAndTheDescriptionEditor) {
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("before")), imageBlock(QStringLiteral("img"))});
    m.selectObject(QStringLiteral("img"));
    FloatingObjectBlockToolbar *toolbar = m.editor().objectToolbarHost().toolbar();
    ASSERT_TRUE(toolbar);
    const ObjectBlockToolbarSettings &settings = toolbar->settings();
    // The value is made of the word "action", the number of the enum member and the argument,
    // joined by colons. The 240 has to arrive as a double in the intent.
    dispatchObjectMenuSelection(settings, QStringLiteral("action:%1:240").arg(int(ObjectBlockAction::setImageDisplayWidth)));
    dispatchObjectMenuSelection(settings, QStringLiteral("editImageDescription"));
    ASSERT_EQ(m.actions.size(), 1u);
    EXPECT_EQ(m.actions[0].blockIndex, 1);
    EXPECT_EQ(std::get<double>(m.actions[0].value), 240);
    EXPECT_EQ(m.descriptionRequests, std::vector<QString>{QStringLiteral("img")});
}

// ---- dialogs ----

TEST(ImageDialogs, PreviewOpensOnDoubleClickAndClosesOutside) {
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("before")), imageBlock(QStringLiteral("img"))});
    const QPoint at = m.frameInViewport(QStringLiteral("img")).center();
    QTest::mouseClick(m.viewport(), Qt::LeftButton, {}, at);
    // The time between the clicks comes from the harness clock, so it is moved on by hand. 250 ms
    // apart and 10 pixels aside, the two clicks still count as a double click.
    m.h->clockMs += 250;
    QTest::mouseClick(m.viewport(), Qt::LeftButton, {}, at + QPoint(10, 0));
    m.settle();
    EditorOverlayHost *overlay = m.editor().overlayHost();
    ASSERT_EQ(overlay->topRouteName(), kImagePreviewRouteName);
    auto *viewer = findWidget<ImagePreviewViewer>(overlay->window());
    ASSERT_TRUE(viewer);
    EXPECT_LE(viewer->width(), 720);
    EXPECT_LE(viewer->height(), 560);
    // Factors far beyond the range show that the scale is held at its limits in both directions,
    // even when a single step would pass them.
    viewer->zoomBy(100, viewer->rect().center());
    EXPECT_DOUBLE_EQ(viewer->scale(), ImagePreviewViewer::maxScale);
    viewer->zoomBy(0.0001, viewer->rect().center());
    EXPECT_DOUBLE_EQ(viewer->scale(), ImagePreviewViewer::minScale);
    // A press outside the dialog closes it.
    QWidget *barrier = viewer->parentWidget()->parentWidget();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    // Checked without settling: the route has to be gone as soon as the click has been handled.
    EXPECT_EQ(overlay->routeCount(), 0);
}

// Saving answers with both texts, and leading or trailing spaces stay as typed. Cancelling answers
// nullopt, which differs from saving unchanged texts. The callback must come exactly once and the
// route must close either way.
TEST(ImageDialogs, DescriptionDialogAnswersTheTextsAsTyped) {
    struct Case {
        const char *name;
        bool save;
        // Empty means that the field is left alone, so "save_unchanged" answers with the caption
        // the dialog was opened with.
        QString typed;
        std::optional<ImageDescriptionEditResult> expected;
    } cases[] = {
        {"save_untrimmed", true, QStringLiteral("  sky "), ImageDescriptionEditResult{QStringLiteral("  sky "), QStringLiteral("alt")}},
        {"save_unchanged", true, QString(), ImageDescriptionEditResult{QStringLiteral("cap"), QStringLiteral("alt")}},
        {"cancel", false, QStringLiteral("ignored"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(800, 600);
        window.show();
        EditorOverlayHost *host = EditorOverlayHost::of(&window);
        int answers = 0;
        std::optional<ImageDescriptionEditResult> answer;
        showImageDescriptionEditDialog(*host, QStringLiteral("cap"), QStringLiteral("alt"), EditorTheme::light(),
                                       [&](std::optional<ImageDescriptionEditResult> r) {
                                           ++answers;
                                           answer = std::move(r);
                                       });
        auto *dialog = findWidget<ImageDescriptionEditDialog>(&window);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->captionField()->placeholderText(), QStringLiteral("显示在图片下方"));
        EXPECT_EQ(dialog->altTextField()->placeholderText(), QStringLiteral("供屏幕阅读器使用"));
        if (!c.typed.isEmpty())
            dialog->captionField()->setPlainText(c.typed);
        QTest::mouseClick(c.save ? dialog->saveButton() : dialog->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(host->routeCount(), 0);
    }
}

// ---- fullscreen ----

TEST(VideoFullscreen, TwoQuickRequestsOpenOnePreviewThatEscapeCloses) {
    // Covers a whole handover: the toolbar steps aside, the preview opens after a short wait,
    // closes with a transition, and then the toolbar returns. The session spans all of it, which
    // is why it lasts longer than the route.
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("before")), videoBlock(QStringLiteral("vid"))});
    m.selectObject(QStringLiteral("vid"));
    ObjectBlockToolbarOverlayController &controller = m.editor().objectToolbarController();
    ASSERT_TRUE(controller.request());
    FloatingObjectBlockToolbar *toolbar = m.editor().objectToolbarHost().toolbar();
    ASSERT_TRUE(toolbar);
    // The counter is static and other tests in the same process add to it, so the checks compare
    // with this starting value.
    const int opened = VideoFullscreenRouteCoordinator::openedCount();
    EditorOverlayHost *overlay = m.editor().overlayHost();
    // A menu open before the preview is closed by it.
    toolbar->openMoreMenu();
    ASSERT_EQ(overlay->routeCount(), 1);
    toolbar->previewButton()->press();
    // The second press comes before any event is processed, while the first request is still
    // waiting to open. It must join the running session and not start another.
    toolbar->previewButton()->press();
    EXPECT_TRUE(VideoFullscreenRouteCoordinator::hasSession(overlay));
    // The menu is closed already and the preview is not open yet, so for the moment there is no
    // route.
    EXPECT_EQ(overlay->routeCount(), 0);
    // The toolbar is handed over at once.
    EXPECT_FALSE(controller.request());
    ASSERT_TRUE(QTest::qWaitFor([&] { return VideoFullscreenRouteCoordinator::openedCount() == opened + 1; }, 5000));
    // A little more time after the first opening, so that a second one from the other press would
    // show up in the next check.
    QTest::qWait(30);
    EXPECT_EQ(VideoFullscreenRouteCoordinator::openedCount(), opened + 1);
    ASSERT_EQ(overlay->routeNames(), QStringList{VideoFullscreenRouteCoordinator::routeNameFor(QStringLiteral("vid"))});
    auto *page = findWidget<FullscreenVideoPreview>(overlay->window());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), overlay->window()->size());
    // It fades in, then paints without an effect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->graphicsEffect() == nullptr; }, 5000));
    ASSERT_TRUE(page->frame());
    // The dialog resolves on its own account, with the dialog entry instead of the inline one, so
    // the resolver can give it a different player. Here it gives none, and the placeholder appears
    // in its dialog form.
    auto *media = dynamic_cast<StableResolvedVideoMedia *>(page->frame()->node());
    ASSERT_TRUE(media);
    auto *placeholder = dynamic_cast<VideoBlockPlaceholder *>(media->resolvedView());
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->inDialog());
    EXPECT_EQ(m.resolver->entries.back(), ZorvRichTextVideoMediaResolveEntry::dialog);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the page, so the result does not depend on which widget the window system
    // has given the focus.
    QApplication::sendEvent(page, &escape);
    EXPECT_EQ(overlay->routeCount(), 0);
    // After the closing transition the handoff is complete: the toolbar is back and a new
    // preview may open at once.
    EXPECT_TRUE(VideoFullscreenRouteCoordinator::hasSession(overlay)); // until the transition is over
    // A new preview is requested only after the session has ended, because the toolbar has no
    // request to show until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !VideoFullscreenRouteCoordinator::hasSession(overlay); }, 5000));
    EXPECT_TRUE(controller.request());
    m.editor().objectToolbarHost().flush();
    ASSERT_TRUE(m.editor().objectToolbarHost().toolbar());
    m.editor().objectToolbarHost().toolbar()->previewButton()->press();
    ASSERT_TRUE(QTest::qWaitFor([&] { return VideoFullscreenRouteCoordinator::openedCount() == opened + 2; }, 5000));
    auto *second = findWidget<FullscreenVideoPreview>(overlay->window());
    ASSERT_TRUE(second);
    QTest::mouseClick(second->closeButton(), Qt::LeftButton);
    // The second click lands while the closing transition runs, when the page still exists. It
    // must not close anything twice or keep the session from ending.
    QTest::mouseClick(second->closeButton(), Qt::LeftButton);
    EXPECT_EQ(overlay->routeCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !VideoFullscreenRouteCoordinator::hasSession(overlay); }, 5000));
}

// The preview waits before it opens, and hiding the toolbar in that time withdraws the request.
// The session has to end even so, or it would block later previews.
TEST(VideoFullscreen, AHandoffHiddenMeanwhileOpensNothing) {
    MediaEditor m;
    m.open({test::para(QStringLiteral("p0"), QStringLiteral("before")), videoBlock(QStringLiteral("vid"))});
    m.selectObject(QStringLiteral("vid"));
    FloatingObjectBlockToolbar *toolbar = m.editor().objectToolbarHost().toolbar();
    ASSERT_TRUE(toolbar);
    const int opened = VideoFullscreenRouteCoordinator::openedCount();
    toolbar->previewButton()->press();
    // The editor hides the toolbar without naming an owner during the two-frame wait.
    m.editor().objectToolbarController().hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !VideoFullscreenRouteCoordinator::hasSession(m.editor().overlayHost()); },
                                5000));
    EXPECT_EQ(VideoFullscreenRouteCoordinator::openedCount(), opened);
    EXPECT_EQ(m.editor().overlayHost()->routeCount(), 0);
    EXPECT_FALSE(VideoFullscreenRouteCoordinator::hasSession(m.editor().overlayHost()));
}

// Uses the page without an editor or a route and drives its layout by hand through no room, some
// room and no room again. The view context is a default one without a resolver.
TEST(VideoFullscreen, AWindowWithoutRoomIsBlack) {
    QWidget window;
    window.resize(0, 0);
    const auto block = videoBlock(QStringLiteral("vid"));
    BlockRenderContext context;
    context.block = block;
    EditorViewContext view;
    // Created after its parent window and therefore destroyed before it. In the other order the
    // window would delete a child that lives on the stack.
    FullscreenVideoPreview page(block, view, context, &window);
    page.resize(0, 0);
    // The window is never shown, so the test does not count on resize events and asks for the
    // layout itself after every change of size.
    page.layoutViewport();
    EXPECT_EQ(page.viewportSize(), QSizeF(0, 0));
    EXPECT_FALSE(page.frame());
    window.resize(300, 200);
    page.resize(300, 200);
    page.layoutViewport();
    EXPECT_EQ(page.viewportSize(), QSizeF(300, 200));
    ASSERT_TRUE(page.frame());
    // The frame takes the whole viewport of 300 x 200 and not a 16:9 part of it.
    EXPECT_EQ(page.frame()->size(), QSize(300, 200));
    // Without a resolver the dialog shows the square cover card.
    auto *media = dynamic_cast<StableResolvedVideoMedia *>(page.frame()->node());
    ASSERT_TRUE(media);
    EXPECT_TRUE(dynamic_cast<VideoBlockPlaceholder *>(media->resolvedView())->inDialog());
    // And back to no room: the player goes, black remains.
    window.resize(0, 0);
    page.resize(0, 0);
    page.layoutViewport();
    // A frame kept at size 0 would leave a player laid out with no room, so it is dropped and made
    // again when there is space.
    EXPECT_FALSE(page.frame());
}

} // namespace
} // namespace zorv::richtext
