// The phone chat page and its sheets as screenshot components, captured through the screenshot
// service at 390 × 844 (and the page at 320 × 320) in light and dark, over a real conversation:
// a tool call's panel, file cards, the pending files bar and the tail line of a reply the
// scripted server holds back; the sheets and dialogs as routes captured by the real program.
// With ZORV_MOBILE_CHAT_SHOTS_DIR set, the images are kept there.
#include "mobile_chat_fixture.h"

#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "testsupport/screenshot_run.h"
#include "debug/ai/mobile_chat_debug_pages.h"
#include "features/ai/mobile/chat/mobile_chat_palette.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_dialogs.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_sheets.h"
#include "kit/table/scheme_colors.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorvpilot/service/message_store_service.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

class MobileChatCaptureTest : public MobileChatTest {
protected:
    void TearDown() override {
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        MobileChatTest::TearDown();
    }
    // A stored conversation: a question, a call with its result and the answer, a file sent
    // from this device and one from another.
    void storeConversation(const QString &employeeId) {
        const Moment start = Moment::now().addSeconds(-1800);
        const QList<pilot::ToolCall> calls{{QStringLiteral("call-1"), QStringLiteral("file_write"),
                                            Json{{"path", "/home/用户/项目/审查记录.md"}, {"content", "# 审查"}}}};
        QList<pilot::ChatMessage> all{
            pilot::ChatMessage::user(ccText("请检查登录模块，并把问题写进审查记录 🔍"), employeeId, QStringLiteral("u-1"), start),
            pilot::ChatMessage::assistant(QString(), employeeId, QStringLiteral("c-1"), start.addSeconds(5), std::nullopt, std::nullopt, calls),
            pilot::ChatMessage::toolResultGroup(employeeId, QStringLiteral("r-1"),
                                                {pilot::ToolResult{QStringLiteral("call-1"), ccText("已写入"), false, QStringLiteral("file_write")}},
                                                start.addSeconds(6)),
            pilot::ChatMessage::assistant(ccText("审查完成 ✅\n\n发现 **2** 处问题：\n\n1. 密码错误次数没有上限\n2. 会话令牌出现在日志里"),
                                          employeeId, QStringLiteral("a-1"), start.addSeconds(8)),
            pilot::ChatMessage::file(QStringLiteral("f-1"), employeeId, spaceId, pilot::MessageRole::user, QStringLiteral("file-1"),
                                     ccText("需求说明书.pdf"), 245760, QString(64, u'a'), writeFile(ccText("需求说明书.pdf"), 2048), spaceId),
        };
        run(pilot::MessageStoreService::getInstance(spaceId).addMessages(spaceId, all));
    }
    // The page and its pending files and held reply, shown in the window.
    void prepare(Brightness brightness) {
        const auto e = employee(ccText("代码审查员 · Reviewer"));
        storeConversation(e.uuid);
        open(e.uuid, QSize(390, 844), brightness);
        ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().size() >= 4; })) << list()->itemKeys().join(u',').toStdString();
        server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
        type(ccText("还有别的问题吗？"));
        pressEnter();
        ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().contains(QStringLiteral("mobile-chat-list-item:tail-status")); }, 20s));
        for (const char *n : {"审查记录.md", "截图.png", "日志.txt", "config.yaml"})
            run(PendingFiles::addPendingFile(*chat(), writeFile(QString::fromUtf8(n), 3000)));
        window->settle();
        ScreenshotService::navigatorKey = [this] { return &window->window; };
    }
    // Captures a component built by `build` and answers the image.
    QImage capture(const QString &name, std::function<QWidget *()> build, int width = 390, int height = 844) {
        ScreenshotRegistry::registerComponent(name, {name, double(width), double(height), [build](QWidget *) { return build(); }});
        const QString path = dir() + u'/' + name + QStringLiteral(".png");
        const std::optional<QString> saved = run(ScreenshotService::captureAndSave(name, path, width, height, 1));
        EXPECT_TRUE(saved.has_value()) << name.toStdString();
        return QImage(path);
    }
    QString dir() {
        const QString kept = qEnvironmentVariable("ZORV_MOBILE_CHAT_SHOTS_DIR");
        const QString d = kept.isEmpty() ? temp.path() : kept;
        QDir().mkpath(d);
        return d;
    }
    // The page itself leaves the window for its capture; a copy over the same conversation stays.
    QWidget *pageCopy() {
        auto *controller = new mobile::ChatViewController(chat()->employeeId(), chat()->sessionId());
        auto *copy = new MobileAiChatPage(controller, chat()->sessionId());
        controller->setParent(copy);
        copy->resize(390, 844);
        waitUntil([&] { return controller->agentProxy() && copy->messageList()->shownState() == u"list"; }, 20s);
        for (const Json &f : chat()->pendingFiles)
            controller->pendingFiles << f;
        controller->updateView();
        test::pump(50ms);
        return copy;
    }
    QTemporaryDir temp;
};

class MobileChatCaptures : public MobileChatCaptureTest, public ::testing::WithParamInterface<Brightness> {};

TEST_P(MobileChatCaptures, ThePageAndItsSheetsAreCapturedAtPhoneSize) {
    const bool dark = GetParam() == Brightness::dark;
    const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    prepare(GetParam());
    const MobileChatPalette outer = MobileChatPalette::of(schemeOf(page()));

    // The page over the conversation, the bar of four files and the tail line.
    QWidget *copy = pageCopy();
    const QImage shot = capture(QStringLiteral("mobile_chat_page") + suffix, [copy] { return copy; });
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(390, 844));
    // The ground between the header and the first message is the palette's background.
    const QColor ground = shot.pixelColor(2, 60);
    EXPECT_NEAR(ground.red(), outer.background.red(), 3) << ground.name().toStdString() << " " << outer.background.name().toStdString();
    EXPECT_NEAR(ground.blue(), outer.background.blue(), 3);

    QWidget *narrow = pageCopy();
    const QImage small = capture(QStringLiteral("mobile_chat_page_320") + suffix, [narrow] { return narrow; }, 320, 320);
    EXPECT_EQ(small.size(), QSize(320, 320));

    // The sheets and dialogs over the page's conversation.
    mobile::ChatViewController *c = chat();
    capture(QStringLiteral("mobile_chat_tools") + suffix, [c] {
        auto *controller = new ChatToolsSheetController(c->agentProxy(), c, {}, {}, {}, {});
        auto *v = new ChatToolsSheetView(controller);
        controller->setParent(v);
        return v;
    }, 390, 420);
    capture(QStringLiteral("mobile_chat_more") + suffix, [c] {
        auto *controller = new MoreActionsSheetController(c, {}, {}, {}, {}, {});
        auto *v = new MoreActionsSheetView(controller);
        controller->setParent(v);
        return v;
    }, 390, 420);
    capture(QStringLiteral("mobile_chat_pending") + suffix, [c] {
        auto *controller = new PendingFilesSheetController(c, {});
        auto *v = new PendingFilesSheetView(controller);
        controller->setParent(v);
        return v;
    }, 390, 420);
    capture(QStringLiteral("mobile_chat_message_actions") + suffix, [c] {
        ChatMessage m = c->messages().isEmpty() ? ChatMessage{} : c->messages().first();
        return new MessageActionSheet(m, true, {});
    }, 390, 220);
    const pilot::AiEmployeeEntity employee = *c->employee();
    capture(QStringLiteral("mobile_chat_device") + suffix, [employee] {
        auto *controller = new DeviceSwitchDialogController(employee, {});
        auto *v = new DeviceSwitchDialogView(controller);
        controller->setParent(v);
        return v;
    }, 390, 240);
}

INSTANTIATE_TEST_SUITE_P(Brightness, MobileChatCaptures, ::testing::Values(Brightness::light, Brightness::dark));

// The sheets and dialogs as screenshot-only routes, captured by the real program at 390 × 844
// in light and dark: each shows its card over the dimmed page, light or dark as asked.
TEST(MobileChatRouteCaptures, TheRealProgramCapturesEachSheetAndDialogAt390x844) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_CHAT_SHOTS_DIR");
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    QStringList routes;
    for (const QString &scene : MobileChatDebugPages::scenes())
        routes << QStringLiteral("/debug/mobile/chat/") + scene << QStringLiteral("/debug/mobile/chat/") + scene + QStringLiteral("-dark");
    test::ScreenshotRunOptions options;
    options.extraArguments << QStringLiteral("--screenshot-size=390x844");
    const auto shots = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, dir, options);
    ASSERT_TRUE(shots.finished) << shots.console.toStdString();
    EXPECT_EQ(shots.exitCode, 0) << shots.console.toStdString();
    ASSERT_EQ(shots.pngPaths.size(), routes.size()) << shots.console.toStdString();
    EXPECT_FALSE(shots.console.contains(QStringLiteral("Page Not Found")));
    for (int i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        const QImage image(shots.pngPaths[i]);
        ASSERT_EQ(image.size(), QSize(390, 844));
        const bool dark = routes[i].endsWith(QStringLiteral("-dark"));
        // The dimmed page at the top, the card's surface low on the screen (a sheet) or in the
        // middle (a dialog): lighter than the dimmed page in light, and a dark surface in dark.
        const double dimmed = test::captureBandLightness(image, 12);
        const bool dialog = routes[i].contains(QStringLiteral("device-switch")) || routes[i].contains(QStringLiteral("clear-session"));
        const double card = test::captureBandLightness(image, dialog ? 422 : 830, 60);
        if (dark) {
            EXPECT_LT(dimmed, 0.2);
            EXPECT_LT(card, 0.35);
        } else {
            EXPECT_LT(dimmed, 0.7) << "the page is dimmed";
            EXPECT_GT(card, 0.8);
        }
        EXPECT_GT(card, dimmed) << "the card stands above the dimmed page";
        if (routes[i].endsWith(QStringLiteral("/model-dark"))) {
            // Fault: the model sheet's title, made before the sheet was in its window, kept the
            // light theme's dark ink on the dark sheet.
            double brightest = 0;
            for (int y = 530; y < 560; ++y)
                for (int x = 44; x < 140; ++x)
                    brightest = std::max(brightest, double(QColor(image.pixel(x, y)).lightnessF()));
            EXPECT_GT(brightest, 0.75) << "the title \"选择模型\" shows light on the dark sheet";
        }
    }
#endif
}

} // namespace
