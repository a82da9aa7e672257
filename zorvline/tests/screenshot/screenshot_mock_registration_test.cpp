// The static mock screens: registered in every run (their routes only in screenshot mode), ahead
// of the debug pages' components and in the catalogue's order; their controls are pictures.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "testsupport/test_support.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/screenshot/screenshot_mock_screens.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot_startup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
// One expected row of the catalogue. The texts are UTF-8 literals: they are compared with the
// registry's JSON as they stand, but go through QString::fromUtf8 wherever a QString is needed.
struct MockEntry {
    const char *name;
    const char *description;
    double width, height;
};

// The row order is part of the expectation, since row i is compared with entry i of the registry.
// A mock that is added, removed or moved at registration needs the same change here; the number of
// rows is also the exact count expected of a normal run.
const MockEntry kMockCatalogue[] = {
    {"ai_team_main", "AI团队主页（桌面端主布局）", 1200, 700},
    {"employee_list", "员工管理列表页（桌面端通讯录Tab）", 360, 680},
    {"skill_list", "技能管理列表页（桌面端技能Tab）", 360, 680},
    {"device_list", "设备管理列表页（桌面端设置页）", 520, 480},
    {"project_config", "项目配置页（桌面端项目Tab）", 360, 680},
    {"session_list", "AI会话列表页（桌面端消息Tab）", 380, 700},
    {"employee_detail_config", "员工详情 - 配置Tab", 680, 720},
    {"employee_detail_skills", "员工详情 - Skills Tab", 680, 560},
    {"employee_detail_mcp", "员工详情 - MCP Tab", 680, 520},
    {"employee_detail_permission", "员工详情 - 权限 Tab", 680, 720},
    {"create_employee_dialog", "创建员工对话框", 480, 520},
    {"chat_conversation", "聊天对话界面（独立）", 480, 680},
    {"create_project_dialog", "创建项目对话框", 440, 400},
    {"device_file_browser", "设备文件浏览器", 520, 640},
    {"verify_page_desktop", "桌面端验证码页面 - 验证账号表单", 500, 650},
    {"login_redesign", "登录页 - 任务详情设计风格", 480, 780},
    {"verify_redesign", "验证码页 - 任务详情设计风格", 480, 720},
    {"forgot_pass_redesign", "忘记密码页 - 任务详情设计风格", 480, 680},
    {"reset_pass_redesign", "重置密码页 - 任务详情设计风格", 480, 780},
    {"sign_redesign", "注册页 - 任务详情设计风格", 480, 820},
    {"task_info_style_card", "任务信息 - 现代卡片风格", 400, 500},
    {"task_info_style_minimal", "任务信息 - 极简线性风格", 400, 480},
    {"task_node_style_dashboard", "任务节点 - 仪表盘风格", 500, 400},
    {"task_timer_style_neu", "计时器 - 新拟态风格", 300, 380},
    {"task_list_style_dense", "任务列表 - 紧凑信息风格", 400, 420},
};

// Resolves against the route patterns present at the moment of the call, so the same location can
// give different answers before and after a registration. The tests recognise a location without a
// route by the empty state in the result.
RouteResolution mockRouteOf(const QString &location) {
    return RouteTable::resolve(location, {}, [] { return QStringLiteral("space"); });
}
} // namespace

// Registers as a normal run first, then again in screenshot mode, with no reset of the registry in
// between. The second half therefore checks both what the mode adds and that the names already
// there keep their places.
TEST(ScreenshotMockScreens, RegisteredInEveryRunFirstAndInOrderWithRoutesInScreenshotMode) {
    // Has to come before the first registration, or patterns left by earlier tests of the process
    // would break the checks for absent routes. Its destructor also runs when an ASSERT leaves the
    // test early.
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    ScreenshotRegistry::resetForTests();
    AutoScreenshotRunner::resetForTests();
    // A normal run: the mocks alone, for the endpoint's screenshot tools, and no route.
    registerScreenshotScreens();
    // An exact count, so a debug page's component registered outside screenshot mode fails here.
    // The cast makes both sides signed.
    EXPECT_EQ(ScreenshotRegistry::availableComponents().size(), qsizetype(std::size(kMockCatalogue)));
    EXPECT_FALSE(RouteTable::extraPatterns().contains(ScreenshotMockScreens::route));
    EXPECT_FALSE(mockRouteOf(QStringLiteral("/debug/mock/ai_team_main")).state.has_value());

    // Must be set before the next call, because the routes are added while the screens register.
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // A second registration keeps one entry per name, in the first places.
    ScreenshotMockScreens::registerAll();
    // The mode matters only during registration: the components and routes checked from here on
    // must still be there after this reset.
    AutoScreenshotRunner::resetForTests();

    const QStringList names = ScreenshotRegistry::availableComponents();
    const int mocks = int(std::size(kMockCatalogue));
    // An ASSERT because the loop below indexes the list up to mocks - 1 and would run past the end
    // of a shorter one.
    ASSERT_GT(names.size(), mocks); // the debug pages' components come after
    // A set drops duplicates, so equal sizes prove that the repeated registrations listed no name
    // twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    const Json info = ScreenshotRegistry::componentInfo();
    for (int i = 0; i < mocks; ++i) {
        const MockEntry &e = kMockCatalogue[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(names[i], QString::fromUtf8(e.name));
        EXPECT_EQ(info[i]["name"], e.name);
        EXPECT_EQ(info[i]["description"], e.description);
        const auto builder = ScreenshotRegistry::getBuilder(QString::fromUtf8(e.name));
        ASSERT_TRUE(builder.has_value());
        // Exact comparison of doubles is fine here, as whole numbers of this size have no
        // rounding.
        EXPECT_EQ(builder->defaultWidth, e.width);
        EXPECT_EQ(builder->defaultHeight, e.height);
    }
    EXPECT_TRUE(ScreenshotRegistry::hasComponent(QStringLiteral("status_bar"))); // a debug page's own

    // Each behind its route, plain and in a brightness.
    const auto plain = mockRouteOf(QStringLiteral("/debug/mock/ai_team_main"));
    ASSERT_TRUE(plain.state.has_value());
    EXPECT_EQ(plain.state->pattern, ScreenshotMockScreens::route);
    EXPECT_EQ(plain.state->pathParameters.value(QStringLiteral("name")), QStringLiteral("ai_team_main"));
    // The extra path segment selects the other pattern: sign_redesign becomes the name and dark
    // the brightness, instead of one name with a slash in it.
    const auto dark = mockRouteOf(QStringLiteral("/debug/mock/sign_redesign/dark"));
    ASSERT_TRUE(dark.state.has_value());
    EXPECT_EQ(dark.state->pattern, ScreenshotMockScreens::brightnessRoute);
    EXPECT_EQ(dark.state->pathParameters.value(QStringLiteral("name")), QStringLiteral("sign_redesign"));
    EXPECT_EQ(dark.state->pathParameters.value(QStringLiteral("brightness")), QStringLiteral("dark"));
    // Resolving needs only the pattern in the route table. The page builders are kept separately
    // in Routes, so each pattern is looked up there too.
    EXPECT_NE(Routes::builder(ScreenshotMockScreens::route), nullptr);
    EXPECT_NE(Routes::builder(ScreenshotMockScreens::brightnessRoute), nullptr);
    ScreenshotRegistry::resetForTests();
}

// Every mock builds a fresh view for each call and leaves nothing behind.
TEST(ScreenshotMockScreens, EveryBuildMakesANewViewTree) {
    ScreenshotRegistry::resetForTests();
    ScreenshotMockScreens::registerComponents();
    // Handed to each builder as its context and kept for the whole loop, so that a widget attached
    // to it by any build is still found at the end.
    QWidget context;
    for (const MockEntry &e : kMockCatalogue) {
        SCOPED_TRACE(e.name);
        const auto builder = ScreenshotRegistry::getBuilder(QString::fromUtf8(e.name));
        ASSERT_TRUE(builder && builder->build);
        // The view comes without a parent, so the caller owns it; the unique_ptr frees it at the
        // end of the round, also after a failed assertion.
        std::unique_ptr<QWidget> first(builder->build(&context));
        // Built while the first view is still alive, so different addresses really mean two
        // objects and not one freed block used again.
        std::unique_ptr<QWidget> second(builder->build(&context));
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->parent(), nullptr);
        // findChildren counts descendants at every depth, so this tells a filled page from an
        // empty shell.
        EXPECT_GT(first->findChildren<QWidget *>().size(), 3);
    }
    EXPECT_TRUE(context.findChildren<QWidget *>().isEmpty());
    ScreenshotRegistry::resetForTests();
}

// The controls are pictures: the sign-in mocks' fields take typing that nothing reads (the
// password fields show their hints and hide what is typed), the redesigns have no buttons at
// all, and the desktop verification page's two buttons take a press and do nothing.
TEST(ScreenshotMockScreens, ControlsArePicturesThatTakeTypingAndPresses) {
    ScreenshotRegistry::resetForTests();
    ScreenshotMockScreens::registerComponents();
    QWidget context;
    // hints[i] and obscured[i] describe the i-th field in the order findChildren returns, so both
    // lists must follow the order of the fields in the page.
    const struct {
        const char *name;
        QStringList hints;
        QList<bool> obscured;
    } pages[] = {
        {"login_redesign", {QStringLiteral("请输入您的邮箱地址"), QStringLiteral("请输入密码")}, {false, true}},
        {"verify_redesign", {QStringLiteral("请输入 6 位验证码")}, {false}},
        {"forgot_pass_redesign", {QStringLiteral("请输入您注册时使用的邮箱")}, {false}},
        {"reset_pass_redesign",
         {QStringLiteral("请输入邮箱中收到的验证码"), QStringLiteral("请输入新的账户密码（至少 8 位）")},
         {false, true}},
        {"sign_redesign", {QStringLiteral("请输入您的邮箱地址"), QStringLiteral("请设置密码（至少 8 位）")}, {false, true}},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<QWidget> view(ScreenshotRegistry::getBuilder(QString::fromUtf8(p.name))->build(&context));
        view->resize(480, 800);
        view->show();
        const QList<QLineEdit *> fields = view->findChildren<QLineEdit *>();
        // Guards the indexing below, where p.hints and p.obscured are read with the field's index.
        ASSERT_EQ(fields.size(), p.hints.size());
        EXPECT_TRUE(view->findChildren<QPushButton *>().isEmpty());
        for (int i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i]->placeholderText(), p.hints[i]);
            EXPECT_TRUE(fields[i]->text().isEmpty());
            // A letter, a digit and a sign: a validator that lets only digits through, even on the
            // code field, would make the next check fail.
            QTest::keyClicks(fields[i], QStringLiteral("a1@"));
            EXPECT_EQ(fields[i]->text(), QStringLiteral("a1@"));
            // displayText() is what the field draws. It equals text() in normal echo mode and
            // differs when the characters are masked, so login_redesign gives false for its first
            // field and true for its second.
            EXPECT_EQ(fields[i]->displayText() != fields[i]->text(), p.obscured[i]);
        }
    }
    std::unique_ptr<QWidget> verify(ScreenshotRegistry::getBuilder(QStringLiteral("verify_page_desktop"))->build(&context));
    verify->resize(500, 650);
    verify->show();
    const QList<QLineEdit *> code = verify->findChildren<QLineEdit *>();
    ASSERT_EQ(code.size(), 1);
    // The field starts out filled with six digits, which gives the check after the clicks
    // something that could change.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code[0]->text()).hasMatch());
    EXPECT_EQ(code[0]->placeholderText(), QStringLiteral("请输入邮箱中收到的验证码"));
    const QList<QPushButton *> buttons = verify->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton *b : buttons) {
        // The spy must exist before the click to count it. A disabled button would leave the count
        // at 0.
        QSignalSpy clicked(b, &QPushButton::clicked);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 1);
    }
    EXPECT_EQ(code[0]->text().size(), 6); // nothing reacted
    EXPECT_TRUE(verify->isVisible());
    ScreenshotRegistry::resetForTests();
}
