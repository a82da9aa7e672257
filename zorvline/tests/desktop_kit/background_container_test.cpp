// The page background: wallpaper over pattern over the plain canvas, the shared pattern
// notifier following "settings.backgroundPattern", wallpaper opacity and mask by pixel.
#include "core/config/config_service.h"
#include "kit_test_window.h"
#include "kit/theme/theme_service.h"
#include "kit/container/background_container.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

// The store is opened before the theme service that is built on it. The notifier is left to each
// test, because some must write a pattern first and have the notifier find it.
class BackgroundContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        theme = std::make_unique<ThemeServiceImpl>(&configService());
        test::run(theme->init());
    }
    void TearDown() override {
        // The notifier and the theme were both built on the config service, so they go before it
        // is reset.
        notifier.reset();
        theme.reset();
        configService().resetForTests();
        // The shared notifier heard the patterns written to the store here: it reads again.
        BackgroundPatternNotifier::resetForTests();
    }
    void makeNotifier() { notifier = std::make_unique<BackgroundPatternNotifier>(configService()); }
    // The container is given bare pointers to the theme and the notifier. It is a child of the
    // test's window, a local of the test body, so it is gone before TearDown destroys those two.
    // The returned pointer is valid only as long as that window.
    BackgroundContainer *container(KitWindow &w) {
        auto *page = new QLabel(QStringLiteral("页面"));
        // The page fills the container, so a background of its own would cover the layers whose
        // pixels are tested.
        page->setAttribute(Qt::WA_TranslucentBackground);
        auto *c = new BackgroundContainer({page, std::nullopt, theme.get(), notifier.get()}, &w.window);
        c->setGeometry(w.window.rect());
        c->show();
        w.settle();
        return c;
    }
    // The container is painted anew into an image at each call. The point counts image pixels,
    // which match widget coordinates at a device pixel ratio of 1.
    QColor pixel(BackgroundContainer *c, QPoint at) { return c->grab().toImage().pixelColor(at); }
    // PNG keeps the colour exactly, so pixels can be compared without loss. The file name is
    // fixed: a second call in one test overwrites the first image.
    QString solidImage(QColor colour) {
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QStringLiteral("wall.png"));
        image.save(path);
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<ThemeServiceImpl> theme;
    std::unique_ptr<BackgroundPatternNotifier> notifier;
};

} // namespace

TEST_F(BackgroundContainerTest, NoWallpaperAndNoPatternIsThePlainCanvas) {
    makeNotifier();
    KitWindow w(QSize(400, 300));
    BackgroundContainer *c = container(w);
    EXPECT_EQ(c->mode(), BackgroundContainer::Mode::plain);
    // The point lies near the bottom right corner, clear of the label's text, which starts at the
    // left and is centred vertically.
    EXPECT_EQ(pixel(c, QPoint(390, 290)).rgb(), currentDesktopTheme().canvas.rgb());
    EXPECT_EQ(c->child()->geometry(), c->rect());
}

TEST_F(BackgroundContainerTest, APatternSetWhileThePageIsShownAppearsAtOnceAndOtherTextsShowNone) {
    makeNotifier();
    KitWindow w(QSize(400, 300));
    BackgroundContainer *c = container(w);
    // The container is already shown, so the change has to reach it through the notifier; hence
    // the wait rather than a direct check.
    configService().writeConfig<QString>(BackgroundPatternNotifier::configKey, QStringLiteral("wave"));
    ASSERT_TRUE(test::waitUntil([&] { return c->mode() == BackgroundContainer::Mode::pattern; }, 2s));
    ASSERT_NE(c->patternLayer(), nullptr);
    EXPECT_EQ(c->patternLayer()->patternType(), PatternType::wave);
    EXPECT_EQ(c->patternLayer()->cellSize(), 20);
    EXPECT_TRUE(c->patternLayer()->isVisible());
    // A page this large has its replay made on a worker; then some pixel is not the canvas.
    c->grab();
    ASSERT_TRUE(test::waitUntil([&] { return c->patternLayer()->isRasterReady(); }, 5s));
    const QImage shot = c->grab().toImage();
    bool patterned = false;
    // Forty pixels along row 10 span two cells of 20, so the scan does not depend on where in a
    // cell the mark is drawn.
    for (int x = 0; x < 40 && !patterned; ++x)
        patterned = shot.pixelColor(x, 10).rgb() != currentDesktopTheme().canvas.rgb();
    EXPECT_TRUE(patterned);
    // Names are matched exactly: "Wave" with a capital is not the pattern "wave" and gives none.
    for (const QString &other : {QStringLiteral("Wave"), QStringLiteral("sparkles"), QStringLiteral("none")}) {
        configService().writeConfig<QString>(BackgroundPatternNotifier::configKey, other);
        ASSERT_TRUE(test::waitUntil([&] { return c->mode() == BackgroundContainer::Mode::plain; }, 2s)) << other.toStdString();
        // Going back to a real pattern makes each round prove its own text. Otherwise the plain
        // mode left by the round before would satisfy the next wait at once. The last round also
        // leaves "dots" in the store for the check after the loop.
        configService().writeConfig<QString>(BackgroundPatternNotifier::configKey, QStringLiteral("dots"));
        ASSERT_TRUE(test::waitUntil([&] { return c->mode() == BackgroundContainer::Mode::pattern; }, 2s));
    }
    // The stored value is read when a notifier is made.
    BackgroundPatternNotifier later(configService());
    EXPECT_EQ(later.value(), PatternType::dots);
}

TEST_F(BackgroundContainerTest, WallpaperAtHalfOpacityUnderATranslucentBlackMask) {
    configService().writeConfig<QString>(BackgroundPatternNotifier::configKey, QStringLiteral("checkered"));
    makeNotifier();
    theme->setBackgroundImage(solidImage(QColor(255, 0, 0)));
    theme->setBackgroundImageOpacity(0.5);
    theme->setBackgroundImageColor(ArgbColor::fromArgb32(0x33000000));
    KitWindow w(QSize(400, 300));
    BackgroundContainer *c = container(w);
    EXPECT_EQ(c->mode(), BackgroundContainer::Mode::wallpaper);
    EXPECT_EQ(c->patternLayer(), nullptr); // the chosen pattern is not shown
    ASSERT_TRUE(c->wallpaperLayer()->showsImage());
    const QColor canvas = currentDesktopTheme().canvas;
    // The alpha 0x33 is 51, and 51 / 255 is 0.2, so the black mask leaves 0.8 of the light. A
    // canvas red of 240 would give (120 + 127.5) * 0.8 = 198.
    const double mask = 1 - 0x33 / 255.0;
    // Two opposite corners and the centre show that the 64 by 32 image covers the whole 400 by 300
    // page.
    for (QPoint at : {QPoint(5, 5), QPoint(200, 150), QPoint(395, 295)}) {
        const QColor px = pixel(c, at);
        EXPECT_NEAR(px.red(), (canvas.red() * 0.5 + 255 * 0.5) * mask, 3);
        EXPECT_NEAR(px.green(), canvas.green() * 0.5 * mask, 3);
        EXPECT_NEAR(px.blue(), canvas.blue() * 0.5 * mask, 3);
    }
    // The wallpaper view follows the theme service: opacity 1 without mask shows the image as it is.
    theme->setBackgroundImageOpacity(1.0);
    theme->setBackgroundImageColor(std::nullopt);
    // Settling is enough for the new opacity and mask to show; the container is not rebuilt.
    w.settle();
    EXPECT_EQ(pixel(c, QPoint(200, 150)).rgb(), QColor(255, 0, 0).rgb());
}

TEST_F(BackgroundContainerTest, ADeletedWallpaperShowsTheCanvasAndAnEmptyPathMeansPatterns) {
    configService().writeConfig<QString>(BackgroundPatternNotifier::configKey, QStringLiteral("grid"));
    makeNotifier();
    const QString path = solidImage(QColor(0, 0, 255));
    theme->setBackgroundImage(path);
    // The file goes after its path was set but before the container is made. The path alone
    // decides the mode, so it stays wallpaper even though there is no image to show.
    ASSERT_TRUE(QFile::remove(path));
    KitWindow w(QSize(400, 300));
    BackgroundContainer *c = container(w);
    EXPECT_EQ(c->mode(), BackgroundContainer::Mode::wallpaper);
    EXPECT_FALSE(c->wallpaperLayer()->showsImage());
    EXPECT_EQ(pixel(c, QPoint(0, 0)).rgb(), currentDesktopTheme().canvas.rgb()); // no grid line either
    EXPECT_EQ(pixel(c, QPoint(200, 150)).rgb(), currentDesktopTheme().canvas.rgb());

    theme->setBackgroundImage(QString());
    // The mode is checked on the next line without any wait, so the choice of layer is made here
    // by a direct call.
    c->rebuild();
    EXPECT_EQ(c->mode(), BackgroundContainer::Mode::pattern);
    EXPECT_EQ(c->patternLayer()->patternType(), PatternType::grid);
}

namespace {
// A view under the container that paints red and keeps what it was asked to paint.
class PaintedBelow : public QWidget {
public:
    using QWidget::QWidget;
    // Grows with every paint event until a test clears it, so it tells where painting was asked
    // for since then.
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override {
        // The event's region is recorded, not rect(): Qt leaves out the parts hidden by opaque
        // children, and that is what the test below measures.
        painted += event->region();
        QPainter(this).fillRect(rect(), Qt::red);
    }
};
} // namespace

// The plain canvas hides the views below it, which are not painted there; a translucent canvas,
// or a pattern in front, leaves them painted and showing through.
TEST_F(BackgroundContainerTest, TheViewsBelowAnOpaqueCanvasAreNotPaintedUnderIt) {
    makeNotifier();
    KitWindow w(QSize(400, 300));
    auto *below = new PaintedBelow(&w.window);
    below->setGeometry(w.window.rect());
    below->show();
    // The parent is the red view and not the window, and there is no page, so only the container's
    // own layers can hide the red.
    auto *c = new BackgroundContainer({nullptr, std::nullopt, theme.get(), notifier.get()}, below);
    // The container covers x 100 to 299 and y 50 to 199. So (200, 125) lies at its centre and (50,
    // 25) outside it, on bare red.
    c->setGeometry(100, 50, 200, 150);
    c->show();
    w.settle();
    // The old region is cleared first, then repaint() paints at once. The grab paints again, so
    // the region read afterwards holds both passes.
    auto repaintAll = [&] {
        below->painted = QRegion();
        w.window.repaint();
        return w.window.grab().toImage();
    };
    QImage shot = repaintAll();
    // Both regions are in the coordinates of the view below, as it is the container's parent, so
    // they can be intersected directly.
    EXPECT_TRUE((below->painted & c->geometry()).isEmpty());
    EXPECT_TRUE(below->painted.contains(QPoint(50, 25)));
    EXPECT_EQ(shot.pixelColor(200, 125).rgb(), currentDesktopTheme().canvas.rgb());
    EXPECT_EQ(shot.pixelColor(50, 25).rgb(), QColor(Qt::red).rgb());

    DesktopTheme halfClear = currentDesktopTheme();
    halfClear.canvas = QColor(0, 0, 255, 128);
    DesktopThemeContext::instance().setTheme(halfClear);
    w.settle();
    shot = repaintAll();
    EXPECT_TRUE(below->painted.contains(QPoint(200, 125)));
    const QColor blend = shot.pixelColor(200, 125);
    // Blue at alpha 128 over red leaves 255 * 127 / 255 = 127 of the red and adds 128 of blue.
    EXPECT_NEAR(blend.red(), 127, 2);
    EXPECT_NEAR(blend.blue(), 128, 2);

    // The opaque canvas must be back before the pattern is tested; with the half clear one still
    // set, the red view would be painted for that reason alone. The theme context is a shared
    // instance, so this also ends the change made above.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
    configService().writeConfig<QString>(BackgroundPatternNotifier::configKey, QStringLiteral("grid"));
    ASSERT_TRUE(test::waitUntil([&] { return c->mode() == BackgroundContainer::Mode::pattern; }, 2s));
    w.settle();
    repaintAll();
    EXPECT_TRUE(below->painted.contains(QPoint(200, 125))); // the pattern's own layer is not vouched for
    configService().writeConfig<QString>(BackgroundPatternNotifier::configKey, QString());
    ASSERT_TRUE(test::waitUntil([&] { return c->mode() == BackgroundContainer::Mode::plain; }, 2s));
    w.settle();
    shot = repaintAll();
    // Leaving pattern mode has to make the container opaque again, not just change what it draws.
    EXPECT_TRUE((below->painted & c->geometry()).isEmpty());
    EXPECT_EQ(shot.pixelColor(200, 125).rgb(), currentDesktopTheme().canvas.rgb());
}
