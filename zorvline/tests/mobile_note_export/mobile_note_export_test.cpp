// The phone export of a note as a picture over a real space: the five patterns painted to pixels,
// the palettes and grid colours across a mode switch, the refusals ("笔记不存在", not rich text,
// unreadable or empty content), the PNG equal to the region, the file name rule, a cancelled save,
// a picture too large for any ratio from 0.25 refused before anything is written, and the
// watermark and pattern rows.
#include "../note_actions/note_actions_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/note/mobile/export/mobile_note_export_page.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "zorv_richtext/block_node.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::noteeditor;
using namespace std::chrono_literals;

namespace {

// The image starts transparent, because QImage leaves new pixels uninitialised and the tests read
// alpha as the painter's own output. The size is raised to at least 1 by 1 so that QPainter gets a
// valid image even for an empty size, while paint() still receives the size as it was passed. With
// the defaults, 100 by 60 at 20 per cell gives five columns and three rows.
QImage exportPatternImage(PatternType type, QSizeF size = QSizeF(100, 60), double cell = 20) {
    QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PatternPainter painter;
    painter.patternType = type;
    painter.cellSize = cell;
    painter.gridColor = QColor(200, 0, 0);
    painter.paint(p, size);
    return image;
}

int exportAlphaAt(const QImage &image, int x, int y) { return qAlpha(image.pixel(x, y)); }

TEST(NoteExportPattern, EachPatternPaintsItsCellsAndBands) {
    const QImage grid = exportPatternImage(PatternType::grid);
    // x = 20 is a vertical line, and y = 10 lies midway between two horizontal ones, so exactly
    // one line covers this pixel. The next probe does the same for the horizontal line y = 40.
    EXPECT_NEAR(exportAlphaAt(grid, 20, 10), 77, 3) << "a line at 0.3";
    EXPECT_NEAR(exportAlphaAt(grid, 50, 40), 77, 3);
    EXPECT_EQ(exportAlphaAt(grid, 10, 10), 0);
    EXPECT_NEAR(qRed(grid.pixel(20, 10)), 200, 2);

    const QImage checkered = exportPatternImage(PatternType::checkered);
    EXPECT_EQ(exportAlphaAt(checkered, 5, 5), 0);
    // Pixel (25, 5) is in column 1, row 0, an odd sum, so it is tinted. Pixel (25, 25) is in
    // column 1, row 1, an even sum, so it stays clear.
    EXPECT_NEAR(exportAlphaAt(checkered, 25, 5), 26, 2) << "tinted at 0.1 where row + column is odd";
    EXPECT_NEAR(exportAlphaAt(checkered, 5, 25), 26, 2);
    EXPECT_EQ(exportAlphaAt(checkered, 25, 25), 0);

    const QImage dots = exportPatternImage(PatternType::dots);
    EXPECT_GT(exportAlphaAt(dots, 10, 10), 100) << "a dot at each cell centre, its alpha unchanged";
    // This is the centre of the last cell, column 4 and row 2, which shows that the dots reach the
    // far corner. The two probes after it sit on cell corners, where no dot may spill.
    EXPECT_GT(exportAlphaAt(dots, 90, 50), 100);
    EXPECT_EQ(exportAlphaAt(dots, 0, 0), 0);
    EXPECT_EQ(exportAlphaAt(dots, 20, 20), 0);

    const QImage rows = exportPatternImage(PatternType::horizontalStripes);
    EXPECT_EQ(exportAlphaAt(rows, 50, 5), 0);
    // y = 25 falls in row 1, which spans 20 to 40. Rows 0 and 2 stay clear, so the odd bands are
    // the tinted ones. For columns, x = 65 is in column 3 and is tinted by the same rule.
    EXPECT_NEAR(exportAlphaAt(rows, 50, 25), 26, 2);
    EXPECT_EQ(exportAlphaAt(rows, 50, 45), 0);
    const QImage columns = exportPatternImage(PatternType::verticalStripes);
    EXPECT_EQ(exportAlphaAt(columns, 5, 30), 0);
    EXPECT_NEAR(exportAlphaAt(columns, 25, 30), 26, 2);
    EXPECT_NEAR(exportAlphaAt(columns, 65, 30), 26, 2);

    // Another pattern, a zero size or cell: nothing drawn.
    for (const QImage &blank : {exportPatternImage(PatternType::cloud), exportPatternImage(PatternType::grid, QSizeF(100, 60), 0),
                                exportPatternImage(PatternType::grid, QSizeF(100, 60), std::nan(""))}) {
        // The NaN cell needs a case of its own: every ordered comparison with NaN is false, so a
        // test such as cell <= 0 would not catch it. The whole image is scanned, since a stray
        // mark could land anywhere.
        bool any = false;
        for (int y = 0; y < blank.height(); ++y)
            for (int x = 0; x < blank.width(); ++x)
                any |= qAlpha(blank.pixel(x, y)) != 0;
        EXPECT_FALSE(any);
    }
    PatternPainter a, b;
    // b differs from a in the grid colour alone, so that one field must be enough to ask for a
    // repaint, while a painter compared with itself must not ask for one.
    b.gridColor = QColor(1, 2, 3);
    EXPECT_TRUE(b.shouldRepaint(a));
    EXPECT_FALSE(a.shouldRepaint(a));
}

// At ratio 2 the tall widget would be 40,000 px high. Fitting it under 16,384 takes a ratio of
// 0.8192, and the lower bound of 16,380 checks that the ratio drops no further than it must. The
// huge widget would still be 70,000 × 0.25 = 17,500 px at the smallest ratio, so the capture
// throws even though only ratio 1 was asked for.
TEST(NoteExportPattern, TheCaptureRatioIsLoweredForLargeRegionsAndRefusedBelowAQuarter) {
    QWidget tall;
    tall.resize(100, 20000);
    const QImage lowered = QImage::fromData(MobileNoteExportController::captureRegionPng(&tall, 2.0), "PNG");
    ASSERT_FALSE(lowered.isNull());
    EXPECT_LE(lowered.height(), 16384);
    EXPECT_GE(lowered.height(), 16380);
    QWidget huge;
    huge.resize(400, 70000);
    EXPECT_THROW(MobileNoteExportController::captureRegionPng(&huge, 1.0), std::runtime_error);
}

// Fixture for the export page in a phone-sized window with its own router. The base fixture
// supplies the space, the stored notes and the recorded save requests. openExport() sets window,
// router, root and view, and the other helpers read them, so they are valid only after it has run.
class MobileNoteExportTest : public noteactions::NoteActionsTest {
protected:
    void SetUp() override {
        NoteActionsTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        // devicePixelRatio() hands out a replaceable function shared by the whole process, so the
        // old one is kept and put back in TearDown. A fixed ratio of 1 makes one widget unit one
        // PNG pixel, which the size and pixel comparisons depend on, whatever screen the test runs
        // on.
        savedRatio = MobileNoteExportController::devicePixelRatio();
        MobileNoteExportController::devicePixelRatio() = [](QWidget *) { return 1.0; };
    }
    void TearDown() override {
        MobileNoteExportController::devicePixelRatio() = savedRatio;
        router.reset();
        window.reset();
        // The theme service is shared between tests, so a brightness changed in one must not reach
        // the next.
        themeService().setBrightness(QStringLiteral("light"));
        // Objects handed to deleteLater() are destroyed here, before the route history and the
        // base fixture they might still refer to are taken down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalRouteHistoryService::instance().reset();
        NoteActionsTest::TearDown();
    }
    // The screen pushed over a root page, as the detail screen's menu pushes it.
    MobileNoteExportView *openExport(const QString &noteId) {
        // Each call replaces the window and the router, so a test can open several notes in turn,
        // and toastTexts() then sees only the messages of the latest attempt. The result is null
        // when the page was refused and has already gone.
        installMobileNoteExportRoutes();
        window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
        // The overlay is a child of the window, which owns it and frees it. toastTexts() looks for
        // its labels below that same window.
        new ui::ToastOverlay(&window->window);
        router = std::make_unique<Router>(QStringLiteral("/mobile/root"));
        router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        window->settle();
        // The root page is remembered before the push, because closed() decides by comparing the
        // current page with it.
        root = router->view()->currentPage();
        // The push finishes only when the page is popped, so its task is kept in the static list
        // instead of being dropped when this helper returns.
        pending.push_back(router->push(QStringLiteral("/mobile/note/export/") + noteId));
        window->settle();
        // The cast gives null if the export page is no longer the current one. The wait below also
        // tests view, a QPointer, so it ends when a refusal destroys the page while loading.
        view = qobject_cast<MobileNoteExportView *>(router->view()->currentPage());
        if (view)
            waitUntil([&] { return !view || (!view->exportController()->isLoading() && !view->exportController()->isInitializing); });
        pump(50ms);
        if (window)
            window->settle();
        return view;
    }
    QStringList toastTexts() const {
        QStringList out;
        for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    }
    bool closed() const { return router->view()->currentPage() == root; }
    // Dereferences view without a check, so call it only while the export page is open.
    MobileNoteExportController *c() const { return view->exportController(); }

    std::function<double(QWidget *)> savedRatio;
    std::unique_ptr<kit_test::KitWindow> window;
    std::unique_ptr<Router> router;
    QPointer<QWidget> root;
    QPointer<MobileNoteExportView> view;
    static inline std::vector<QCoro::Task<QVariant>> pending;
};

// Here the export route is the router's first page, so there is no page to return to and the
// refusal has to be shown in place. That is why the window is built by hand and not with
// openExport(), which puts a root page underneath.
TEST_F(MobileNoteExportTest, OpenedWithNothingBelowAMissingNoteIsSaidOnThePage) {
    installMobileNoteExportRoutes();
    window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
    router = std::make_unique<Router>(QStringLiteral("/mobile/note/export/no-such-note"));
    router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
    auto *box = new QVBoxLayout(&window->window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(router->view(&window->window));
    ASSERT_TRUE(waitUntil([&] {
        window->settle();
        view = qobject_cast<MobileNoteExportView *>(router->view()->currentPage());
        return view && view->unavailableState() && view->unavailableState()->isVisible();
    }));
    EXPECT_EQ(c()->unavailable->title, QStringLiteral("笔记不存在"));
    EXPECT_EQ(view->shownState(), QStringLiteral("unavailable"));
    EXPECT_FALSE(view->exportAction()->isVisible());
}

TEST_F(MobileNoteExportTest, NotesThatCannotBeExportedAreRefusedWithTheirMessages) {
    // No such note.
    openExport(QStringLiteral("no-such-note"));
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("笔记不存在")));

    // A board: not rich text.
    const ZorvNote board = storedNote(QStringLiteral("白板"), QStringLiteral("{}"), QStringLiteral("DrawBoard"));
    openExport(board.uuid);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("仅支持富文本笔记导出为图片")));

    // Blank paragraphs and code: nothing to export, the action disabled.
    const ZorvNote blank = storedNote(QStringLiteral("空"), paragraphsJson({QStringLiteral("  "), QString()}), QString());
    // Unlike a missing note or a board, a blank note keeps its page open. Its two paragraphs, one
    // of spaces and one null string, both count as no content.
    ASSERT_NE(openExport(blank.uuid), nullptr);
    EXPECT_EQ(view->shownState(), QStringLiteral("empty"));
    EXPECT_FALSE(view->exportAction()->isEnabled());
    // The controller is called directly, past the disabled action, to show that it refuses on its
    // own. The empty savedNames means that the save step was never reached.
    run(c()->exportImage());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("没有可导出的内容")));
    EXPECT_TRUE(savedNames.isEmpty());

    // Content that cannot be read.
    const ZorvNote broken = storedNote(QStringLiteral("坏"), QStringLiteral("{oops"));
    ASSERT_NE(openExport(broken.uuid), nullptr);
    EXPECT_EQ(view->shownState(), QStringLiteral("error"));
    run(c()->exportImage());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("正文格式无法解析，不能导出图片")));
    EXPECT_TRUE(savedNames.isEmpty());
}

TEST_F(MobileNoteExportTest, PalettesFollowTheModeWhileAPickedGridColourStays) {
    const ZorvNote note = storedNote(QStringLiteral("配色"), paragraphsJson({QStringLiteral("你好")}));
    ASSERT_NE(openExport(note.uuid), nullptr);
    ASSERT_EQ(view->shownState(), QStringLiteral("options"));
    EXPECT_FALSE(c()->isDarkMode);
    // Light mode starts from white with the light default grid. These are the values that the
    // first toggle has to exchange for the dark ones.
    EXPECT_EQ(c()->backgroundColor, std::optional<QColor>(QColor::fromRgba(0xFFFFFFFF)));
    EXPECT_EQ(c()->gridColor, std::optional<QColor>(MobileNoteExportController::defaultGridColor(false)));
    EXPECT_EQ(MobileNoteExportController::palette(false).size(), 15);
    EXPECT_EQ(MobileNoteExportController::palette(true).size(), 15);
    // The exact float comparison works because 0.4 × 65,535 is exactly 26,214, so the 16-bit
    // channel of QColor holds 0.4 without rounding.
    EXPECT_EQ(MobileNoteExportController::defaultGridColor(true).alphaF(), 0.4f);

    c()->toggleDarkMode();
    EXPECT_TRUE(c()->isDarkMode);
    EXPECT_EQ(c()->backgroundColor, std::optional<QColor>(QColor::fromRgba(0xFF121212)));
    EXPECT_EQ(c()->gridColor, std::optional<QColor>(MobileNoteExportController::defaultGridColor(true)));
    // A dark swatch that is in the palette stays; a picked grid colour stays too.
    c()->updateBackgroundColor(QColor::fromRgba(0xFF263238));
    c()->updateGridColor(QColor::fromRgba(0xFF9E9E9E));
    // On the way back to light the background 0xFF263238 gives way to white, while the grid colour
    // 0xFF9E9E9E is kept. Compare the first toggle, where the grid still had its default and
    // followed the mode.
    c()->toggleDarkMode();
    EXPECT_EQ(c()->backgroundColor, std::optional<QColor>(QColor::fromRgba(0xFFFFFFFF)));
    EXPECT_EQ(c()->gridColor, std::optional<QColor>(QColor::fromRgba(0xFF9E9E9E)));
}

TEST_F(MobileNoteExportTest, ThePngIsTheRegionAndIsSavedUnderTheTitlesCleanName) {
    const ZorvNote note = storedNote(QStringLiteral("周报 1/2"), paragraphsJson({QStringLiteral("第一段"), QStringLiteral("第二段")}));
    ASSERT_NE(openExport(note.uuid), nullptr);
    ASSERT_EQ(view->shownState(), QStringLiteral("options"));
    // A pattern and a watermark are switched on so that the pixel comparison covers them as well
    // as the text.
    c()->updatePatternType(PatternType::dots);
    c()->updateWatermark(QStringLiteral("zorvline"));
    window->settle();
    ASSERT_NE(view->watermarkLine(), nullptr);
    // Taken before any export and converted to ARGB32, as the written file is later: QImage treats
    // images of different formats as unequal even when their colours agree.
    const QImage expected = view->region()->grab().toImage().convertToFormat(QImage::Format_ARGB32);

    // A cancelled save: the screen stays, without a message.
    cancelSave = true;
    // savedNames records the names offered to the save step, not the files written, so a cancelled
    // save still counts as one. It is cleared before the second attempt for that reason.
    run(c()->exportImage());
    EXPECT_EQ(savedNames.size(), 1);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(toastTexts().isEmpty());

    cancelSave = false;
    savedNames.clear();
    run(c()->exportImage());
    ASSERT_EQ(savedNames.size(), 1);
    // The slash, which would split the path, has become an underscore: "周报 1/2" turns into "周报
    // 1_2", then a dash and a suffix that the test leaves open.
    EXPECT_TRUE(savedNames.first().startsWith(QStringLiteral("周报 1_2-"))) << savedNames.first().toStdString();
    EXPECT_TRUE(savedNames.first().endsWith(QStringLiteral(".png|png")));
    // An entry has the form "name.png|png". The part before the bar is the file name inside the
    // output directory.
    const QString path = out.path() + u'/' + savedNames.first().section(u'|', 0, 0);
    const QImage written = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(written.isNull());
    // The sizes match only because the fixture fixes the ratio at 1. The region is read before the
    // wait for closing, after which the page may be gone.
    EXPECT_EQ(written.size(), view->region()->size());
    EXPECT_EQ(written, expected) << "the picture is the region, pixel for pixel";
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("导出成功：") + path));
    EXPECT_TRUE(waitUntil([&] { return closed(); }));
}

// The note's content lies over the chosen background and pattern with no ground of its own:
// beside and between the lines the picture shows the background and the grid lines, in either
// mode, on the screen and in the PNG.
TEST_F(MobileNoteExportTest, TheContentIsPaintedOverTheBackgroundAndPatternWithoutAGroundOfItsOwn) {
    const ZorvNote note = storedNote(QStringLiteral("透明"), paragraphsJson({QStringLiteral("短"), QStringLiteral("第二段"),
                                                                             QStringLiteral("第三段")}));
    ASSERT_NE(openExport(note.uuid), nullptr);
    ASSERT_EQ(view->shownState(), QStringLiteral("options"));
    for (bool dark : {false, true}) {
        if (c()->isDarkMode != dark)
            c()->toggleDarkMode();
        const QColor ground = MobileNoteExportController::palette(dark).at(1);
        // The background is set after the mode switch, since a toggle can replace the chosen
        // colour.
        c()->updateBackgroundColor(ground);
        c()->updatePatternType(PatternType::grid);
        c()->updateGridCellSize(20);
        // Pure red lets a grid line be told from the ground by its channels: at 0.3 over white it
        // reads about (255, 179, 179), well beyond the margin of 20 used below.
        c()->updateGridColor(QColor(255, 0, 0));
        window->settle();
        QWidget *preview = view->region()->findChild<QWidget *>(QStringLiteral("MobileNoteExportPreview"));
        ASSERT_NE(preview, nullptr);
        // The preview's place is mapped into region coordinates, which at ratio 1 are also the
        // PNG's pixel coordinates.
        const QRect area(preview->mapTo(view->region(), QPoint(0, 0)), preview->size());
        ASSERT_GT(area.height(), 20);
        const QImage png = QImage::fromData(MobileNoteExportController::captureRegionPng(view->region(), 1.0), "PNG")
                               .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(png.size(), view->region()->size());
        // The right half of the preview is blank: cell middles show the ground, grid lines the grid.
        int grounds = 0, lines = 0, cells = 0;
        // The pattern starts at the region's origin, so cell middles lie at multiples of 20 plus
        // 10. A top of 47 gives 47 + 10 - 7 + 20 = 70, a middle just below the preview's edge. A
        // centre of 195 gives x = 190, and stopping 10 short of the right edge keeps the line
        // probe at x + 10 inside.
        for (int y = area.top() + 10 - area.top() % 20 + 20; y < area.bottom(); y += 20)
            for (int x = area.center().x() + 10 - area.center().x() % 20; x < area.right() - 10; x += 20) {
                ++cells;
                grounds += png.pixelColor(x, y).rgb() == ground.rgb();
                // Ten to the right of a middle is a vertical line, for example 190 to 200, and at
                // this y no horizontal line crosses it.
                const QColor line = png.pixelColor(x + 10, y);
                lines += line.red() > line.green() + 20;
            }
        // Without this guard a preview too small to sample would pass the two equalities below as
        // 0 == 0.
        ASSERT_GT(cells, 4);
        EXPECT_EQ(grounds, cells) << (dark ? "dark" : "light") << ": the content paints a ground over the picture";
        EXPECT_EQ(lines, cells) << (dark ? "dark" : "light") << ": the grid is hidden under the content";
        // The text keeps to the mode: dark on light, light on dark.
        int brightest = 0, darkest = 255;
        // The first paragraph begins in this 80 by 40 corner. In light mode only glyphs are dark
        // enough to pass: red at 0.3 over white still has a lightness of about 217.
        for (int y = area.top(); y < area.top() + 40; ++y)
            for (int x = area.left(); x < area.left() + 80; ++x) {
                brightest = std::max(brightest, png.pixelColor(x, y).lightness());
                darkest = std::min(darkest, png.pixelColor(x, y).lightness());
            }
        if (dark)
            EXPECT_GT(brightest, 160);
        else
            EXPECT_LT(darkest, 100);
    }
}

TEST_F(MobileNoteExportTest, AnUntitledNoteIsNamedUnnamedAndAnOversizedPictureWritesNothing) {
    const ZorvNote note = storedNote(QString(), paragraphsJson({QStringLiteral("内容")}));
    ASSERT_NE(openExport(note.uuid), nullptr);
    // Cancelling still records the offered name but leaves the page open, so the same page can go
    // on to the oversized case.
    cancelSave = true;
    run(c()->exportImage());
    ASSERT_EQ(savedNames.size(), 1);
    EXPECT_TRUE(savedNames.first().startsWith(QStringLiteral("未命名-"))) << savedNames.first().toStdString();

    // Even at a quarter of a pixel per point the picture would pass 16,384 px a side.
    savedNames.clear();
    cancelSave = false;
    QWidget huge;
    huge.resize(400, 70000);
    // The controller captures the widget exportRegion points at, so this swap sends the capture's
    // exception through the real exportImage() path and out as a toast. huge is a local, so
    // nothing may export through this pointer once the test returns.
    c()->exportRegion = &huge;
    run(c()->exportImage());
    EXPECT_TRUE(savedNames.isEmpty()) << "refused before the save dialog";
    bool failed = false;
    for (const QString &t : toastTexts())
        failed |= t.startsWith(QStringLiteral("导出失败："));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(MobileNoteExportTest, AClearedWatermarkAndNoPatternHideTheirParts) {
    const ZorvNote note = storedNote(QStringLiteral("水印"), paragraphsJson({QStringLiteral("正文")}));
    ASSERT_NE(openExport(note.uuid), nullptr);
    view->watermarkField()->setText(QStringLiteral("机密"));
    window->settle();
    ASSERT_NE(view->watermarkLine(), nullptr);
    EXPECT_EQ(c()->watermarkText, std::optional<QString>(QStringLiteral("机密")));
    // Clearing the field must reset the optional to no value and remove the line altogether. An
    // empty string kept in its place would be a watermark with nothing in it.
    view->watermarkField()->setText(QString());
    window->settle();
    EXPECT_EQ(view->watermarkLine(), nullptr);
    EXPECT_FALSE(c()->watermarkText.has_value());

    // The grid rows depend on a pattern being chosen: hidden at first, shown for grid, and hidden
    // again when the type is set to nullopt. Each change needs settle() before visibility is read.
    EXPECT_FALSE(view->gridRows()->isVisible());
    c()->updatePatternType(PatternType::grid);
    window->settle();
    EXPECT_TRUE(view->gridRows()->isVisible());
    c()->updatePatternType(std::nullopt);
    window->settle();
    EXPECT_FALSE(view->gridRows()->isVisible());

    // Padding in steps of 4 from the slider.
    view->paddingSlider()->setValue(2);
    EXPECT_EQ(c()->padding, 8);
}

} // namespace
