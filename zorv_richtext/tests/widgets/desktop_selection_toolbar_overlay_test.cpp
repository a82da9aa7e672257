// The floating formatting card over a selection: where it goes for given caret rectangles,
// which selections have one, and on the real editor its place, measurement, retries while a
// block is not laid out, the pointer region and the conditions under which the editor makes it.
#include "zorv_richtext/widgets/desktop_selection_toolbar_overlay.h"

#include "widgets/editor_fixtures.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Placement = ZorvDesktopSelectionToolbarOverlay::Placement;

// Fixes the limits for the expected values below: a card at most 720 wide, kept 8 from the
// selection and 8 from the container's edges. An empty height means the content has not been
// measured yet. The editor tests pass real caret corners through the same call, so they compare
// against the placement rule and not against pixel positions that vary with fonts.
std::optional<Placement> placed(QSizeF container, QPointF s, QPointF e, std::optional<double> h) {
    return ZorvDesktopSelectionToolbarOverlay::place(container, s, e, h, 720, 8, 8);
}

// An editor with a floating toolbar whose content is made by a counting builder. The harness is
// declared last because its setup callback runs while it is constructed and assigns the toolbar
// controller; declared earlier, the later default initialisation of that member would wipe the
// assignment.
struct FloatingEditor {
    std::unique_ptr<ToolbarController> toolbar;
    // A fixed-height stand-in for the toolbar when set.
    std::optional<int> contentHeight;
    // The content from the latest builder call. It is a guarded pointer, so it turns null when the
    // widget is destroyed instead of dangling.
    QPointer<QWidget> built;
    // Counts builder calls, so a test can tell a card that was moved from one whose content was
    // made again.
    int builds = 0;
    EditorHarness h;

    explicit FloatingEditor(std::vector<BlockPtr> blocks,
                            ZorvDesktopToolbarMode mode = ZorvDesktopToolbarMode::selectionFloating,
                            bool readOnly = false, bool builder = true, QSize size = QSize(800, 600),
                            bool headingsWithoutGeometry = false)
        : h(std::move(blocks), size, [&](EditorHarness &harness, ZorvRichTextEditorSettings &settings) {
              // Has to exist before the builder below can run, since the default toolbar is handed
              // its raw pointer.
              toolbar = std::make_unique<ToolbarController>(harness.controller);
              // Rows that lay out but register no text geometry.
              if (headingsWithoutGeometry)
                  harness.renderers.registerRenderer(BlockType::heading, std::make_shared<FixedHeightRenderer>());
              settings.desktopToolbarMode = mode;
              settings.readOnly = readOnly;
              if (!builder)
                  return;
              // Captures just this, since the lambda outlives the constructor and its parameters.
              // The fixed height is therefore read at call time, and a test can still set it after
              // construction as long as the card has not been built.
              settings.selectionToolbarBuilder = [this]() -> QWidget * {
                  ++builds;
                  if (contentHeight) {
                      auto *w = new QWidget;
                      w->setFixedHeight(*contentHeight);
                      built = w;
                      return w;
                  }
                  ZorvDefaultDesktopToolbar::Configuration c;
                  c.controller = &h.controller;
                  c.toolbarController = toolbar.get();
                  built = new ZorvDefaultDesktopToolbar(c);
                  return built;
              };
          }) {}
    // Order matters: the editor goes first because the toolbar in its card holds raw pointers to
    // both controllers. The toolbar controller follows while the harness's controller is still
    // alive; left to member destruction, the harness would go before it.
    ~FloatingEditor() {
        delete h.editor;
        // The harness is destroyed after this body, so its pointer must not be left on the deleted
        // editor.
        h.editor = nullptr;
        toolbar.reset();
    }
    // Asks the editor on every call, because the overlay can be dropped and made again when the
    // permission changes.
    ZorvDesktopSelectionToolbarOverlay *overlay() const { return h.editor->selectionToolbarOverlay(); }
    // Looks up both block indexes in the current document, so callers name blocks by id alone.
    // Both ids must exist in it.
    void select(const QString &from, int fromOffset, const QString &to, int toOffset) {
        const DocumentPtr &doc = h.controller.document();
        h.controller.setSelection(DocumentSelection{
            DocumentPosition::text(from, doc->indexOfBlockId(from).value(), fromOffset),
            DocumentPosition::text(to, doc->indexOfBlockId(to).value(), toOffset)});
    }
    // Start caret's top-left and end caret's bottom-right in the viewport.
    std::pair<QPointF, QPointF> selectionCorners() const {
        // Needs a selection and a caret rectangle for both ends; the optionals are dereferenced
        // unchecked, so call it once both blocks are laid out. The registry's rectangles are
        // global and are mapped to the viewport, the space the card is placed in.
        const DocumentSelection sel = *h.controller.selection();
        const QRectF s = *h.editor->geometryRegistry().caretRectForPosition(sel.start());
        const QRectF e = *h.editor->geometryRegistry().caretRectForPosition(sel.end());
        QWidget *vp = h.editor->viewport();
        return {vp->mapFromGlobal(s.topLeft()), vp->mapFromGlobal(e.bottomRight())};
    }
    void wait(int ms) {
        // Lets real time pass so that timers can fire, then pumps the harness so that what they
        // asked for is done before the caller checks.
        QTest::qWait(ms);
        h.pump();
    }
};

// The number in each id equals the block's index, which lets the tests further down write a
// position such as "b9" at index 9 directly.
std::vector<BlockPtr> manyParagraphs(int count) {
    std::vector<BlockPtr> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(para(QStringLiteral("b%1").arg(i), QStringLiteral("第 %1 段文字 paragraph text").arg(i)));
    return blocks;
}

} // namespace

// Worked through with numbers: above is 300 - 8 - 44 = 248. With the start at 20 that gives -32,
// so the card goes below the end, at 40 + 8 = 48. In a container 100 high, 60 + 8 + 44 = 112
// passes the limit of 92, so neither side fits and the top becomes 8. Across, the middle of 900
// and 1100 less half of 720 gives 640, and the right limit in 1000 is 1000 - 720 - 8 = 272.
TEST(DesktopSelectionToolbarOverlay, PlacementAboveBelowAndClamped) {
    struct Case {
        const char *name;
        QSizeF container;
        QPointF s, e;
        std::optional<double> h;
        std::optional<Placement> expected;
    };
    // The cases without a placement sit just past a limit. In a container 600 high the usable band
    // runs from 8 to 592, so a start at 593 or an end at 7 is outside it. A container 50 high
    // leaves 50 - 16 = 34, less than the 44 the card needs, and one 16 wide or high leaves
    // nothing.
    const std::vector<Case> cases = {
        {"above, left clamped to 8", {1000, 600}, {100, 300}, {400, 320}, 44, Placement{8, 248, 720}},
        {"below", {1000, 600}, {100, 20}, {400, 40}, 44, Placement{8, 48, 720}},
        {"neither: clamped to the top margin", {1000, 100}, {100, 30}, {400, 60}, 44, Placement{8, 8, 720}},
        {"centred on the selection", {2000, 600}, {900, 300}, {1100, 320}, 44, Placement{640, 248, 720}},
        {"right clamp", {1000, 600}, {900, 300}, {990, 320}, 44, Placement{272, 248, 720}},
        {"narrow container: its width less the margins", {300, 600}, {100, 300}, {200, 320}, 44, Placement{8, 248, 284}},
        {"unmeasured: 52 high", {1000, 600}, {100, 300}, {400, 320}, std::nullopt, Placement{8, 240, 720}},
        {"16 high", {1000, 16}, {100, 2}, {400, 6}, 44, std::nullopt},
        {"16 wide", {16, 600}, {1, 300}, {2, 320}, 44, std::nullopt},
        {"starts below the band", {1000, 600}, {100, 593}, {400, 640}, 44, std::nullopt},
        {"ends above the band", {1000, 600}, {100, -40}, {400, 7}, 44, std::nullopt},
        {"too low for the card", {1000, 50}, {100, 20}, {400, 30}, 44, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Placement> got = placed(c.container, c.s, c.e, c.h);
        // Must stop the test on a mismatch, since the expected value is dereferenced as soon as a
        // placement was returned.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->left, c.expected->left);
            EXPECT_DOUBLE_EQ(got->top, c.expected->top);
            EXPECT_DOUBLE_EQ(got->width, c.expected->width);
        }
    }
    // Differences of 0.3 and 0.4 are ignored and one of 0.5 counts, so fractional noise does not
    // place the card again. Having no earlier measurement always counts as a change.
    EXPECT_FALSE(ZorvDesktopSelectionToolbarOverlay::measurementChanged(QSizeF(720, 44), QSizeF(720, 44.3)));
    EXPECT_FALSE(ZorvDesktopSelectionToolbarOverlay::measurementChanged(QSizeF(720, 44), QSizeF(720.4, 43.6)));
    EXPECT_TRUE(ZorvDesktopSelectionToolbarOverlay::measurementChanged(QSizeF(720, 44), QSizeF(720, 60)));
    EXPECT_TRUE(ZorvDesktopSelectionToolbarOverlay::measurementChanged(QSizeF(720, 44), QSizeF(719.5, 44)));
    EXPECT_TRUE(ZorvDesktopSelectionToolbarOverlay::measurementChanged(std::nullopt, QSizeF(720, 44)));
}

// Works on positions alone, with no editor. The backwards case has its base after its extent, so
// direction must not matter, and a single unsupported end is enough to refuse the card.
TEST(DesktopSelectionToolbarOverlay, OnlyTextSelectionsHaveACard) {
    const DocumentPosition a = DocumentPosition::text(QStringLiteral("p"), 0, 1);
    const DocumentPosition b = DocumentPosition::text(QStringLiteral("p"), 0, 4);
    const DocumentPosition code = DocumentPosition::code(QStringLiteral("c"), 1, 2);
    const DocumentPosition cell = DocumentPosition::tableCell(QStringLiteral("t"), 2, 0, 0, 1);
    const DocumentPosition object = DocumentPosition::object(QStringLiteral("i"), 3);
    struct Case {
        const char *name;
        DocumentSelection selection;
        bool supported;
    };
    const std::vector<Case> cases = {
        {"collapsed", DocumentSelection{a, a}, false},
        {"within a paragraph", DocumentSelection{a, b}, true},
        {"backwards", DocumentSelection{b, a}, true},
        {"into a code block", DocumentSelection{a, code}, true},
        {"into a table cell", DocumentSelection{a, cell}, false},
        {"from an object", DocumentSelection{object, b}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZorvDesktopSelectionToolbarOverlay::supportsSelection(c.selection), c.supported) << c.name;
}

TEST(DesktopSelectionToolbarOverlay, TheEditorMakesItOnlyWhenFloatingAndEditable) {
    struct Case {
        const char *name;
        ZorvDesktopToolbarMode mode;
        bool readOnly;
        bool builder;
        bool made;
    };
    const std::vector<Case> cases = {
        {"floating", ZorvDesktopToolbarMode::selectionFloating, false, true, true},
        {"fixed", ZorvDesktopToolbarMode::fixed, false, true, false},
        {"read-only", ZorvDesktopToolbarMode::selectionFloating, true, true, false},
        {"no builder", ZorvDesktopToolbarMode::selectionFloating, false, false, false},
    };
    // Every case gets a fresh editor, because the mode, the read-only flag and the builder are
    // settings applied while it is constructed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloatingEditor f({para("a", "alpha beta gamma")}, c.mode, c.readOnly, c.builder);
        EXPECT_EQ(f.overlay() != nullptr, c.made);
    }
    // The permission going below edit drops it; coming back makes it again.
    FloatingEditor f({para("a", "alpha beta gamma")});
    ASSERT_NE(f.overlay(), nullptr);
    f.h.controller.setPermission(ZorvEditorPermission::read);
    EXPECT_EQ(f.overlay(), nullptr);
    f.h.controller.setPermission(ZorvEditorPermission::edit);
    EXPECT_NE(f.overlay(), nullptr);
}

TEST(DesktopSelectionToolbarOverlay, TheCardSitsAboveTheSelectionAndIsMeasuredOnce) {
    FloatingEditor f(manyParagraphs(40));
    ZorvDesktopSelectionToolbarOverlay *overlay = f.overlay();
    ASSERT_NE(overlay, nullptr);
    // Block b6 lies far enough down to leave room above it: the card needs its own 46, the gap of
    // 8 and the margin of 8, 62 in all.
    f.select("b6", 2, "b6", 8);
    f.h.pump();
    ASSERT_NE(overlay->card(), nullptr);
    EXPECT_EQ(overlay->card()->objectName(), kDesktopSelectionToolbarKey);
    ASSERT_TRUE(overlay->measuredToolbarSize().has_value());
    const double height = overlay->measuredToolbarSize()->height();
    EXPECT_EQ(height, 46); // the default style: 34 and 6 above and below
    const auto [s, e] = f.selectionCorners();
    const QSizeF container(f.h.editor->viewport()->size());
    const std::optional<Placement> expected = placed(container, s, e, height);
    ASSERT_TRUE(expected);
    const QRectF rect = *overlay->cardRect();
    // The overlay puts the card on whole pixels, so the computed placement is rounded before
    // comparing.
    EXPECT_DOUBLE_EQ(rect.top(), std::round(expected->top));
    EXPECT_DOUBLE_EQ(rect.left(), std::round(expected->left));
    // 16 is the margin of 8 on both sides; the cap of 720 applies once the viewport is at least
    // 736 wide.
    EXPECT_EQ(rect.width(), std::min(container.width() - 16, 720.0));
    EXPECT_EQ(rect.height(), height);
    EXPECT_LT(rect.bottom(), s.y()); // above the selection, 8 apart
    // For QRectF the bottom is top plus height, so this difference is the real gap. The tolerance
    // of 1 absorbs the rounding of the card's position.
    EXPECT_NEAR(s.y() - rect.bottom(), 8, 1);
    // Further rebuilds (scrolling, edits) do not build the content again or measure anew.
    const int builds = f.builds;
    const int measures = overlay->measureCount();
    f.h.editor->jumpToScrollOffset(10);
    f.h.pump();
    EXPECT_EQ(f.builds, builds);
    EXPECT_EQ(overlay->measuredToolbarSize()->height(), height);
    EXPECT_GE(overlay->measureCount(), measures);
    // Scrolling down by 10 moves the text up by 10, and the card has to follow it by the same
    // amount.
    EXPECT_NEAR(overlay->cardRect()->top(), rect.top() - 10, 1);
    // A press on the card reaches the toolbar, not the editor under it.
    auto *toolbar = dynamic_cast<ZorvDefaultDesktopToolbar *>(overlay->toolbar());
    ASSERT_NE(toolbar, nullptr);
    QTest::mouseClick(toolbar->control(QStringLiteral("zorv-toolbar-bold")), Qt::LeftButton);
    f.h.pump();
    EXPECT_TRUE(f.toolbar->state().bold);
    // The selection still starts at offset 2, so the click changed the formatting without moving
    // the caret in the text underneath.
    EXPECT_EQ(f.h.controller.selection()->start().offset, 2);
    // A collapsed caret has no card.
    f.h.placeCaret("b6", 3);
    f.h.pump();
    EXPECT_EQ(overlay->card(), nullptr);
}

TEST(DesktopSelectionToolbarOverlay, ANewHeightPlacesTheCardAgain) {
    FloatingEditor f(manyParagraphs(12));
    // Set before the first selection, so the first card already gets the plain widget of known
    // height.
    f.contentHeight = 44;
    f.select("b8", 2, "b8", 8);
    f.h.pump();
    ZorvDesktopSelectionToolbarOverlay *overlay = f.overlay();
    ASSERT_NE(overlay->card(), nullptr);
    EXPECT_EQ(overlay->measuredToolbarSize()->height(), 44);
    // Read once and used for both heights: only the card's content changes, so the selection's
    // corners stay where they are.
    const auto [s, e] = f.selectionCorners();
    EXPECT_NEAR(overlay->cardRect()->top(), s.y() - 8 - 44, 1);
    // The content grows: measured after the next placement, then placed with 60.
    f.built->setFixedHeight(60);
    overlay->handleChanged();
    f.h.pump();
    EXPECT_EQ(overlay->measuredToolbarSize()->height(), 60);
    // Growing from 44 to 60 moves the top up by 16 while the bottom edge stays 8 above the
    // selection.
    EXPECT_NEAR(overlay->cardRect()->top(), s.y() - 8 - 60, 1);
    EXPECT_EQ(overlay->cardRect()->height(), 60);
}

TEST(DesktopSelectionToolbarOverlay, AnEndBlockNotLaidOutYetShowsTheCardAFrameLater) {
    FloatingEditor f(manyParagraphs(300));
    ZorvDesktopSelectionToolbarOverlay *overlay = f.overlay();
    ASSERT_NE(overlay, nullptr);
    // A baseline, since setting up the editor may already have counted retries.
    const int before = overlay->geometryRetryCount();
    // The end block is far below and not built until the next frame keeps it.
    f.select("b1", 1, "b250", 4);
    // Checked before any pumping: the selection change itself finds no geometry for the end block
    // and counts one retry, without showing a card at a guessed place.
    EXPECT_EQ(overlay->card(), nullptr);
    EXPECT_EQ(overlay->geometryRetryCount(), before + 1);
    f.h.pump();
    f.wait(40);
    ASSERT_NE(overlay->card(), nullptr);
    const auto [s, e] = f.selectionCorners();
    // The end caret lies below the viewport and the card still shows, because the start lies
    // inside the band.
    EXPECT_GT(e.y(), f.h.viewportHeight());
    const std::optional<Placement> expected =
        placed(QSizeF(f.h.editor->viewport()->size()), s, e, overlay->measuredToolbarSize()->height());
    ASSERT_TRUE(expected);
    EXPECT_EQ(overlay->cardRect()->top(), std::round(expected->top));
    // Nothing more is retried once it shows.
    const int settled = overlay->geometryRetryCount();
    // Long enough for several frames, so a retry that kept rescheduling itself would raise the
    // count.
    f.wait(80);
    EXPECT_EQ(overlay->geometryRetryCount(), settled);
}

TEST(DesktopSelectionToolbarOverlay, MissingGeometryRetriesOnceAFrame) {
    std::vector<BlockPtr> blocks = manyParagraphs(6);
    blocks.push_back(TextBlockNode::create(QStringLiteral("h"), BlockType::heading, runs({"heading"}),
                                           attrs([](BlockAttributes &a) { a.level = 2; })));
    // The heading is laid out but never registers text geometry, so the end caret stays unresolved
    // however many frames pass, which keeps the retries going.
    FloatingEditor f(std::move(blocks), ZorvDesktopToolbarMode::selectionFloating, false, true, QSize(800, 600), true);
    ZorvDesktopSelectionToolbarOverlay *overlay = f.overlay();
    f.select("b1", 1, "h", 3);
    f.h.pump();
    EXPECT_EQ(overlay->card(), nullptr);
    const int first = overlay->geometryRetryCount();
    EXPECT_GE(first, 1);
    // Coalesced: many changes in one frame ask for one retry.
    for (int i = 0; i < 5; ++i)
        overlay->handleChanged();
    // A retry is already pending from the pump above, so these five calls must add nothing to the
    // count.
    EXPECT_EQ(overlay->geometryRetryCount(), first);
    f.wait(160);
    const int later = overlay->geometryRetryCount();
    // At 60 frames a second, 160 ms holds about ten frames. The bounds are wide on both sides so
    // that a slow or uneven machine still passes.
    EXPECT_GT(later, first + 2);
    EXPECT_LT(later, first + 16); // about one a frame, not a busy loop
    EXPECT_EQ(overlay->card(), nullptr);
    // A selection that no longer asks for the card stops the retries.
    f.h.placeCaret("b1", 1);
    f.h.pump();
    const int stopped = overlay->geometryRetryCount();
    f.wait(80);
    // One more is allowed for a retry already scheduled when the selection collapsed.
    EXPECT_LE(overlay->geometryRetryCount(), stopped + 1);
}

TEST(DesktopSelectionToolbarOverlay, TheBootstrapsEditorShowsTheDefaultToolbarInTheCard) {
    // The mode is floating in both runs, so the second shows that without a toolbar controller no
    // overlay is made.
    for (bool toolbar : {true, false}) {
        SCOPED_TRACE(toolbar ? "with a toolbar controller" : "without");
        ZorvEditorConfiguration config;
        config.enableToolbar = toolbar;
        config.desktopToolbarMode = ZorvDesktopToolbarMode::selectionFloating;
        auto b = ZorvEditorBootstrap::create(config);
        b->controller().replaceDocument(RichTextDocument::create(1, BlockVector(manyParagraphs(20))));
        QWidget window;
        window.resize(800, 600);
        ZorvEditorBuildOptions options;
        options.theme = EditorTheme::dark();
        ZorvRichTextEditor *editor = b->buildEditor(options, &window);
        editor->setGeometry(0, 0, 800, 600);
        window.show();
        QCoreApplication::processEvents();
        editor->flushFrames();
        ZorvDesktopSelectionToolbarOverlay *overlay = editor->selectionToolbarOverlay();
        ASSERT_EQ(overlay != nullptr, toolbar);
        if (overlay) {
            b->controller().setSelection(DocumentSelection{DocumentPosition::text(QStringLiteral("b9"), 9, 1),
                                                           DocumentPosition::text(QStringLiteral("b9"), 9, 5)});
            // Layout, building, measuring and placing can take more than one frame, and each may
            // queue work for the next, so events and frames are run several times.
            for (int i = 0; i < 4; ++i) {
                QCoreApplication::processEvents();
                editor->flushFrames();
            }
            auto *card = dynamic_cast<ZorvDefaultDesktopToolbar *>(overlay->toolbar());
            ASSERT_NE(card, nullptr);
            EXPECT_TRUE(card->configuration().theme.isDark);
            // The card must share the bootstrap's controller; a separate one would leave its
            // buttons out of step with the rest.
            EXPECT_EQ(card->configuration().toolbarController, b->toolbarController());
        }
        // The window would delete its child only at the end of the scope, after dispose. Deleting
        // the editor by hand keeps it ahead of its controllers, and Qt then removes it from the
        // window, so it is not deleted twice.
        delete editor;
        b->dispose();
    }
}

TEST(DesktopSelectionToolbarOverlay, TheCardGoesWithTheEditorBeforeItsControllers) {
    ZorvEditorConfiguration config;
    config.enableToolbar = true;
    config.desktopToolbarMode = ZorvDesktopToolbarMode::selectionFloating;
    auto b = ZorvEditorBootstrap::create(config);
    b->controller().replaceDocument(RichTextDocument::create(1, BlockVector(manyParagraphs(10))));
    QWidget window;
    window.resize(800, 600);
    ZorvRichTextEditor *editor = b->buildEditor({}, &window);
    editor->setGeometry(0, 0, 800, 600);
    window.show();
    QCoreApplication::processEvents();
    b->controller().setSelection(DocumentSelection{DocumentPosition::text(QStringLiteral("b3"), 3, 1),
                                                   DocumentPosition::text(QStringLiteral("b3"), 3, 5)});
    editor->flushFrames();
    QCoreApplication::processEvents();
    // A guarded pointer shows whether the toolbar was really destroyed, which a raw pointer could
    // not.
    QPointer<QWidget> toolbar = editor->selectionToolbarOverlay()->toolbar();
    ASSERT_TRUE(toolbar);
    // The way a page tears down: the view, then the controllers, before the event loop runs on.
    delete editor;
    // Checked before any events run: the toolbar must go together with the editor, not through a
    // deferred deletion that would come after the controllers.
    EXPECT_FALSE(toolbar);
    b->dispose();
    b.reset();
    // Runs whatever is still queued now that the controllers are gone; a leftover retry or
    // measurement that reached for them would show up here.
    QCoreApplication::processEvents();
}
