// The node content view: the one line editor, the to-do box, the link and note menu,
// formula and image content, and how links and image paths from documents are trusted.
#include "mind_views_fixtures.h"
#include "zorv_mindmap/controller/node_edit_controller.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/mind_image_store.h"
#include "zorv_mindmap/widgets/mind_link_opener.h"
#include "zorv_mindmap/widgets/mind_node_content_widget.h"
#include "zorv_mindmap/utils/mind_png_export.h"
#include "zorv_richtext/math/math_typesetter.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <vector>

#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

using namespace std::chrono_literals;

// Records what the link opener would do, and answers its question.
struct MindLinkRecorder {
    // Installs itself in the two static hooks of MindLinkOpener. The lambdas hold a pointer to
    // this object, so it must not be copied or moved, and two recorders must not be alive at once:
    // the later one would take over the hooks and the first to go would clear them.
    explicit MindLinkRecorder(bool agree) {
        MindLinkOpener::openUrl = [this](const QUrl &url) {
            // Returning true reports success, so the opener behaves as if the link had opened
            // while no real browser or mail program starts.
            opened << url.toString();
            return true;
        };
        MindLinkOpener::confirmOpen = [this, agree](QWidget *, const QUrl &url) {
            // The question is noted before it is answered, so a refused link is listed here and
            // missing from opened.
            asked << url.toString();
            return agree;
        };
    }
    // Clears the hooks, or a later test would call into a destroyed recorder.
    ~MindLinkRecorder() {
        MindLinkOpener::openUrl = nullptr;
        MindLinkOpener::confirmOpen = nullptr;
    }
    QStringList opened;
    QStringList asked;
};

TEST(MindNodeEditor, OneChangeReportPerKeystrokeAndReturnCloses) {
    MindCanvasFixture f(mmSampleTree());
    f.select(QStringLiteral("B2"));
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.waitEditor());
    QLineEdit *editor = f.canvas->nodeEditor();
    EXPECT_EQ(editor->text(), QStringLiteral("B2"));
    // The editor lies inside the node's box.
    EXPECT_TRUE(f.rect(QStringLiteral("B2")).contains(QRectF(editor->geometry())));
    // The spy starts after the editor has opened, so it counts the keystrokes alone.
    QSignalSpy notified(f.canvas.get(), &MindMap::inputNotified);
    const int changesBefore = f.changes;
    QTest::keyClicks(editor, QStringLiteral("x"));
    // Key code 0 with a text: the character arrives through the text of the event, as it has no
    // key of its own.
    f.key(0, Qt::NoModifier, QStringLiteral("中"), false, editor);
    EXPECT_EQ(notified.count(), 2);
    EXPECT_EQ(f.changes - changesBefore, 2);
    EXPECT_FALSE(notified.last().at(0).value<InputNotification>().isComposing());
    // The fixture finds nodes by content, so finding the new text while the editor is still open
    // shows that typing writes to the node at once and not on closing.
    EXPECT_EQ(f.find(QStringLiteral("B2x中"))->info->content, QStringLiteral("B2x中"));
    // Typing widened the node: the map was laid out again.
    EXPECT_GT(f.find(QStringLiteral("B2x中"))->size.width(), f.find(QStringLiteral("B1"))->size.width());
    // Return closes the editor and reports the text without a composing range.
    QTest::keyClick(editor, Qt::Key_Return);
    // The editing state ends at once, while the field itself may be hidden a little later; hence
    // the wait below. The editor is hidden and not deleted, so the pointer stays usable.
    EXPECT_FALSE(f.controller->isEditing());
    const InputNotification last = notified.last().at(0).value<InputNotification>();
    EXPECT_EQ(last.text, QStringLiteral("B2x中"));
    EXPECT_FALSE(last.isComposing());
    EXPECT_TRUE(zorv::test::waitUntil([&] { return !editor->isVisible(); }));
    // The keystrokes are one undo step.
    f.controller->undo();
    // Two reports were made for the two characters, yet one undo goes from "B2x中" straight back to
    // "B2".
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))"));
}

TEST(MindNodeEditor, ATapOutsideTheFieldSubmitsIt) {
    MindCanvasFixture f(mmSampleTree());
    f.select(QStringLiteral("B2"));
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.waitEditor());
    QTest::keyClicks(f.canvas->nodeEditor(), QStringLiteral("!"));
    // The point lies in the corner of the canvas, away from the field.
    f.click(QPointF(4, 4));
    EXPECT_FALSE(f.controller->isEditing());
    // Leaving the field keeps what was typed: the node is found under its new text.
    EXPECT_NE(f.find(QStringLiteral("B2!")), nullptr);
}

TEST(MindNodeEditor, ImageAndFormulaNodesNeverEdit) {
    MindCanvasFixture f(mmSampleTree());
    const MindNodePtr a1 = f.find(QStringLiteral("A1"));
    const MindNodePtr a2 = f.find(QStringLiteral("A2"));
    // The node is passed explicitly, so the edit works without selecting it first.
    f.controller->updateSelectNodeInfo([](MindNode &n) { n.setFormula(QStringLiteral("E=mc^2"), 120, 40); }, a1);
    f.controller->updateSelectNodeInfo(
        [](MindNode &n) { n.setImage(1.0, QStringLiteral("00000000-0000-1000-8000-000000000001"), QSize(80, 50)); }, a2);
    for (const MindNodePtr &node : {a1, a2}) {
        f.controller->selectState().setSelectNode(node);
        node->showEdit();
        // Editors open with a delay, so the event loop has to run before "no editor" means
        // anything.
        zorv::test::pump(30ms);
        MindTreeNodeWidget *tree = f.canvas->treeNodeWidget(node);
        ASSERT_NE(tree, nullptr);
        EXPECT_FALSE(tree->content().showsEditor());
        // The canvas has one editor for its nodes, so it is checked as well as the content view of
        // the node.
        EXPECT_FALSE(f.canvas->nodeEditor()->isVisible());
    }
    // The formula shows its source inside its stored box: ink in the box, none outside it.
    const QImage shot = f.canvas->grabCanvas();
    const QRectF a1Rect = f.canvas->nodeRect(a1).value();
    int ink = 0;
    // Walks the middle row of the node, 10 pixels in from both sides so that the border does not
    // count, and takes every pixel that differs from the background as ink.
    for (int x = int(a1Rect.left()) + 10; x < int(a1Rect.right()) - 10; ++x)
        if (shot.pixelColor(x, int(a1Rect.center().y())) != MindLevelStyle::getBackgroundColor(*a1))
            ++ink;
    EXPECT_GT(ink, 10);
}

// A formula node shows the typeset formula in its box (it drew the LaTeX source, cut off, in
// the code font), on the canvas and in the PNG export, which paints the same view.
TEST(MindNodeContent, AFormulaShowsItsTypesetRendering) {
    const QString source = QStringLiteral("\\frac{a+b}{\\sqrt{x}}");
    // Typeset once here to get both the size to store in the node and the picture to compare with.
    const richtext::MathFormulaPtr math = richtext::cachedMath(source, richtext::MathStyle::display, 24);
    // Without a valid formula the size and the expected picture below would mean nothing.
    ASSERT_TRUE(math && math->isValid());
    MindCanvasFixture f(mmSampleTree());
    const MindNodePtr a1 = f.find(QStringLiteral("A1"));
    f.controller->updateSelectNodeInfo(
        [&](MindNode &n) { n.setFormula(source, math->width(), math->height()); }, a1);
    // The selection is cleared before the picture is taken, so that marks drawn for a selected
    // node are not counted as ink.
    f.controller->selectState().setSelectNode(nullptr);
    zorv::test::pump(30ms);
    f.canvas->ensureBuilt();
    const QImage shot = f.canvas->grabCanvas().convertToFormat(QImage::Format_ARGB32);
    const QRectF node = f.canvas->nodeRect(a1).value();
    const QColor background = MindLevelStyle::getBackgroundColor(*a1);
    // Drawn in black at scale 1, so one pixel matches one canvas unit; the alpha value tells where
    // the ink is.
    const QImage expected = math->toImage(Qt::black, 1).convertToFormat(QImage::Format_ARGB32);
    // Ink where the typeset formula has ink, placed at the node's centre (a few pixels of play).
    const auto inkOfShot = [&](int x, int y) {
        // The search below moves the formula around and may step over the edge of the picture;
        // such pixels count as no ink.
        if (!shot.rect().contains(x, y))
            return false;
        const QColor c = shot.pixelColor(x, y);
        // Adds up the differences in red, green and blue. On white, a grey of 215 differs by 3 x
        // 40 = 120 and is not ink yet, while 214 gives 123 and is. Faint smoothed edges drop out
        // this way.
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) > 120;
    };
    double best = 0;
    // The top left corner that puts the centre of the expected picture on the centre of the node.
    const QPoint origin = (node.center() - QPointF(expected.width() / 2.0, expected.height() / 2.0)).toPoint();
    // Tries 9 x 9 = 81 placements and keeps the best, since rounding and padding may move the
    // formula by a few pixels.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            // Pixels with ink in both pictures, and pixels with ink in at least one. Their
            // quotient is 1 for a perfect match: 300 shared out of 400 gives 0.75. Extra ink
            // lowers it just as missing ink does, so a box filled with other text cannot pass by
            // covering the formula.
            int both = 0, either = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    // Counts a pixel as ink when it is more than about half covered.
                    const bool want = qAlpha(expected.pixel(x, y)) > 128;
                    const bool have = inkOfShot(origin.x() + dx + x, origin.y() + dy + y);
                    both += want && have;
                    either += want || have;
                }
            // With no ink in either picture the quotient is taken as 0, which avoids dividing by
            // zero and makes an empty node fail.
            best = std::max(best, either ? double(both) / either : 0);
        }
    EXPECT_GT(best, 0.6) << "the node's ink matches the typeset formula's in " << best;

    // The export draws the same: its ink spans the formula's height, over both its lines.
    QByteArray bytes;
    MindExportContext context;
    // At ratio 1 the exported pixels can be compared directly with the node's size on the canvas.
    context.devicePixelRatio = 1;
    context.surfaceColor = Qt::white;
    // The export hands its PNG to the callback, and run waits for the coroutine, so bytes is
    // filled when this statement ends.
    zorv::test::run(exportMindPng(context, *f.controller, [&](QByteArray png) -> QCoro::Task<> {
        bytes = png;
        co_return;
    }));
    const QImage exported = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(exported.isNull());
    // The node is the patch of its background colour of its size; in it, the longest column of ink.
    QRect box;
    {
        // One mark per pixel, stored row by row. The cast to size_t comes before the
        // multiplication, so the product is not computed in int.
        std::vector<char> seen(size_t(exported.width()) * exported.height(), 0);
        const QRgb colour = background.rgba();
        // Both loops also stop once box is set, so the first patch of the right size wins.
        for (int sy = 0; sy < exported.height() && box.isEmpty(); ++sy)
            for (int sx = 0; sx < exported.width() && box.isEmpty(); ++sx) {
                // A patch that was already walked and had the wrong size is skipped here, so no
                // patch is filled twice.
                if (seen[size_t(sy) * exported.width() + sx] || exported.pixel(sx, sy) != colour)
                    continue;
                QRect patch;
                // Fills the patch with a list of open points instead of recursion, as a large
                // patch would make the calls very deep.
                std::vector<QPoint> todo{QPoint(sx, sy)};
                seen[size_t(sy) * exported.width() + sx] = 1;
                while (!todo.empty()) {
                    const QPoint p = todo.back();
                    todo.pop_back();
                    // patch grows to the rectangle around the points. Ink inside it leaves holes
                    // in the colour but does not change that rectangle.
                    patch |= QRect(p, QSize(1, 1));
                    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                        const QPoint q = p + d;
                        // The bounds test has to come first, because the index into seen is valid
                        // for points inside the picture only.
                        if (!exported.rect().contains(q) || seen[size_t(q.y()) * exported.width() + q.x()] ||
                            exported.pixel(q) != colour)
                            continue;
                        // Marked when it is queued and not when it is taken out, so a point
                        // reached from two neighbours is queued once.
                        seen[size_t(q.y()) * exported.width() + q.x()] = 1;
                        todo.push_back(q);
                    }
                }
                // Other nodes may share the background colour, so the size decides. For a node 70
                // wide, patches from 65 to 75 pass, and the height is tested in the same way.
                if (std::abs(patch.width() - node.width()) < 6 && std::abs(patch.height() - node.height()) < 6)
                    box = patch;
            }
    }
    ASSERT_FALSE(box.isEmpty()) << "the formula node in the export";
    // The same measure of ink as for the canvas picture, so both checks agree on what counts.
    const auto far = [&](QColor c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) > 120;
    };
    int bestRows = 0;
    for (int x = box.left(); x <= box.right(); ++x) {
        int first = -1, last = -1;
        // Keeps 2 pixels away from the top and bottom of the box, so that its edge is not taken
        // for ink.
        for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
            if (far(exported.pixelColor(x, y))) {
                // first is set once per column, while last moves on with every ink pixel.
                first = first < 0 ? y : first;
                last = y;
            }
        if (first >= 0)
            bestRows = std::max(bestRows, last - first);
    }
    // A fraction's column of ink (numerator, bar, root) runs most of the formula's height; a
    // line of code text is half of it at most.
    EXPECT_GT(bestRows, int(math->height() * 0.7));
}

TEST(MindNodeEditor, TheTodoBoxRecordsOneUndoStep) {
    MindCanvasFixture f(mmSampleTree());
    const MindNodePtr b1 = f.find(QStringLiteral("B1"));
    f.controller->updateSelectNodeInfo([](MindNode &n) { n.setTodo(true); }, b1);
    f.canvas->ensureBuilt();
    const QRectF rect = f.rect(QStringLiteral("B1"));
    // The 32-wide box lies left of the text, inside the node's padding.
    MindTreeNodeWidget *tree = f.canvas->treeNodeWidget(b1);
    ASSERT_NE(tree, nullptr);
    // The node's rectangle less 2 on each side, in the node's own coordinates. The parts found in
    // it need rect.topLeft() added before they can be clicked.
    const QRectF inner(2, 2, rect.width() - 4, rect.height() - 4);
    const auto parts = tree->content().layout(inner);
    EXPECT_EQ(parts.checkBox.width(), 32);
    EXPECT_LT(parts.checkBox.right(), parts.content.left() + 0.5);
    // Taken after the node was made a to-do, so that step is not counted with the click.
    const size_t steps = f.controller->undoManager().deltas.size();
    const int changes = f.changes;
    // Moves the fixture's clock on, so the click stands well apart in time from what came before.
    f.now += 10'000;
    f.click(rect.topLeft() + parts.checkBox.center());
    EXPECT_EQ(b1->info->isChecked, true);
    EXPECT_EQ(f.controller->undoManager().deltas.size(), steps + 1);
    EXPECT_EQ(f.changes, changes + 1);
    f.controller->undo();
    // The node is looked up again after the undo. The check accepts anything but true, since the
    // box had not been ticked before.
    EXPECT_NE(f.find(QStringLiteral("B1"))->info->isChecked, true);
}

TEST(MindNodeMenu, AnchorIconsFollowLinkAndNotes) {
    struct Case {
        std::optional<QString> link;
        std::optional<QString> note;
        bool capture;
        QString icon; // empty: no anchor
    };
    // One link or one note gets its own icon; as soon as there are two things to show, a link with
    // a note or two notes, the icon is the general one. In capture mode the anchor is left out
    // even though the node has a link.
    const Case cases[] = {
        {QStringLiteral("https://example.com"), std::nullopt, false, QStringLiteral("link")},
        {std::nullopt, QStringLiteral("n1"), false, QStringLiteral("notebook-pen")},
        {QStringLiteral("https://example.com"), QStringLiteral("n1"), false, QStringLiteral("circle-ellipsis")},
        {std::nullopt, QStringLiteral("n1,n2"), false, QStringLiteral("circle-ellipsis")},
        {QStringLiteral("https://example.com"), std::nullopt, true, QString()},
        {std::nullopt, std::nullopt, false, QString()},
    };
    for (const Case &c : cases) {
        MindMapController::Options options;
        options.isCaptureMode = c.capture;
        MindMapController controller(options);
        MindNodePtr root = mmNode(QStringLiteral("r"));
        root->info->link = c.link;
        root->info->note = c.note;
        controller.setContent(mmDocument(root), nullptr, true);
        // The edit controller gets a plain pointer to the controller. Both it and the view are
        // declared later in the loop body, so they are gone before the controller is.
        auto edit = std::make_shared<NodeEditController>(&controller, controller.root(), nullptr, nullptr, nullptr);
        MindNodeContentWidget content(edit, std::nullopt, nullptr);
        EXPECT_EQ(content.showsMenuAnchor(), !c.icon.isEmpty()) << c.icon.toStdString();
        // The icon is looked at only where an anchor is expected; for the other cases its absence
        // is the whole check.
        if (!c.icon.isEmpty()) {
            EXPECT_EQ(content.menuAnchorIcon(), c.icon);
        }
    }
}

TEST(MindNodeMenu, PressingALinkAnchorOpensTheLinkThenTheMenu) {
    // The recorder would refuse if asked, so one opened link together with an empty asked list
    // proves that there was no question.
    MindLinkRecorder links(false);
    MindNodePtr tree = mmSampleTree();
    MindCanvasFixture f(tree);
    const MindNodePtr b = f.find(QStringLiteral("B"));
    f.controller->updateSelectNodeInfo(
        [](MindNode &n) { n.setLink(QStringLiteral("示例"), QStringLiteral("https://example.com/页")); }, b);
    // The link adds an anchor to the node, so the view has to be rebuilt before its rectangle and
    // parts are read.
    f.canvas->ensureBuilt();
    const QRectF rect = f.rect(QStringLiteral("B"));
    MindTreeNodeWidget *view = f.canvas->treeNodeWidget(b);
    const auto parts = view->content().layout(QRectF(2, 2, rect.width() - 4, rect.height() - 4));
    // An empty rectangle would mean that no anchor was laid out, and the click below would then
    // land somewhere else.
    ASSERT_FALSE(parts.menuAnchor.isEmpty());
    f.click(rect.topLeft() + parts.menuAnchor.center());
    EXPECT_EQ(links.opened.size(), 1);
    EXPECT_TRUE(links.asked.isEmpty());
    QMenu *menu = f.canvas->openMenu();
    ASSERT_NE(menu, nullptr);
    // The entry's close button removes link and title together.
    auto *close = menu->findChild<QToolButton *>(QStringLiteral("close"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(b->info->link.has_value());
    EXPECT_FALSE(b->info->linkTitle.has_value());
}

// A node's link menu opens inside the window for every node of a low, narrow window: below its
// anchor where it fits, above it otherwise, moved in from an edge it would pass (right-aligned to
// the anchor it ran past the left edge beside the root and past the bottom under the low nodes).
TEST(MindNodeMenu, TheLinkMenuOfEveryNodeOpensInsideTheWindow) {
    MindLinkRecorder links(false);
    MindCanvasFixture f(mmSampleTree(), QSize(600, 420));
    // In global coordinates, because a menu is a window of its own and its geometry is given on
    // the screen.
    const QRect window(f.canvas->mapToGlobal(QPoint(0, 0)), f.canvas->size());
    int opened = 0;
    for (const char *content : {"Plan", "A", "A1", "A2", "B", "B1", "B2", "B3", "C", "C1"}) {
        SCOPED_TRACE(content);
        const MindNodePtr node = f.find(QString::fromUtf8(content));
        ASSERT_TRUE(node);
        // The links stay on the nodes of earlier rounds, so the map is laid out anew in each round
        // and the rectangle is read after that.
        f.controller->updateSelectNodeInfo(
            [](MindNode &n) { n.setLink(QStringLiteral("示例"), QStringLiteral("https://example.com/页")); }, node);
        f.canvas->ensureBuilt();
        const QRectF rect = f.rect(QString::fromUtf8(content));
        MindTreeNodeWidget *view = f.canvas->treeNodeWidget(node);
        if (!view)
            continue; // not built: out of the view
        const auto parts = view->content().layout(QRectF(2, 2, rect.width() - 4, rect.height() - 4));
        const QPointF at = rect.topLeft() + parts.menuAnchor.center();
        // A click outside the viewport would not reach the anchor, so such nodes are passed over.
        if (parts.menuAnchor.isEmpty() || !f.viewport()->rect().contains(at.toPoint()))
            continue;
        f.now += 1000; // apart from the last press: no double tap
        f.click(at);
        QMenu *menu = f.canvas->openMenu();
        ASSERT_NE(menu, nullptr);
        // The place of the menu is read after it has been shown, when its position and size are
        // settled.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return menu->isVisible(); }));
        ++opened;
        EXPECT_TRUE(window.contains(menu->geometry())) << "the menu " << menu->geometry().x() << ',' << menu->geometry().y() << ' '
                                                       << menu->width() << 'x' << menu->height() << " passes the window's edge";
        // An open menu would take the next press for itself, so it is closed and the event loop
        // runs once more before the next node.
        menu->close();
        zorv::test::pump(std::chrono::milliseconds(20));
    }
    // Nodes out of view are skipped, so without this count the test could pass without a single
    // menu having been opened.
    EXPECT_GE(opened, 2);
}

TEST(MindLinkOpener, OnlyWebAndMailLinksOpenWithoutAQuestion) {
    struct Case {
        QString link;
        bool agree;
        MindLinkOpener::Result result;
        bool asked;
    };
    // The answer is chosen to make each row tell something: web and mail links open although the
    // recorder would refuse, a file link follows the answer, and the invalid ones fail unasked
    // although it would agree. The upper case row shows that the case of the scheme does not
    // matter.
    const Case cases[] = {
        {QStringLiteral("https://example.com/a?b=1"), false, MindLinkOpener::Result::opened, false},
        {QStringLiteral("http://example.com"), false, MindLinkOpener::Result::opened, false},
        {QStringLiteral("mailto:someone@example.com"), false, MindLinkOpener::Result::opened, false},
        {QStringLiteral("HTTPS://EXAMPLE.COM"), false, MindLinkOpener::Result::opened, false},
        {QStringLiteral("file:///etc/passwd"), false, MindLinkOpener::Result::declined, true},
        {QStringLiteral("file:///tmp/notes.txt"), true, MindLinkOpener::Result::opened, true},
        {QStringLiteral("javascript:alert(1)"), false, MindLinkOpener::Result::declined, true},
        {QStringLiteral("http://exa mple.com"), true, MindLinkOpener::Result::invalid, false},
        {QStringLiteral("no scheme at all"), true, MindLinkOpener::Result::invalid, false},
        {QString(), true, MindLinkOpener::Result::invalid, false},
    };
    for (const Case &c : cases) {
        // A new recorder for each row starts with empty lists, and its destructor frees the hooks
        // before the next one is installed.
        MindLinkRecorder links(c.agree);
        EXPECT_EQ(MindLinkOpener::open(c.link), c.result) << c.link.toStdString();
        EXPECT_EQ(links.asked.size(), c.asked ? 1 : 0) << c.link.toStdString();
        EXPECT_EQ(links.opened.size(), c.result == MindLinkOpener::Result::opened ? 1 : 0) << c.link.toStdString();
    }
}

TEST(MindImageStore, PathsOnlyInsideTheAssetFolderAndIdsThroughTheStore) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("assets/a1")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("outside")));
    const QString inside = root.filePath(QStringLiteral("assets/a1/pic.png"));
    const QString outside = root.filePath(QStringLiteral("outside/pic.png"));
    ASSERT_TRUE(mmWriteImage(inside, QSize(8, 6), Qt::red));
    // A real, readable picture, so when it is not shown the reason is where it lies and not a
    // missing file.
    ASSERT_TRUE(mmWriteImage(outside, QSize(8, 6), Qt::blue));
    MindViewTestAssets assets(root.path());
    const QString id = QStringLiteral("6f1c2d3e-0000-1000-8000-00000000abcd");
    // The test's asset store resolves this id to the file inside the folder.
    assets.files[id] = inside;
    MindImageStore store(&assets);
    struct Case {
        QString reference;
        bool shown;
    };
    // The same file is accepted by id, by path and as a file URL. The path with ".." begins with
    // the asset folder but leads out of it, so comparing the beginning of the text would not be
    // enough.
    const Case cases[] = {
        {id, true},
        {inside, true},
        {QUrl::fromLocalFile(inside).toString(), true},
        {outside, false},
        {root.filePath(QStringLiteral("assets/../outside/pic.png")), false},
        {QStringLiteral("/etc/hostname"), false},
        {QStringLiteral("unknown-id"), false},
    };
    for (const Case &c : cases) {
        // Loading has to finish before the image is asked for; a reference that was turned down
        // leaves a null image.
        zorv::test::run(store.load(c.reference));
        EXPECT_EQ(store.image(c.reference) != nullptr, c.shown) << c.reference.toStdString();
    }
    EXPECT_EQ(store.image(id)->size(), QSize(8, 6));
    // Without an asset store nothing is read.
    MindImageStore bare;
    // Uses the path that the other store accepted, so the missing asset store is the one
    // difference.
    zorv::test::run(bare.load(inside));
    EXPECT_EQ(bare.image(inside), nullptr);
}

TEST(MindImageStore, ImageNodesShowTheirPictureAtTheDisplaySize) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("assets/a1")));
    const QString file = root.filePath(QStringLiteral("assets/a1/pic.png"));
    // A single flat colour, so one pixel is enough to tell whether the picture covers a point.
    ASSERT_TRUE(mmWriteImage(file, QSize(160, 100), QColor::fromRgb(0x00AA00)));
    MindViewTestAssets assets(root.path());
    const QString id = QStringLiteral("6f1c2d3e-0000-1000-8000-00000000abce");
    assets.files[id] = file;
    MindCanvasFixture f(mmSampleTree());
    // Passed as a plain pointer. The assets are declared before the fixture, so they outlive the
    // canvas that uses them.
    f.canvas->setAssetsFileManager(&assets);
    const MindNodePtr c1 = f.find(QStringLiteral("C1"));
    f.controller->updateSelectNodeInfo([&](MindNode &n) { n.setImage(2.0, id, QSize(160, 100)); }, c1);
    f.canvas->grabCanvas(); // asks for the picture
    // The first grab starts the load and may be painted without the picture, so a second grab
    // follows once the store has it.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return f.canvas->images().image(id) != nullptr; }));
    const QRectF rect = f.canvas->nodeRect(c1).value();
    const QImage shot = f.canvas->grabCanvas();
    EXPECT_EQ(shot.pixelColor(rect.center().toPoint()), QColor::fromRgb(0x00AA00));
    // 80 × 50 at ratio 2: the picture's edge lies 40 left of the centre.
    EXPECT_EQ(shot.pixelColor((rect.center() + QPointF(-38, 0)).toPoint()), QColor::fromRgb(0x00AA00));
    // The edge lies at 40: 38 is 2 units inside and shows the picture, 43 is 3 units outside and
    // must not. Drawn at its full 160 width, the picture would reach 80 and cover this point.
    EXPECT_NE(shot.pixelColor((rect.center() + QPointF(-43, 0)).toPoint()), QColor::fromRgb(0x00AA00));
}

} // namespace
} // namespace zorv::mindmap::test
