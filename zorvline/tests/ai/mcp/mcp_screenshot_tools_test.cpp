// The endpoint's screenshot tools on real widgets, called over loopback; files only inside
// the application data folder.
#include "mcp_tools_fixture.h"
#include "core/route/route_table.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot_startup.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zorv {
namespace {

using test::McpToolAnswer;

// A widget that fills whatever size it is given with one solid colour. It sets no size of its own,
// so the pixel sizes checked below come from the registered or requested width and height.
class McpShotSwatch : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x21, 0x96, 0xF3));
    }
};

// Each run of the builder makes a new widget with no parent, and the tests keep no pointer to it.
// The width and height are the component's size at scale 1.
ScreenshotComponentBuilder mcpSwatch(const QString &description, double width, double height) {
    return {description, width, height, [](QWidget *) -> QWidget * { return new McpShotSwatch; }};
}

// The component registry, the navigator key and the environment are global to the process, so this
// fixture sets them before each test and undoes them afterwards. Tests register components, call
// the tools by name, then check the answer text and the files on disk.
class McpScreenshotToolsTest : public test::McpToolsTest {
protected:
    void SetUp() override {
        _dataHomeBefore = qgetenv("XDG_DATA_HOME");
        // This moves AppDataLocation into the temporary folder. It comes before the base SetUp, so
        // that anything started there already resolves paths inside that folder and not in the
        // user's real data.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        ScreenshotRegistry::resetForTests();
        window.resize(1200, 800);
        window.show();
        // The lambda hands out a pointer to a member of this fixture, so it must be cleared in
        // TearDown before the window is destroyed.
        ScreenshotService::navigatorKey = [this] { return &window; };
        test::McpToolsTest::SetUp();
    }
    void TearDown() override {
        // The base part goes down first, while the window and the registry are still in place,
        // which reverses the order in SetUp.
        test::McpToolsTest::TearDown();
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        // An empty value stands for both "was unset" and "was set to nothing", so either case ends
        // with the variable unset.
        if (_dataHomeBefore.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", _dataHomeBefore);
    }
    // Worked out on each call, so it follows the variable set in SetUp. The path is cleaned
    // because the tests compare it as text with the paths the tools report.
    static QString appData() { return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)); }
    void registerTwo() {
        ScreenshotRegistry::registerComponent(QStringLiteral("ai_team_main"), mcpSwatch(QStringLiteral("AI 团队主界面"), 1200, 700));
        ScreenshotRegistry::registerComponent(QStringLiteral("card"), mcpSwatch(QStringLiteral("卡片"), 400, 500));
    }
    QTemporaryDir data;
    QWidget window;

private:
    QByteArray _dataHomeBefore;
};

TEST_F(McpScreenshotToolsTest, ImagesTheListAndTheUnregisteredName) {
    // Must run before registerTwo, since the empty list has a text of its own and is not an error.
    EXPECT_EQ(call("screenshot_list_components").text, QStringLiteral("当前没有注册任何可截图组件"));
    registerTwo();
    const McpToolAnswer listed = call("screenshot_list_components");
    EXPECT_FALSE(listed.isError);
    EXPECT_EQ(listed.text, QStringLiteral("可截图组件列表 (共 2 个):\n\n- ai_team_main: AI 团队主界面\n- card: 卡片\n\n"
                                          "使用 screenshot 工具截取指定组件，例如:\n  {\"component\": \"ai_team_main\"}"));

    // The pixels are the size times the scale. With no scale given, 1200 x 700 becomes 2400 x
    // 1400, so the default is 2. A requested size replaces the registered 400 x 500: 300 x 200 at
    // 1.5 gives 450 x 300. Whole and decimal numbers are both accepted.
    struct Case {
        Json arguments;
        QSize pixels;
    } cases[] = {
        {Json{{"component", "ai_team_main"}}, QSize(2400, 1400)},
        {Json{{"component", "card"}, {"scale", 1}}, QSize(400, 500)},
        {Json{{"component", "card"}, {"width", 300.0}, {"height", 200}, {"scale", 1.5}}, QSize(450, 300)},
    };
    for (const Case &c : cases) {
        const McpToolAnswer shot = call("screenshot", c.arguments);
        ASSERT_EQ(shot.content.size(), 1u) << c.arguments.dump();
        EXPECT_FALSE(shot.isError);
        EXPECT_EQ(shot.content[0]["type"], "image");
        EXPECT_EQ(shot.content[0]["mimeType"], "image/png");
        // Decoding the base64 data as PNG shows that the answer carries a real image and not only
        // the right type label.
        const QImage image = QImage::fromData(QByteArray::fromBase64(shot.content[0]["data"].get<QString>().toLatin1()), "PNG");
        EXPECT_EQ(image.size(), c.pixels) << c.arguments.dump();
    }
    const McpToolAnswer unknown = call("screenshot", Json{{"component", "nope"}});
    EXPECT_TRUE(unknown.isError);
    EXPECT_EQ(unknown.text, QStringLiteral("组件未注册: nope\n可用组件列表:\nai_team_main\ncard"));
}

// The tools were listed to every client but found nothing in a normal run: the mock screens
// were registered in screenshot mode only. They are there in every run, their routes are not.
TEST_F(McpScreenshotToolsTest, ANormalRunRegistersTheMockScreensWithoutTheirRoutes) {
    ASSERT_FALSE(AutoScreenshotRunner::enabled);
    const QStringList routesBefore = RouteTable::extraPatterns();
    registerScreenshotScreens();
    // Set again after the registration, so that the capture below uses the fixture's window
    // whatever the registration left there.
    ScreenshotService::navigatorKey = [this] { return &window; };
    EXPECT_EQ(RouteTable::extraPatterns(), routesBefore);
    // SetUp emptied the registry, so all 25 come from registerScreenshotScreens. Adding or
    // removing a screen there means changing this count.
    EXPECT_TRUE(call("screenshot_list_components").text.startsWith(QStringLiteral("可截图组件列表 (共 25 个):\n\n- ai_team_main: ")));
    const McpToolAnswer shot = call("screenshot", Json{{"component", "ai_team_main"}, {"scale", 1}});
    ASSERT_EQ(shot.content.size(), 1u) << shot.text.toStdString();
    EXPECT_FALSE(shot.isError);
    const QImage image = QImage::fromData(QByteArray::fromBase64(shot.content[0]["data"].get<QString>().toLatin1()), "PNG");
    EXPECT_EQ(image.size(), QSize(1200, 700));
}

TEST_F(McpScreenshotToolsTest, SavedFilesStayInsideTheApplicationDataFolder) {
    registerTwo();
    // A relative path is resolved against the application data folder, and the missing "shots"
    // folder is created on the way. A saved shot answers with the path alone, without the image.
    const McpToolAnswer saved = call("screenshot", Json{{"component", "card"}, {"save_to", "shots/a.png"}, {"scale", 1}});
    EXPECT_EQ(saved.text, QStringLiteral("截图已保存到: ") + appData() + QStringLiteral("/shots/a.png"));
    EXPECT_EQ(saved.content.size(), 1u);
    EXPECT_EQ(QImage(appData() + QStringLiteral("/shots/a.png")).size(), QSize(400, 500));
    // An absolute path is accepted too, as long as it lies inside the folder.
    const QString inside = appData() + QStringLiteral("/abs/b.png");
    EXPECT_EQ(call("screenshot", Json{{"component", "card"}, {"save_to", inside}}).text, QStringLiteral("截图已保存到: ") + inside);

    QTemporaryDir outside;
    // The folder must exist first, because QFile::link does not create parents. One link leads to
    // an outside folder, the other to an outside file that does not exist yet.
    ASSERT_TRUE(QDir().mkpath(appData() + QStringLiteral("/links")));
    ASSERT_TRUE(QFile::link(outside.path(), appData() + QStringLiteral("/links/out")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("target.png")), appData() + QStringLiteral("/links/file.png")));
    // Several of these paths begin with the data folder's own text and leave it only through ".."
    // or a link, so comparing prefixes would not be enough to refuse them.
    for (const QString &path : {outside.filePath(QStringLiteral("x.png")), QStringLiteral("../escape.png"),
                                appData() + QStringLiteral("/../escape.png"), appData() + QStringLiteral("/links/out/x.png"),
                                appData() + QStringLiteral("/links/file.png"), QStringLiteral("links/out/y.png")}) {
        const McpToolAnswer refused = call("screenshot", Json{{"component", "card"}, {"save_to", path}});
        EXPECT_TRUE(refused.isError) << path.toStdString();
        EXPECT_TRUE(refused.text.startsWith(QStringLiteral("截图失败: 截图路径不能离开应用数据目录: ")))
            << path.toStdString() << " " << refused.text.toStdString();
    }
    // The refusal text alone would not show that nothing was written through the links.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(McpScreenshotToolsTest, BatchesReportEachComponent) {
    registerTwo();
    // An unknown component fails on its own line, while the batch as a whole is still no error.
    const McpToolAnswer batch = call("screenshot_batch", Json{{"components", Json::array({"ai_team_main", "nope"})}, {"scale", 1}});
    EXPECT_FALSE(batch.isError);
    const QString path = appData() + QStringLiteral("/screenshots/ai_team_main.png");
    EXPECT_EQ(batch.text, QStringLiteral("批量截图完成: 2 个组件, 1 成功, 1 失败\n\n[OK] ai_team_main -> ") + path +
                              QStringLiteral("\n[FAIL] nope -> unknown"));
    EXPECT_EQ(QImage(path).size(), QSize(1200, 700));

    // The name becomes the file name, so names with a slash or ".." are refused one by one. The
    // valid one between them is still saved, and the lines keep the order of the request.
    const McpToolAnswer names = call("screenshot_batch", Json{{"components", Json::array({"../card", "a/b", "card", ".."})},
                                                              {"output_dir", "set"}, {"width", 100}, {"height", 80}, {"scale", 1}});
    EXPECT_EQ(names.text, QStringLiteral("批量截图完成: 4 个组件, 1 成功, 3 失败\n\n[FAIL] ../card -> 组件名称无效: ../card\n"
                                         "[FAIL] a/b -> 组件名称无效: a/b\n[OK] card -> ") +
                              appData() + QStringLiteral("/set/card.png\n[FAIL] .. -> 组件名称无效: .."));
    EXPECT_EQ(QImage(appData() + QStringLiteral("/set/card.png")).size(), QSize(100, 80));

    QTemporaryDir outside;
    // An absolute folder outside fails the whole batch at once, whereas the relative "../up" below
    // is refused for each component.
    const McpToolAnswer away = call("screenshot_batch", Json{{"components", Json::array({"card"})}, {"output_dir", outside.path()}});
    EXPECT_TRUE(away.isError);
    EXPECT_EQ(away.text, QStringLiteral("批量截图失败: 截图路径不能离开应用数据目录: ") + outside.path());
    const McpToolAnswer climbing = call("screenshot_batch", Json{{"components", Json::array({"card"})}, {"output_dir", "../up"}});
    EXPECT_TRUE(climbing.text.contains(QStringLiteral("[FAIL] card -> 截图路径不能离开应用数据目录: "))) << climbing.text.toStdString();
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace zorv
