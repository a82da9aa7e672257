#include "core/hooks/app_startup_hooks.h"
#include "shell/app/app_widget.h"
#include "kept_app_look.h"
#include "core/config/config_service.h"
#include "shell/lifecycle/window_manager_events.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "testsupport/test_support.h"
#include "kit/theme/text_scale.h"
#include "kit/theme/theme_service.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/zorv_drawer.h"
#include "zorv_ui/app_color.h"
#include "zorv_ui/split_layout.h"
#include "zorv_ui/toast_overlay.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QShortcut>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace zorv;
using namespace std::chrono_literals;

namespace {
class AppWidgetTest : public ::testing::Test {
protected:
    test::KeptAppLook keptLook; // put back after the widget goes
    void SetUp() override {
        configService().resetForTests();
        // The page pattern of this test's own store: the shared notifier of an earlier test kept
        // what was written to the store then (a checkered pattern under the frame).
        BackgroundPatternNotifier::resetForTests();
        GlobalRouteHistoryService::instance().reset();
        router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
    }
    void TearDown() override {
        delete widget;
        GlobalRouteHistoryService::instance().reset();
        configService().resetForTests();
        BackgroundPatternNotifier::resetForTests();
    }
    void start(std::chrono::milliseconds initTime = 0ms) {
        widget = new AppWidget(
            [this, initTime](QWidget *) -> QCoro::Task<> {
                co_await QCoro::sleepFor(initTime);
                co_await configService().init(dir.path());
                co_await themeService().init();
                NavigationHelper::initialize();
            },
            &router);
        widget->resize(800, 600);
        widget->show();
        QApplication::setActiveWindow(widget);
    }
    QTemporaryDir dir;
    Router router{QStringLiteral("/note")};
    AppWidget *widget = nullptr;
};

// The loading screen `shown` shows the product logo where `widget` places it: the banner as the
// logo view paints it 48 high on the screen's white. When they differ, the logo's pixels as the
// view paints them (the resource the loading screen shows) are written to the working folder.
void expectTheProductLogo(const QImage &shown, const AppWidget &widget) {
    // Its pixels ship with the program (neither decoded nor scaled as it starts).
    EXPECT_EQ(AppWidget::loadingLogo().size(), QSize(308, 48));
    const QRect at = widget.loadingLogoRect();
    ASSERT_EQ(at.size(), QSize(308, 48));
    EXPECT_EQ(at.left(), widget.width() - 1 - at.right()); // centred
    ZorvlineLogo view;
    view.resize(at.size());
    QImage painted(at.size(), QImage::Format_RGBA8888_Premultiplied);
    painted.fill(Qt::transparent);
    view.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage onWhite(at.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, painted);
    const QImage logo = shown.copy(at).convertToFormat(QImage::Format_RGB32);
    int differing = 0, marked = 0;
    for (int y = 0; y < at.height(); ++y)
        for (int x = 0; x < at.width(); ++x) {
            const QRgb a = logo.pixel(x, y), b = onWhite.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 2)
                ++differing;
            if (qBlue(b) > 200 && qRed(b) < 120) // the blue mark
                ++marked;
        }
    EXPECT_GT(marked, 500);
    EXPECT_EQ(differing, 0);
    if (differing) {
        QFile out(QDir::current().absoluteFilePath(QStringLiteral("logo_banner_light_48.rgba")));
        if (out.open(QIODevice::WriteOnly))
            for (int y = 0; y < painted.height(); ++y)
                out.write(reinterpret_cast<const char *>(painted.constScanLine(y)), painted.width() * 4);
    }
}
} // namespace

TEST_F(AppWidgetTest, LoadingScreenThenTheFramedRouter) {
    start(400ms);
    ASSERT_TRUE(test::waitUntil([&] { return widget->isVisible(); }, 3s));
    EXPECT_TRUE(widget->showsLoadingScreen());
    EXPECT_FALSE(widget->isInitialised());
    EXPECT_FALSE(widget->frame());
    EXPECT_TRUE(widget->findChildren<QShortcut *>().isEmpty()); // no shortcuts while loading
    const QImage loading = widget->grab().toImage();
    EXPECT_EQ(loading.pixel(5, 5), QColor(Qt::white).rgb());
    expectTheProductLogo(loading, *widget);
    loading.save(QDir::current().absoluteFilePath(QStringLiteral("zorvline_loading_screen.png")));
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    ASSERT_TRUE(widget->frame());
    EXPECT_TRUE(router.view());
    EXPECT_TRUE(qobject_cast<RouteNotFoundPage *>(router.view()->currentPage()));
    EXPECT_EQ(widget->findChildren<QShortcut *>().size(), 3);
    ASSERT_TRUE(widget->theme());
    EXPECT_EQ(widget->theme()->scheme.background.toArgb32(), 0xFFF6F6F6u);
    test::pump(50ms);
    const QImage framed = widget->grab().toImage();
    EXPECT_EQ(framed.pixel(400, 100), qRgb(0xF6, 0xF6, 0xF6));
    framed.save(QDir::current().absoluteFilePath(QStringLiteral("zorvline_root_view_frame.png")));
    EXPECT_EQ(AppWidget::supportedLocales().size(), 43);
    // The toast host lies over the frame, out of sight until a toast comes.
    ASSERT_TRUE(widget->toastOverlay());
    EXPECT_EQ(ui::ToastOverlay::of(router.view()->currentPage()), widget->toastOverlay());
    EXPECT_FALSE(widget->toastOverlay()->isVisible());
    auto *toast = new QLabel(QStringLiteral("复制成功"));
    toast->setFixedSize(100, 30);
    widget->toastOverlay()->showToast(toast, 1s);
    EXPECT_EQ(widget->childAt(toast->geometry().center()), toast);
    EXPECT_EQ(toast->geometry().bottom(), 600 - 48 - 1);
    widget->toastOverlay()->dismissAll();
}

// The loading screen shows its logo and spinner from the start, and the spinner's turns repaint
// the spinner only (they repainted the whole window at every turn).
TEST_F(AppWidgetTest, TheLoadingScreenShowsItsLogoAndItsSpinnerTurnsRepaintTheSpinnerOnly) {
    struct Paints : QObject {
        QPointer<QWidget> widget;
        QList<QRect> rects; // the region of each paint of the root view
        bool eventFilter(QObject *o, QEvent *event) override {
            if (event->type() == QEvent::Paint && o == widget.data())
                rects.append(static_cast<QPaintEvent *>(event)->region().boundingRect());
            return false;
        }
    } paints;
    QCoreApplication::instance()->installEventFilter(&paints);
    const std::shared_ptr<void> removeFilter(nullptr, [&paints](void *) { QCoreApplication::instance()->removeEventFilter(&paints); });
    start(500ms);
    paints.widget = widget;
    ASSERT_TRUE(test::waitUntil([&] { return !paints.rects.isEmpty(); }, 3s));
    ASSERT_TRUE(widget->showsLoadingScreen());
    expectTheProductLogo(widget->grab().toImage(), *widget);
    // Spinner turns, each painting the spinner alone.
    paints.rects.clear();
    ASSERT_TRUE(test::waitUntil([&] { return paints.rects.size() >= 3; }, 3s));
    const QRect spinner = widget->loadingSpinnerRect();
    EXPECT_LT(spinner.width(), 50);
    for (const QRect &r : std::as_const(paints.rects))
        if (widget->showsLoadingScreen()) {
            EXPECT_TRUE(spinner.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    EXPECT_FALSE(widget->showsLoadingScreen());
}

// The first frame after the loading screen shows the first screen: the frame came a turn after
// the initialisation (a widget added to a shown layout shows later), and the window painted its
// bare ground in between.
TEST_F(AppWidgetTest, TheFirstFrameAfterTheLoadingScreenShowsTheFirstScreen) {
    const std::shared_ptr<void> restore(nullptr, [](void *) { Routes::setBuilder(QStringLiteral("/note"), nullptr); });
    Routes::setBuilder(QStringLiteral("/note"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        QPalette red = page->palette();
        red.setColor(QPalette::Window, Qt::red);
        page->setPalette(red);
        return page;
    });
    std::optional<bool> frameShown;
    QImage first;
    start();
    QObject::connect(widget, &AppWidget::initialised, widget, [&] {
        frameShown = widget->frame() && widget->frame()->isVisible();
        first = widget->grab().toImage();
    });
    ASSERT_TRUE(test::waitUntil([&] { return frameShown.has_value(); }, 3s));
    EXPECT_TRUE(*frameShown);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(widget->frame()->geometry(), widget->rect());
    EXPECT_EQ(first.pixel(400, 300), qRgb(0xFF, 0, 0));
}

// The first screen is painted in one frame as it shows: each of its widgets, shown, posted itself
// a repaint, which came after the first frame and painted the whole screen again.
TEST_F(AppWidgetTest, TheFirstScreenIsPaintedInOneFrameAsItShows) {
    struct Frames : QObject {
        QPointer<QWidget> window, label;
        int frame = 0;     // the window's frames so far
        QList<int> paints; // the frame of each paint of the label
        bool eventFilter(QObject *o, QEvent *event) override {
            if ((event->type() == QEvent::UpdateRequest && o == window.data()) ||
                (event->type() == QEvent::Expose && window && o == window->windowHandle()))
                ++frame;
            else if (event->type() == QEvent::Paint && label && o == label.data())
                paints.append(frame);
            return false;
        }
    } frames;
    const std::shared_ptr<void> restore(nullptr, [](void *) { Routes::setBuilder(QStringLiteral("/note"), nullptr); });
    Routes::setBuilder(QStringLiteral("/note"), [&](QWidget *, const RouteState &) -> QWidget * {
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        frames.label = new QLabel(QStringLiteral("第一屏"), page);
        box->addWidget(frames.label);
        return page;
    });
    QCoreApplication::instance()->installEventFilter(&frames);
    const std::shared_ptr<void> removeFilter(nullptr, [&frames](void *) { QCoreApplication::instance()->removeEventFilter(&frames); });
    start();
    frames.window = widget;
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised() && !frames.paints.isEmpty(); }, 3s));
    test::pump(200ms);
    const int first = frames.paints.first();
    EXPECT_EQ(frames.paints.count(first), frames.paints.size()) << "painted in frames " << QStringList([&] {
        QStringList l;
        for (int f : frames.paints)
            l << QString::number(f);
        return l;
    }()).join(u',').toStdString();
    // A later change is still painted.
    frames.label->update();
    ASSERT_TRUE(test::waitUntil([&] { return frames.paints.last() > first; }, 3s));
}

// What the start sets for the whole program (the language, and the theme's font and palette)
// reaches the window and the first screen before it shows: each kind of change came to the window
// after the first frame and went on to every widget of the first screen, and each painted itself
// again (its views built themselves again for the language). A later change still reaches it.
TEST_F(AppWidgetTest, TheFirstScreenShowsInTheProgramsLanguageFontAndPaletteAndGetsNoChangeOfThemAfterwards) {
    struct Changes : QObject {
        bool shown = false;
        QMap<QEvent::Type, int> afterShown;
        bool eventFilter(QObject *, QEvent *event) override {
            switch (event->type()) {
            case QEvent::LanguageChange:
            case QEvent::ApplicationFontChange:
            case QEvent::ApplicationPaletteChange:
            case QEvent::FontChange:
            case QEvent::PaletteChange:
                if (shown)
                    ++afterShown[event->type()];
                break;
            default:
                break;
            }
            return false;
        }
    } changes;
    const std::shared_ptr<void> restore(nullptr, [](void *) { Routes::setBuilder(QStringLiteral("/note"), nullptr); });
    QPointer<QWidget> page;
    Routes::setBuilder(QStringLiteral("/note"), [&](QWidget *, const RouteState &) -> QWidget * {
        page = new QWidget;
        page->installEventFilter(&changes);
        return page;
    });
    start();
    widget->installEventFilter(&changes);
    QObject::connect(widget, &AppWidget::initialised, widget, [&] { changes.shown = true; });
    ASSERT_TRUE(test::waitUntil([&] { return changes.shown; }, 3s));
    ASSERT_TRUE(page);
    test::pump(100ms);
    for (const QEvent::Type kind : {QEvent::LanguageChange, QEvent::ApplicationFontChange, QEvent::ApplicationPaletteChange,
                                    QEvent::FontChange, QEvent::PaletteChange})
        EXPECT_EQ(changes.afterShown.value(kind), 0) << "event type " << int(kind);
    QEvent language(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &language);
    ASSERT_TRUE(test::waitUntil([&] { return changes.afterShown.value(QEvent::LanguageChange) > 0; }, 3s));
}

TEST_F(AppWidgetTest, ThemeChangeIsAnimatedLinearlyOver200Ms) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    QVariantAnimation *animation = widget->themeAnimation();
    EXPECT_EQ(animation->duration(), 200);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped); // the first build shows its theme at once
    const ThemeColours light = *widget->shownColours();
    EXPECT_EQ(light.background.rgba(), 0xFFF6F6F6u);

    themeService().setBrightness(QStringLiteral("dark"));
    ASSERT_TRUE(test::waitUntil([&] { return animation->state() == QAbstractAnimation::Running; }, 2s));
    animation->pause();
    const ThemeColours dark = ThemeColours::of(*widget->theme());
    ASSERT_NE(dark.background, light.background);
    animation->setCurrentTime(100); // half way
    const QColor half = ThemeColours::lerp(light.background, dark.background, 0.5);
    EXPECT_EQ(widget->shownColours()->background, half);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeColours::lerp(light.palette.color(QPalette::Window),
                                                                                   dark.palette.color(QPalette::Window), 0.5));
    EXPECT_EQ(ui::appColor().primary(), ThemeColours::lerp(light.appColor.primary, dark.appColor.primary, 0.5));
    EXPECT_EQ(widget->grab().toImage().pixelColor(400, 100), half); // what is painted
    animation->setCurrentTime(50);
    EXPECT_EQ(widget->shownColours()->background, ThemeColours::lerp(light.background, dark.background, 0.25));

    // A change during the animation starts from the colours on screen.
    const QColor shown = widget->shownColours()->background;
    themeService().setBrightness(QStringLiteral("light"));
    ASSERT_TRUE(test::waitUntil([&] { return animation->state() == QAbstractAnimation::Running; }, 2s));
    animation->pause();
    animation->setCurrentTime(0);
    EXPECT_EQ(widget->shownColours()->background, shown);
    animation->resume();
    ASSERT_TRUE(test::waitUntil([&] { return animation->state() == QAbstractAnimation::Stopped; }, 2s));
    EXPECT_EQ(widget->shownColours()->background, light.background);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light.palette.color(QPalette::Window));
}

// A debug page that sets a brightness holds the screenshot runner's capture until the root
// view shows the new colours: on a busy machine the page itself settles before them.
TEST_F(AppWidgetTest, ADebugPagesBrightnessHoldsTheCaptureUntilItsColoursAreShown) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    ASSERT_TRUE(test::waitUntil([] { return AutoScreenshotRunner::captureHolds() == 0; }, 3s));
    QVariantAnimation *animation = widget->themeAnimation();
    const QColor light = widget->shownColours()->background;
    for (const bool leaving : {false, true}) {
        SCOPED_TRACE(leaving ? "the page goes: the user's brightness comes back" : "the page sets dark");
        std::optional<DebugBrightness> page;
        if (leaving) {
            page.emplace(QStringLiteral("dark"));
            ASSERT_TRUE(test::waitUntil([] { return AutoScreenshotRunner::captureHolds() == 0; }, 5s));
            page.reset();
        } else {
            page.emplace(QStringLiteral("dark"));
        }
        // Before the rebuild has even run, and while the colours move, the capture waits.
        EXPECT_GT(AutoScreenshotRunner::captureHolds(), 0);
        ASSERT_TRUE(test::waitUntil([&] { return animation->state() == QAbstractAnimation::Running; }, 2s));
        animation->pause();
        QCoreApplication::processEvents();
        EXPECT_GT(AutoScreenshotRunner::captureHolds(), 0);
        animation->resume();
        ASSERT_TRUE(test::waitUntil([] { return AutoScreenshotRunner::captureHolds() == 0; }, 5s));
        EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(widget->shownColours()->background == light, leaving);
    }
}

TEST(ThemeColours, LerpTable) {
    struct Case {
        QRgb a, b;
        double t;
        QRgb expected;
    } cases[] = {
        {0xFFFFFFFF, 0xFF000000, 0.5, 0xFF808080},  // rounded to nearest
        {0xFF102030, 0xFF203040, 0.0, 0xFF102030},
        {0xFF102030, 0xFF203040, 1.0, 0xFF203040},
        {0x00000000, 0xFFFF0000, 0.25, 0x40400000}, // alpha moves too
        {0xFF000000, 0xFFFFFFFF, 1.5, 0xFFFFFFFF},  // clamped
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThemeColours::lerp(QColor::fromRgba(c.a), QColor::fromRgba(c.b), c.t).rgba(), c.expected)
            << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST_F(AppWidgetTest, ThemeFollowsTheSettings) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    int rebuilt = 0;
    QObject::connect(widget, &AppWidget::themeRebuilt, [&] { ++rebuilt; });
    themeService().setDesktopThemeScheme(QStringLiteral("graphite"));
    themeService().setBrightness(QStringLiteral("dark"));
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt > 0; }, 2s));
    EXPECT_EQ(rebuilt, 1); // two changes, one rebuild
    EXPECT_EQ(widget->theme()->brightness, Brightness::dark);
    ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Stopped; }, 2s));
    EXPECT_EQ(ui::appColor().primary().rgba(), 0xFFA7C4D1u);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF111111u);
    themeService().setBrightness(QStringLiteral("light"));
    themeService().setDesktopThemeScheme(QStringLiteral("classic"));
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt > 1; }, 2s));
}

// The font size scales the kit's texts by size / 16, at once and after a restart: a kit text
// and a card label made before the change follow it (their sizes were fixed whatever the setting).
TEST_F(AppWidgetTest, TheFontSizeScalesTheKitsTextsAtOnceAndAfterARestart) {
    const QFont appFont = QApplication::font();
    const std::shared_ptr<void> restore(nullptr, [appFont](void *) {
        themeService().fontSize = 16;
        setTextScale(1.0);
        QApplication::setFont(appFont);
    });
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    DesktopText text(QStringLiteral("字体大小 Size"), [](const DesktopTheme &) {
        DesktopTextStyle s;
        s.size = 14;
        s.height = 1.5;
        return s;
    });
    const int height16 = text.heightForWidth(4000);
    EXPECT_EQ(text.textFont().pixelSize(), 14);
    int rebuilt = 0;
    QObject::connect(widget, &AppWidget::themeRebuilt, [&] { ++rebuilt; });
    themeService().setFontSize(20);
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt > 0; }, 2s));
    EXPECT_DOUBLE_EQ(textScale(), 1.25);
    EXPECT_EQ(text.textFont().pixelSize(), 18); // 17.5, rounded
    EXPECT_NEAR(text.heightForWidth(4000), height16 * 1.25, 1.0);
    std::unique_ptr<QLabel> label(card_parts::label(QStringLiteral("权限请求"), {12, 400, std::nullopt}));
    EXPECT_EQ(label->font().pixelSize(), 15);
    EXPECT_EQ(QApplication::font().pixelSize(), 18);

    // A new start reads the stored size.
    delete widget;
    widget = nullptr;
    setTextScale(1.0);
    themeService().fontSize = 16;
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    EXPECT_EQ(themeService().fontSize, 20.0);
    EXPECT_DOUBLE_EQ(textScale(), 1.25);
    EXPECT_EQ(text.textFont().pixelSize(), 18);
}

TEST_F(AppWidgetTest, GroundsMadeBeforeABrightnessChangeFollowIt) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    // A filled ground on a page that exists when the brightness changes (a scroll area's
    // content is filled so); under the root view's style sheet it kept the light palette.
    auto *ground = new QWidget(router.view()->currentPage());
    ground->setAutoFillBackground(true);
    ground->setGeometry(0, 0, 50, 50);
    ground->show();
    test::pump(20ms);
    const QRgb light = ground->palette().color(QPalette::Window).rgba();
    EXPECT_EQ(light, 0xFFF6F6F6u);
    themeService().setBrightness(QStringLiteral("dark"));
    ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Running; }, 2s));
    ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Stopped; }, 2s));
    EXPECT_EQ(ground->palette().color(QPalette::Window).rgba(), 0xFF111111u);
    EXPECT_EQ(ground->grab().toImage().pixel(10, 10), 0xFF111111u);
    themeService().setBrightness(QStringLiteral("light"));
    ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Running; }, 2s));
    ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Stopped; }, 2s));
    EXPECT_EQ(ground->palette().color(QPalette::Window).rgba(), light);
}

namespace {
// The pixel in the middle of what `widget` paints.
QRgb middlePixel(QWidget *widget) {
    const QImage image = widget->grab().toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}
} // namespace

TEST_F(AppWidgetTest, TheThemesStyleSheetStylesMenusDialogsSlidersAndLinesAndNoViewOfTheFirstScreen) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    test::pump(20ms);
    // Views styled through a style sheet that neither they nor a parent below the root set.
    auto styledBySheet = [&] {
        QStringList styled; // their classes
        for (QWidget *view : widget->findChildren<QWidget *>()) {
            bool own = false;
            for (QWidget *up = view; up && up != widget; up = up->parentWidget())
                own = own || !up->styleSheet().isEmpty();
            if (!own && view->testAttribute(Qt::WA_StyleSheet))
                styled << QString::fromLatin1(view->metaObject()->className());
        }
        return styled.join(u' ').toStdString();
    };
    EXPECT_EQ(styledBySheet(), "");
    QWidget *page = router.view()->currentPage();
    ASSERT_TRUE(page);
    const QRgb light = widget->theme()->neutralBackground.rgba();
    auto *dialog = new QDialog(page);
    dialog->resize(120, 80);
    ASSERT_NE(dialog->palette().color(QPalette::Window).rgba(), light) << "the sheet's ground differs from the palette's";
    EXPECT_EQ(middlePixel(dialog), light);
    auto *menu = new QMenu(page);
    menu->resize(120, 80);
    EXPECT_EQ(middlePixel(menu), light);
    // With a sheet of its own, set before or after it was first shown.
    auto *own = new QDialog(page);
    own->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    own->resize(120, 80);
    EXPECT_EQ(middlePixel(own), light);
    auto *later = new QDialog(page);
    later->resize(120, 80);
    EXPECT_EQ(middlePixel(later), light);
    later->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    EXPECT_EQ(middlePixel(later), light);
    auto *slider = new QSlider(Qt::Horizontal, page);
    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    for (QWidget *styled : std::initializer_list<QWidget *>{slider, line}) {
        styled->ensurePolished();
        EXPECT_TRUE(styled->testAttribute(Qt::WA_StyleSheet)) << styled->metaObject()->className();
    }
    // A window of its own is not in the root view's tree.
    QDialog alone;
    alone.resize(120, 80);
    EXPECT_EQ(middlePixel(&alone), alone.palette().color(QPalette::Window).rgba());

    // A change of theme reaches them all, those made before it and after.
    themeService().setBrightness(QStringLiteral("dark"));
    ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Running; }, 2s));
    ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Stopped; }, 2s));
    const QRgb dark = widget->theme()->neutralBackground.rgba();
    ASSERT_NE(dark, light);
    for (QWidget *styled : std::initializer_list<QWidget *>{dialog, menu, own, later})
        EXPECT_EQ(middlePixel(styled), dark) << styled->metaObject()->className();
    auto *after = new QDialog(page);
    after->resize(120, 80);
    EXPECT_EQ(middlePixel(after), dark);
    EXPECT_EQ(styledBySheet(), "");
}

TEST_F(AppWidgetTest, ViewsWithASheetOfTheirOwnFollowABrightnessChange) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    // Views of a page that exists when the brightness changes, each under a sheet of its own
    // that names no colour (a password field's bullet, a bar's border): polished through the
    // style sheet engine, they keep the palette they were polished with unless polished again.
    QWidget *page = router.view()->currentPage();
    ASSERT_TRUE(page);
    auto *field = new QLineEdit(page);
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("OwnSheetBar"));
    bar->setStyleSheet(QStringLiteral("QWidget#OwnSheetBar { border-bottom: 1px solid gray; }"));
    auto *title = new QLabel(QStringLiteral("标题 🙂"), bar);
    for (QWidget *view : std::initializer_list<QWidget *>{field, bar, title})
        view->ensurePolished();
    auto followsTheApplication = [&] {
        const QPalette app = QApplication::palette();
        QStringList off;
        if (field->palette().color(QPalette::Base) != app.color(QPalette::Base))
            off << QStringLiteral("field base");
        if (field->palette().color(QPalette::Text) != app.color(QPalette::Text))
            off << QStringLiteral("field text");
        if (title->palette().color(QPalette::WindowText) != app.color(QPalette::WindowText))
            off << QStringLiteral("title text");
        return off.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(followsTheApplication(), "");
    const QRgb lightText = QApplication::palette().color(QPalette::Text).rgba();
    for (const char *brightness : {"dark", "light"}) {
        themeService().setBrightness(QString::fromLatin1(brightness));
        ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Running; }, 2s));
        ASSERT_TRUE(test::waitUntil([&] { return widget->themeAnimation()->state() == QAbstractAnimation::Stopped; }, 2s));
        if (QLatin1String(brightness) == QLatin1String("dark")) {
            ASSERT_NE(QApplication::palette().color(QPalette::Text).rgba(), lightText);
        }
        EXPECT_EQ(followsTheApplication(), "") << brightness;
    }
}

TEST_F(AppWidgetTest, FrameFollowsMaximise) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    AppFrame *frame = widget->frame();
    EXPECT_EQ(frame->radius(), 8);
    EXPECT_EQ(frame->resizeEdgeWidth(), 12);
    EXPECT_TRUE(frame->drawsBorder());
    WindowManagerEvents::instance().dispatch(QStringLiteral("maximize"));
    EXPECT_TRUE(widget->isMaximised());
    EXPECT_EQ(frame->radius(), 0);
    EXPECT_EQ(frame->resizeEdgeWidth(), 6);
    EXPECT_FALSE(frame->drawsBorder());
    WindowManagerEvents::instance().dispatch(QStringLiteral("unmaximize"));
    EXPECT_EQ(frame->radius(), 8);
    EXPECT_EQ(frame->resizeEdgeWidth(), 12);
}

TEST_F(AppWidgetTest, BackAndForwardShortcuts) {
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised(); }, 3s));
    auto &history = GlobalRouteHistoryService::instance();
    auto shortcut = [&](Qt::Key key) {
        for (QShortcut *s : widget->findChildren<QShortcut *>())
            if (s->key() == QKeySequence(Qt::ALT | key))
                Q_EMIT s->activated();
    };
    shortcut(Qt::Key_Left); // empty back history: nothing
    EXPECT_EQ(history.currentItem()->key, QStringLiteral("/note"));
    NavigationHelper::navigateToTask(router.view());
    EXPECT_EQ(router.location(), QStringLiteral("/task"));
    shortcut(Qt::Key_Left);
    EXPECT_EQ(history.currentItem()->key, QStringLiteral("/note"));
    EXPECT_EQ(router.location(), QStringLiteral("/note"));
    shortcut(Qt::Key_Right);
    EXPECT_EQ(history.currentItem()->key, QStringLiteral("/task"));
    // Control + H asks the global search, once it is there.
    int searches = 0;
    AppStartupHooks::instance().openGlobalSearch = [&](QWidget *) { ++searches; };
    for (QShortcut *s : widget->findChildren<QShortcut *>())
        if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_H))
            Q_EMIT s->activated();
    EXPECT_EQ(searches, 1);
    AppStartupHooks::instance().openGlobalSearch = nullptr;
}

// A press on a part of a page that takes no focus leaves the keyboard in the field that has it
// (the window took it, so the lines typed after a press on an editor's toolbar went nowhere).
TEST_F(AppWidgetTest, APressThatTakesNoFocusLeavesTheKeyboardInTheField) {
    QPointer<QLineEdit> field;
    QPointer<QLabel> bar;
    Routes::setBuilder(QStringLiteral("/note"), [&](QWidget *, const RouteState &) -> QWidget * {
        auto *page = new QWidget;
        field = new QLineEdit(page);
        field->setGeometry(20, 20, 200, 30);
        bar = new QLabel(QStringLiteral("工具栏"), page);
        bar->setGeometry(20, 80, 200, 30);
        return page;
    });
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised() && field && field->isVisible(); }, 3s));
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field.data(); }));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    test::pump(10ms);
    EXPECT_EQ(QApplication::focusWidget(), field.data())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    Routes::setBuilder(QStringLiteral("/note"), nullptr);
}

// The first screen is built before the theme is applied, yet its kit texts measure in the
// theme's font from the start (measured in the application's font of before, each size and
// weight of them made font engines of a family they never show); a widget that copies the
// application's font when it is made still gets it as it is then.
TEST_F(AppWidgetTest, TheFirstScreensKitTextsMeasureInTheThemesFontWhileItIsBuilt) {
    const QFont before = QApplication::font();
    const std::shared_ptr<void> restore(nullptr, [before](void *) {
        QApplication::setFont(before);
        Routes::setBuilder(QStringLiteral("/note"), nullptr);
    });
    // The application's font as a program has it before its theme (an earlier root view here
    // left its theme's).
    const QFont appFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QApplication::setFont(appFont);
    QFont measured, button, copied;
    QSize hint;
    QPointer<DesktopText> text;
    Routes::setBuilder(QStringLiteral("/note"), [&](QWidget *, const RouteState &) -> QWidget * {
        auto *page = new QWidget;
        text = new DesktopText(QStringLiteral("选择一篇笔记"), [](const DesktopTheme &) {
            DesktopTextStyle s;
            s.size = 16;
            s.weight = 600;
            return s;
        }, 1, page);
        measured = text->textFont();
        hint = text->sizeHint();
        copied = QApplication::font();
        return page;
    });
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised() && text; }, 3s));
    const QFont theme = widget->theme()->font();
    ASSERT_NE(theme.families(), appFont.families());
    EXPECT_EQ(measured.families(), theme.families());
    EXPECT_EQ(measured.pixelSize(), 16);
    EXPECT_EQ(measured.weight(), QFont::DemiBold);
    EXPECT_EQ(copied.families(), appFont.families());
    // Once built, the application has the theme's font, and the texts follow it as before.
    EXPECT_EQ(QApplication::font().families(), theme.families());
    EXPECT_EQ(text->textFont().families(), theme.families());
    EXPECT_EQ(text->sizeHint(), hint); // what the build measured is what is shown
    QFont other = theme;
    other.setFamilies({QStringLiteral("Noto Sans")});
    QApplication::setFont(other);
    EXPECT_EQ(text->textFont().families(), other.families());
}

// A sidebar search field on the first screen shows its hint in the theme's font, as a field
// made once the theme is applied does: it took the application's font as it was made, before
// the theme, and kept the system's family from then on.
TEST_F(AppWidgetTest, ASearchFieldOnTheFirstScreenTakesTheThemesFontAsOneMadeLaterDoes) {
    const QFont before = QApplication::font();
    const std::shared_ptr<void> restore(nullptr, [before](void *) {
        QApplication::setFont(before);
        Routes::setBuilder(QStringLiteral("/note"), nullptr);
    });
    const QFont appFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QApplication::setFont(appFont);
    DesktopTextController controller;
    QPointer<QWidget> page;
    QPointer<DesktopSidebarSearchField> first;
    Routes::setBuilder(QStringLiteral("/note"), [&](QWidget *, const RouteState &) -> QWidget * {
        page = new QWidget;
        first = new DesktopSidebarSearchField({.controller = &controller, .hint = QStringLiteral("搜索笔记...")}, page);
        return page;
    });
    start();
    ASSERT_TRUE(test::waitUntil([&] { return widget->isInitialised() && first; }, 3s));
    const QFont theme = widget->theme()->font();
    ASSERT_NE(theme.families(), appFont.families());
    auto later = std::make_unique<DesktopSidebarSearchField>(
        DesktopSidebarSearchField::Settings{.controller = &controller, .hint = QStringLiteral("搜索笔记...")}, page);
    for (const DesktopSidebarSearchField *field : {first.data(), later.get()}) {
        SCOPED_TRACE(field == first ? "on the first screen" : "made later");
        EXPECT_EQ(field->edit()->font().families(), theme.families());
        EXPECT_EQ(field->edit()->font().pixelSize(), scaledTextPixels(12));
        EXPECT_EQ(QFontInfo(field->edit()->font()).family(), QFontInfo(theme).family());
    }
}

// The screenshot variable is read by the runner alone: appended here too, its targets came twice.
TEST(AppStartup, ScreenshotArgumentsFollowTheProcessArguments) {
    qputenv("ZORVLINE_SCREENSHOT", "note");
    qputenv("ZORVLINE_SCREENSHOT_DIR", "/tmp/shots");
    EXPECT_EQ(screenshotArguments({QStringLiteral("zorvline"), QStringLiteral("-x")}),
              QStringList({QStringLiteral("zorvline"), QStringLiteral("-x"), QStringLiteral("--screenshot-dir=/tmp/shots")}));
    qputenv("ZORVLINE_SCREENSHOT", "");
    qputenv("ZORVLINE_SCREENSHOT_DIR", "");
    EXPECT_EQ(screenshotArguments({QStringLiteral("zorvline")}),
              QStringList({QStringLiteral("zorvline"), QStringLiteral("--screenshot-dir=")}));
    qunsetenv("ZORVLINE_SCREENSHOT");
    qunsetenv("ZORVLINE_SCREENSHOT_DIR");
    EXPECT_EQ(screenshotArguments({QStringLiteral("zorvline")}), QStringList({QStringLiteral("zorvline")}));
}

// The closed split's open handle lies at the window's right edge, under the frame's
// 12-px resize strip: its outer pixels must still open the pane, the rest of the strip
// must still resize, and the claim must follow the handle when the pane opens.
TEST(AppFrameEdges, TheSplitsOpenHandleAtTheWindowEdgeTakesTheClickAndTheRestOfTheStripStaysAResizeEdge) {
    auto *content = new QWidget;
    auto *controller = new ui::SplitLayoutController;
    ui::SplitLayout::Settings s;
    s.primary = new QLabel(QStringLiteral("pane"));
    s.secondary = new QLabel(QStringLiteral("body"));
    s.primarySize = 0;
    s.primaryMinSize = 200;
    s.secondaryMinSize = 200;
    s.primaryPosition = ui::PrimaryPosition::right;
    auto *split = new ui::SplitLayout(controller, s, content);
    controller->setParent(split);
    AppFrame frame(content);
    frame.resize(800, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    split->resize(800, 500);
    split->mount();
    test::pump(200ms);
    controller->animate = false;
    split->layoutNow();
    ASSERT_EQ(controller->position, 0);
    QWindow *window = frame.windowHandle();
    ASSERT_NE(window, nullptr);

    // Inside the strip but left of the handle: the strip, not the split.
    QTest::mouseMove(window, QPoint(792, 250));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(792, 250));
    test::pump(30ms);
    EXPECT_EQ(controller->position, 0);
    EXPECT_EQ(frame.childAt(792, 250)->property(ui::kClaimsWindowEdge).toBool(), false);

    // A press on the handle's outer pixels without a movement first is handed on.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(798, 250));
    ASSERT_TRUE(test::waitUntil([&] { return controller->position >= 200; }, 5s));

    // Open: the handle has moved into the window, the strip is whole again.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !frame.childAt(798, 250)->property(ui::kClaimsWindowEdge).toBool(); }, 5s));
    controller->closePrimary();
    ASSERT_TRUE(test::waitUntil([&] { return controller->position == 0; }, 5s));
    test::pump(300ms);
    // Closed again: hover, then click, through the window's own routing.
    QTest::mouseMove(window, QPoint(797, 300));
    test::pump(30ms);
    EXPECT_TRUE(frame.childAt(797, 300)->property(ui::kClaimsWindowEdge).toBool());
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(797, 300));
    ASSERT_TRUE(test::waitUntil([&] { return controller->position >= 200; }, 5s));
}

// A repaint of part of the frame (inside, along an edge, at a corner, across it) gives the
// pixels of a paint of the whole frame: the plain fill inside and the rounded fills clipped
// to the strips along the edges.
TEST(AppFrameEdges, ARepaintOfPartOfTheFrameGivesThePixelsOfAWholePaint) {
    for (const QColor background : {QColor(0xFFF7F7F8), QColor(30, 30, 34, 200)}) {
        AppFrame frame(new QWidget);
        frame.setColours(background, QColor(0xFFDDDDDD));
        frame.resize(400, 300);
        const QImage whole = frame.grab().toImage();
        for (const QRect part : {QRect(100, 80, 120, 90), QRect(350, 40, 50, 200), QRect(0, 0, 30, 30), QRect(5, 290, 390, 10),
                                 QRect(0, 100, 400, 40)}) {
            EXPECT_EQ(frame.grab(part).toImage(), whole.copy(part))
                << background.alpha() << " " << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        }
    }
}

// The frame's edges over an opaque background come from a small picture of them painted once:
// they show what the shadow's three rings (black at 0.12, 0.06 and 0.04, one pixel down) and the
// rounded background of radius 8 give on the whole frame, at the corners and along each side,
// at a pixel ratio of 1 and of 2, and after a change of colour.
TEST(AppFrameEdges, EdgesFromTheirPaintedTileShowTheShadowAndTheRoundedBackground) {
    auto expected = [](QSize size, const QColor &background, qreal ratio) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(QPointF(0, 0), QSizeF(size));
        p.setPen(Qt::NoPen);
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, int(255 * 0.12 / i)));
            p.drawRoundedRect(r.adjusted(-i * 0.5, 1 - i * 0.5, i * 0.5, 1 + i * 0.5), 8, 8);
        }
        p.setBrush(background);
        p.drawRoundedRect(r, 8, 8);
        return image;
    };
    auto painted = [](AppFrame &frame, qreal ratio) {
        QImage image(frame.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        frame.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    // Each channel within one step of rounding.
    auto near = [](const QImage &a, const QImage &b) {
        if (a.size() != b.size())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 || std::abs(qBlue(p) - qBlue(q)) > 1 ||
                    std::abs(qAlpha(p) - qAlpha(q)) > 1)
                    return false;
            }
        return true;
    };
    for (const qreal ratio : {1.0, 2.0}) {
        AppFrame frame(new QWidget);
        frame.resize(300, 200);
        for (const QColor background : {QColor(0xFFF7F7F8), QColor(0xFF1E1E22)}) {
            frame.setColours(background, QColor(0xFFDDDDDD));
            EXPECT_TRUE(near(painted(frame, ratio), expected(frame.size(), background, ratio)))
                << ratio << " " << background.name().toStdString();
        }
    }
}
