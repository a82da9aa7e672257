// Phone cards made in the light theme take the dark theme's colours when the brightness changes
// while they are shown, without being made again by their page: the home's cards, the task
// segment's dashboard and its task rows kept the light fill, so their texts, which follow the
// theme, stood light on white.
#include "shell/app/app_widget.h"
#include "../shell/kept_app_look.h"
#include "core/config/config_service.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "testsupport/test_support.h"
#include "kit/theme/theme_service.h"
#include "features/task/mobile/note_task/note_task_item.h"
#include "features/task/mobile/note_task/task_list_view_with_segmented_control.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "features/account/mobile/mobile_user_page.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/json.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

class MobileThemeFollowTest : public ::testing::Test {
protected:
    test::KeptAppLook keptLook; // put back after the app goes
    void SetUp() override {
        configService().resetForTests();
        GlobalRouteHistoryService::instance().reset();
        router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
        app = new AppWidget(
            [this](QWidget *) -> QCoro::Task<> {
                co_await configService().init(dir.path());
                co_await themeService().init();
                NavigationHelper::initialize();
            },
            &router);
        app->resize(800, 700);
        app->show();
        QApplication::setActiveWindow(app);
    }
    void TearDown() override {
        delete app;
        GlobalRouteHistoryService::instance().reset();
        configService().resetForTests();
    }
    void switchTo(const char *brightness) {
        themeService().setBrightness(QString::fromLatin1(brightness));
        ASSERT_TRUE(test::waitUntil([&] { return app->themeAnimation()->state() == QAbstractAnimation::Running; }, 2s));
        ASSERT_TRUE(test::waitUntil([&] { return app->themeAnimation()->state() == QAbstractAnimation::Stopped; }, 2s));
        test::pump(30ms);
    }
    // The colour on screen at `at` inside `w`.
    QColor shownAt(const QWidget *w, QPoint at) const { return app->grab().toImage().pixelColor(w->mapTo(app, at)); }

    QTemporaryDir dir;
    Router router{QStringLiteral("/note")};
    AppWidget *app = nullptr;
};

} // namespace

TEST_F(MobileThemeFollowTest, CardsMadeInTheLightThemeTakeTheDarkColours) {
    ASSERT_TRUE(test::waitUntil([&] { return app->isInitialised(); }, 3s));
    auto *page = new QWidget(router.view()->currentPage());
    page->setGeometry(0, 0, 390, 640);
    auto *column = new QVBoxLayout(page);
    MobileSurfaceCard::Settings settings;
    settings.child = new QLabel(QStringLiteral("笔记"));
    settings.padding = QMarginsF(12, 12, 12, 12);
    settings.colorOf = &MobileHomeSurfaceColors::cardSurface; // as the note and document cards have it
    auto *card = new MobileSurfaceCard(settings);
    column->addWidget(card);
    auto *segment = new TaskListViewWithSegmentedControl(nullptr, nullptr);
    segment->setMinimumHeight(200);
    column->addWidget(segment);
    auto *row = new NoteTaskItem(Json{{"uuid", "t1"}, {"name", "买牛奶"}, {"isCompleted", false}}, nullptr, nullptr, {});
    column->addWidget(row);
    page->show();
    test::pump(30ms);
    auto *metric = segment->findChild<TaskCardBox *>(QStringLiteral("TaskMetricCard"));
    ASSERT_TRUE(metric);

    const QColor lightSurface = MobileHomeSurfaceColors::cardSurface(card);
    const QColor lightPrimary = schemeColor(schemeOf(row).primary);
    EXPECT_GT(lightSurface.lightness(), 200);
    // A spot of each card's fill, away from its border and contents.
    const auto cardSpot = [](const QWidget *w) { return QPoint(w->width() - 6, w->height() / 2); };
    for (const QWidget *w : {static_cast<const QWidget *>(card), static_cast<const QWidget *>(metric),
                             static_cast<const QWidget *>(row->card())})
        EXPECT_EQ(shownAt(w, cardSpot(w)), lightSurface) << w->objectName().toStdString();

    switchTo("dark");
    const QColor darkSurface = MobileHomeSurfaceColors::cardSurface(card);
    EXPECT_LT(darkSurface.lightness(), 60);
    for (const QWidget *w : {static_cast<const QWidget *>(card), static_cast<const QWidget *>(metric),
                             static_cast<const QWidget *>(row->card())})
        EXPECT_EQ(shownAt(w, cardSpot(w)), darkSurface) << w->objectName().toStdString();
    EXPECT_EQ(metric->border(), schemeColor(schemeOf(metric).outlineVariant, 0.6));
    // The task row's buttons take the dark primary too (their looks are made with the row).
    const QColor darkPrimary = schemeColor(schemeOf(row).primary);
    ASSERT_NE(darkPrimary, lightPrimary);
    EXPECT_EQ(row->checkButton()->look().foreground, darkPrimary);
    EXPECT_EQ(row->nameText(), QStringLiteral("买牛奶"));

    switchTo("light");
    // Back in light.
    for (const QWidget *w : {static_cast<const QWidget *>(card), static_cast<const QWidget *>(metric),
                             static_cast<const QWidget *>(row->card())})
        EXPECT_EQ(shownAt(w, cardSpot(w)), lightSurface) << w->objectName().toStdString() << " back in light";
    EXPECT_EQ(row->checkButton()->look().foreground, lightPrimary);
}

// The 我的 page's bar is made once: its person icon and settings button follow a switch to dark.
TEST_F(MobileThemeFollowTest, TheUserPagesBarIconsFollowTheBrightness) {
    ASSERT_TRUE(test::waitUntil([&] { return app->isInitialised(); }, 3s));
    auto *controller = new MobileUserController;
    auto *user = new MobileUserPage(controller, router.view()->currentPage());
    controller->setParent(user);
    user->setGeometry(0, 0, 390, 700);
    user->show();
    test::pump(50ms);
    QWidget *settings = user->findChild<QWidget *>(QStringLiteral("MobileUserSettings"));
    ASSERT_TRUE(settings);
    // Pixels of the settings icon far from the bar's ground.
    const auto inked = [&] {
        const QImage shot = app->grab().toImage();
        const QColor ground = shot.pixelColor(settings->mapTo(app, QPoint(1, 1)));
        int n = 0;
        for (int x = 0; x < settings->width(); ++x)
            for (int y = 0; y < settings->height(); ++y)
                n += std::abs(shot.pixelColor(settings->mapTo(app, QPoint(x, y))).lightness() - ground.lightness()) > 90;
        return n;
    };
    EXPECT_GT(inked(), 20);
    switchTo("dark");
    EXPECT_GT(inked(), 20) << "the icon stood dark on the dark bar";
    switchTo("light");
    EXPECT_GT(inked(), 20);
}
