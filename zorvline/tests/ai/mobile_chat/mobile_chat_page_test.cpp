// The phone chat page over a real conversation: streamed CJK text and a tool call behind the
// tail line, stopping, the header's device, connection and token texts, the send button, the
// input draft and hint, the palette's tint in the painted page, a send taken once however
// often it is tapped, and the message list's keys, insets and long press.
#include "mobile_chat_fixture.h"

#include "features/ai/service/chat/chat_display_list.h"
#include "core/config/config_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/table/scheme_colors.h"
#include "features/ai/mobile/chat/mobile_chat_palette.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/employee_list/employee_list_load.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/mobile/message/mobile_ai_message_page.h"
#include "features/ai/mobile/session_list/mobile_session_list_page.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/service/message_store_service.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "testsupport/key_store_away.h"
#include "zorvline_shared/secret_store.h"

#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

class MobileChatPageTest : public MobileChatTest {
protected:
    QString tailText() const {
        QWidget *w = list()->itemWidget(QStringLiteral("mobile-chat-list-item:tail-status"));
        auto *t = w ? w->findChild<AnimatedStatusText *>() : nullptr;
        return t ? t->text() : QString();
    }
    // An employee allowed to run `echo` without asking.
    pilot::AiEmployeeEntity mayEcho(const QString &name) {
        auto e = employee(name);
        pilot::PermissionRule rule;
        rule.tool = QStringLiteral("command_execute");
        rule.arg = QStringLiteral("command");
        rule.pattern = QStringLiteral("^echo .*");
        rule.mode = pilot::PermissionMatchMode::regex;
        e.permissionConfig = pilot::PermissionConfig().addWhitelistRule(rule).toJsonString();
        run(client->employeeManager().saveEmployee(e));
        return e;
    }
    QString keysText() const { return list()->itemKeys().join(u'\n'); }
};

TEST_F(MobileChatPageTest, AConversationOfNoEmployeeSaysSoWithoutAComposer) {
    router = std::make_unique<Router>(QStringLiteral("/mobile/ai/chat/0b5c1b9e-0000-4000-8000-0000000000c1"));
    router->setCurrentSpaceIdProvider([this] { return spaceId; });
    window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
    auto *box = new QVBoxLayout(&window->window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(router->view(&window->window));
    ASSERT_TRUE(waitUntil([&] { return page() && chat() && chat()->isEmployeeMissing(); }, 10s));
    window->settle();
    EXPECT_EQ(list()->shownState(), QStringLiteral("missing"));
    EXPECT_FALSE(chat()->agentProxy());
    EXPECT_FALSE(page()->composer()->isVisible());
    QWidget *missing = list()->findChild<QWidget *>(QStringLiteral("mobileChatMissing"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isVisible());
}

TEST_F(MobileChatPageTest, ARealConversationStreamsCjkTextAndAToolCallBehindTheTailLineAndStops) {
    const auto e = mayEcho(ccText("写作助手 ✍️"));
    open(e.uuid);
    EXPECT_EQ(list()->shownState(), QStringLiteral("empty"));
    EXPECT_EQ(page()->titleText(), ccText("写作助手 ✍️"));
    EXPECT_EQ(page()->deviceLabel(), ccText("本机"));
    EXPECT_EQ(page()->appBarSubtitleParts(page()->deviceLabel()), QStringList{ccText("本机")});
    EXPECT_EQ(page()->sendButtonState(), QStringLiteral("disabled"));

    // The server holds its answer: the tail line says the employee is at work; the stop form shows.
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
    type(ccText("你好，介绍一下自己"));
    EXPECT_EQ(page()->sendButtonState(), QStringLiteral("send"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return tailText() == ccText("正在思考...") || tailText() == ccText("正在回复..."); }, 20s))
        << keysText().toStdString();
    EXPECT_EQ(list()->itemKeys().last(), QStringLiteral("mobile-chat-list-item:tail-status"));
    EXPECT_EQ(page()->sendButtonState(), QStringLiteral("stop"));
    EXPECT_TRUE(page()->input()->toPlainText().isEmpty());
    // The tail line shows before the request reaches the server (it runs on this thread): a stop
    // before that left the stalled answer queued for the next request, which then hung.
    ASSERT_TRUE(waitUntil([&] { return server.openReplies() == 1; }, 20s)) << "the server holds the request";
    window->click(page()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return !chat()->isSending() && tailText().isEmpty() && !page()->isHandingOver(); }, 20s));
    EXPECT_FALSE(list()->itemKeys().contains(QStringLiteral("mobile-chat-list-item:tail-status")));

    // A streamed answer with a tool call, then the answer after the call.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({ccText("我来"), ccText("执行一下。")},
                            {ScriptedToolCall{QStringLiteral("call-1"), QStringLiteral("command_execute"),
                                              {QStringLiteral("{\"command\":\"echo 你好\"}")}}}));
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({ccText("命令输出了"), ccText("「你好」。")}, {}, ScriptedUsage{1200, 34, 0}));
    type(ccText("运行 echo"));
    window->click(page()->sendButton());
    ASSERT_TRUE(waitUntil([&] {
        return chat()->chatWindowStatus() == ChatWindowStatus::idle && chat()->sessionUsage().totalTokens > 0 &&
               !list()->findChildren<ToolCallsPanel *>().isEmpty();
    }, 30s)) << keysText().toStdString() << "\nrequests " << server.requests().size() << " open " << server.openReplies()
             << " queued " << server.queuedCount(QStringLiteral("v1/chat/completions"));
    window->settle();
    const QStringList keys = list()->itemKeys();
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_TRUE(keys.first().startsWith(QStringLiteral("mobile-chat-list-item:user:"))) << keysText().toStdString();
    EXPECT_TRUE(keys.first().endsWith(u':')) << "no attachments";
    auto bubbles = [&] {
        QString out;
        for (ChatMessageBubble *b : list()->findChildren<ChatMessageBubble *>())
            out += b->inputs().message.text() + u'|';
        return out;
    };
    // The answer after the call follows the call's panel.
    EXPECT_TRUE(waitUntil([&] { return bubbles().contains(ccText("命令输出了「你好」。")); }, 20s))
        << keysText().toStdString() << "\n" << bubbles().toStdString();
    EXPECT_TRUE(list()->itemKeys().at(3).startsWith(QStringLiteral("mobile-chat-list-item:completedAction:"))) << keysText().toStdString();
    // 1,234 tokens in the subtitle and the tooltip's plain counts.
    EXPECT_EQ(page()->appBarSubtitleParts(QStringLiteral("本机")).last(), QStringLiteral("1.2k tokens"));
    EXPECT_TRUE(page()->tokenTooltip().value_or(QString()).startsWith(ccText("输入: "))) << page()->tokenTooltip().value_or(QString()).toStdString();
}

TEST_F(MobileChatPageTest, TheMessageTabReadsTheEmployeesOnceWithoutKeysAndTheChatItOpensStillSendsTheKey) {
    const auto e = employee(ccText("审查员 🔍"));
    run(client->sessionManager().getOrCreateSession(e.uuid));
    {
        // The tab starts both lists, then each list's view starts its own again.
        MobileAiMessageController tab(0);
        tab.onInit(nullptr, nullptr);
        mobile::SessionListController *sessions = tab.sessionListController();
        MobileEmployeeListController *staff = tab.employeeListController();
        sessions->start();
        staff->start();
        ASSERT_TRUE(waitUntil([&] { return sessions->completedRefreshes() >= 1 && staff->completedRefreshes() >= 1; }));
        EXPECT_EQ(sessions->employeeListLoad()->reads(), 1);
        const pilot::AiEmployeeEntity *shown = sessions->findEmployee(e.uuid);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->name, ccText("审查员 🔍"));
        EXPECT_FALSE(shown->apiKey);
        ASSERT_EQ(staff->employees().size(), 1);
        EXPECT_FALSE(staff->employees().first().apiKey);
        // A reload after a change is a read of its own, which sees the change.
        employee(ccText("第二位"));
        run(staff->refresh());
        EXPECT_EQ(sessions->employeeListLoad()->reads(), 2);
        EXPECT_EQ(staff->employees().size(), 2);
        sessions->onDispose();
        staff->onDispose();
    }
    // The chat reads its employee with the key and calls the model with it; the page's start-up
    // loads the conversation once.
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("你好！")}));
    LogCapture log;
    open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter(QStringLiteral("loadSession START")).isEmpty(); }, 20s));
    pump(300ms); // a second load would come meanwhile
    EXPECT_EQ(log.lines().filter(QStringLiteral("loadSession START")).size(), 1);
    type(ccText("你好"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty() && !chat()->isSending(); }, 20s));
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer sk-chat-test"));
}

// The employee's key was sealed while the key store was there; now it is gone (no keyring, a
// locked one nobody unlocks): the conversation cannot start its agent, and the page says under
// its header why the model's key cannot be read, not only that the load failed.
TEST_F(MobileChatPageTest, WithoutTheKeyStoreThePageSaysTheModelsKeyCannotBeReadUnderItsHeader) {
    const auto e = employee(ccText("审查员 🔍"));
    run(client->sessionManager().getOrCreateSession(e.uuid));
    const std::shared_ptr<void> restore(nullptr, [](void *) { SecretStore::setInstance(std::make_shared<MemorySecretStore>()); });
    SecretStore::setInstance(std::make_shared<KeyStoreAway>());
    router = std::make_unique<Router>(QStringLiteral("/mobile/ai/chat/") + e.uuid);
    router->setCurrentSpaceIdProvider([this] { return spaceId; });
    window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
    auto *box = new QVBoxLayout(&window->window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(router->view(&window->window));
    ASSERT_TRUE(waitUntil([&] { return page() && chat() && list()->shownState() != u"loading"; }, 20s));
    EXPECT_EQ(list()->shownState(), QStringLiteral("failed"));
    ASSERT_TRUE(page()->keyNotice());
    ASSERT_TRUE(waitUntil([&] { return page()->keyNotice()->isVisible(); }, 10s));
    window->settle();
    EXPECT_EQ(page()->keyNotice()->text(), AIConfigServiceImpl::kKeyStoreProblem);
    // Under the header, the conversation below it: nothing hidden behind the notice.
    EXPECT_GE(page()->keyNotice()->geometry().top(), MobileAiChatPage::kHeaderHeight);
    EXPECT_GE(list()->geometry().top(), page()->keyNotice()->geometry().bottom());
    EXPECT_GT(page()->keyNotice()->height(), 10);
    // Its text is drawn within the page's margins: what differs from the notice's fill lies
    // 12 px or more from both edges of the page.
    const QRect noticeArea(page()->keyNotice()->mapTo(page(), QPoint(0, 0)), page()->keyNotice()->size());
    const QImage shown = page()->grab(noticeArea).toImage();
    const QColor fill = shown.pixelColor(1, 1);
    int left = shown.width(), right = -1;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor px = shown.pixelColor(x, y);
            if (std::abs(px.red() - fill.red()) + std::abs(px.green() - fill.green()) + std::abs(px.blue() - fill.blue()) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, 0) << "no text drawn";
    const int offset = noticeArea.left();
    EXPECT_GE(offset + left, 12);
    EXPECT_LE(offset + right, page()->width() - 12);
}

TEST_F(MobileChatPageTest, TheHeaderNamesTheDeviceTheEmployeeRunsOnAndTheOfflineState) {
    // Before the session loads: a page over a controller of an unknown employee.
    {
        mobile::ChatViewController unloaded(QStringLiteral("nobody"), QStringLiteral("nobody"));
        MobileAiChatPage bare(&unloaded, QStringLiteral("nobody"));
        EXPECT_EQ(bare.titleText(), ccText("AI团队"));
        EXPECT_EQ(bare.deviceLabel(), ccText("未绑定"));
        EXPECT_EQ(bare.formatCompactTokenCount(0), QStringLiteral("0"));
        run(bare.showDeviceSwitchDialog()); // nothing to switch
    }
    const auto unbound = employee(ccText("无设备"), QString());
    open(unbound.uuid);
    EXPECT_EQ(page()->deviceLabel(), ccText("未绑定"));
    window.reset();
    router.reset();

    const auto remote = employee(ccText("远端助手"), QStringLiteral("device-far-away"));
    open(remote.uuid);
    EXPECT_EQ(page()->deviceLabel(), ccText("远程设备")) << "no name resolved for a device that is not online";
    ASSERT_TRUE(waitUntil([&] { return chat()->connectionState() == pilot::DeviceConnectionState::disconnected; }, 20s));
    window->settle();
    EXPECT_EQ(page()->appBarSubtitleParts(page()->deviceLabel()), (QStringList{ccText("离线"), ccText("远程设备")}));
}

TEST_F(MobileChatPageTest, TokenCountsAreShortenedAndTheTooltipWritesThePlainCounts) {
    const std::pair<std::int64_t, const char *> table[] = {
        {999, "999"}, {1000, "1.0k"}, {999999, "1000.0k"}, {1000000, "1.0m"}, {2345678, "2.3m"}};
    for (const auto &[n, text] : table)
        EXPECT_EQ(MobileAiChatPage::formatCompactTokenCount(n), QString::fromLatin1(text)) << n;
    EXPECT_FALSE(MobileAiChatPage::tokenTooltipFor({}).has_value());
    pilot::TokenUsageRecord reasoning;
    reasoning.reasoningTokens = 7;
    EXPECT_EQ(MobileAiChatPage::tokenTooltipFor(reasoning).value_or(QString()),
              ccText("输入: 0 · 输出: 0 · 总计: 0 tokens"));
}

TEST_F(MobileChatPageTest, TheSendButtonNeedsTextOrAFileAndTheDraftComesBackWithThePage) {
    const auto e = employee(ccText("草稿助手"));
    open(e.uuid);
    type(QStringLiteral("   "));
    EXPECT_EQ(page()->sendButtonState(), QStringLiteral("disabled"));
    pressEnter();
    test::pump(50ms);
    EXPECT_TRUE(userTexts().isEmpty());
    EXPECT_EQ(page()->inputHint(), ccText("输入消息，或粘贴文件路径"));

    run(PendingFiles::addPendingFile(*chat(), writeFile(ccText("说明.txt"), 10)));
    window->settle();
    EXPECT_EQ(page()->sendButtonState(), QStringLiteral("send")) << "a pending file sends without text";
    EXPECT_EQ(page()->inputHint(), ccText("添加备注（可选）..."));
    PendingFiles::clearPendingFiles(*chat());
    window->settle();
    EXPECT_EQ(page()->sendButtonState(), QStringLiteral("disabled"));

    page()->input()->clear();
    type(ccText("明天再问"));
    const QString key = chat()->draftKey();
    EXPECT_EQ(configService().readConfig<QString>(key).value_or(QString()), ccText("明天再问"));
    window.reset();
    router.reset();
    open(e.uuid);
    EXPECT_EQ(page()->input()->toPlainText(), ccText("明天再问"));
    EXPECT_EQ(page()->sendButtonState(), QStringLiteral("send"));
    page()->input()->clear();
    EXPECT_FALSE(configService().readConfig<QString>(key).has_value()) << "an emptied input leaves no draft";
}

// Fault: at 320 × 320 the hint wrapped inside the one-line input and its second line showed cut
// in half; it is elided to the line, and shown whole where it fits.
TEST_F(MobileChatPageTest, TheInputHintKeepsToOneLineOnANarrowScreen) {
    const auto e = employee(ccText("窄屏助手"));
    for (const QSize size : {QSize(320, 320), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        open(e.uuid, size);
        QPlainTextEdit *input = page()->input();
        const int room = input->viewport()->width() - 2 * int(std::ceil(input->document()->documentMargin()));
        const QString shown = input->placeholderText();
        EXPECT_LE(input->fontMetrics().horizontalAdvance(shown), room) << shown.toStdString();
        const bool fits = input->fontMetrics().horizontalAdvance(page()->inputHint()) < room;
        if (fits)
            EXPECT_EQ(shown, page()->inputHint());
        else
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        if (size.width() == 320) {
            EXPECT_FALSE(fits) << "the full hint is wider than the narrow input";
        }
        // The pixels: the hint's ink stays within one line of the input.
        QImage shot(input->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        input->render(&shot);
        const int line = input->fontMetrics().lineSpacing();
        const QColor hint = input->palette().color(QPalette::PlaceholderText);
        int below = 0;
        for (int y = int(input->document()->documentMargin()) + line + 2; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                below += std::abs(c.red() - hint.red()) + std::abs(c.green() - hint.green()) + std::abs(c.blue() - hint.blue()) < 60;
            }
        EXPECT_EQ(below, 0) << "no hint below its first line";
        window.reset();
        router.reset();
    }
}

// An accent of saturation 0.12 is not neutral: the page paints with it (the send button's
// gradient starts at the accent's hue), not with the fixed monochrome colours.
TEST_F(MobileChatPageTest, AnAccentOfSaturation012TintsTheSendButtonAndTheGround) {
    const auto e = employee(ccText("配色助手"));
    open(e.uuid);
    DesktopTheme theme = DesktopTheme::of(Brightness::light);
    // Just above 0.12 once held in 8 bits a channel.
    theme.primary = QColor::fromHslF(200.0f / 360.0f, 0.125f, 0.45f);
    DesktopThemeContext::instance().setTheme(theme);
    type(ccText("看看颜色"));
    chat()->updateView();
    window->settle();
    const MobileChatPalette pal = MobileChatPalette::inner(page());
    ASSERT_FALSE(pal.isMonochrome);
    EXPECT_FALSE(MobileChatPalette::isNeutral(theme.primary));
    ASSERT_EQ(page()->sendButtonState(), QStringLiteral("send"));
    const QImage button = page()->sendButton()->grab().toImage();
    // Near the gradient's start, inside the circle and clear of the icon: the accent's tint
    // (the gradient leans towards the tertiary colour), far from the monochrome accent.
    const QColor start = button.pixelColor(int(button.width() * 0.32), int(button.height() * 0.3));
    ColorScheme grey = schemeOf(page());
    for (ArgbColor *c : {&grey.primary, &grey.secondary, &grey.tertiary})
        *c = ArgbColor::fromQColor(QColor(0x80, 0x80, 0x80));
    const MobileChatPalette mono = MobileChatPalette::of(grey);
    ASSERT_TRUE(mono.isMonochrome);
    auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    EXPECT_NEAR(start.hslHueF() * 360, 200, 30) << start.name().toStdString();
    EXPECT_GT(start.hslSaturationF(), 0.03) << start.name().toStdString() << " a tint, not grey";
    EXPECT_LT(distance(start, pal.accent), distance(start, mono.accent))
        << start.name().toStdString() << " " << pal.accent.name().toStdString() << " " << mono.accent.name().toStdString();
    // The ground beside the list is the palette's background.
    const QImage shot = window->window.grab().toImage();
    const QColor ground = shot.pixelColor(2, shot.height() / 2);
    EXPECT_NEAR(ground.red(), pal.background.red(), 3) << ground.name().toStdString() << " " << pal.background.name().toStdString();
    EXPECT_NEAR(ground.blue(), pal.background.blue(), 3);
}

// Fault: the field kept its text until the page's next rebuild, so Enter pressed twice, or
// the send button tapped twice, before the agent had the first sent the text twice.
TEST_F(MobileChatPageTest, EnterPressedTwiceOrSendTappedTwiceSendsTheTextOnce) {
    const auto e = employee(ccText("单发助手"));
    open(e.uuid);
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("收到一")}));
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("收到二")}));
    type(ccText("只发一次"));
    pressEnter();
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return !page()->isHandingOver() && chat()->chatWindowStatus() == ChatWindowStatus::idle && !userTexts().isEmpty(); }, 20s));
    test::pump(200ms);
    EXPECT_EQ(userTexts(), QStringList{ccText("只发一次")});

    type(ccText("也只一次"));
    const QPoint at = window->centreOf(page()->sendButton());
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return !page()->isHandingOver() && userTexts().size() >= 2 && chat()->chatWindowStatus() == ChatWindowStatus::idle; }, 20s));
    test::pump(200ms);
    EXPECT_EQ(userTexts(), (QStringList{ccText("只发一次"), ccText("也只一次")}));
}

TEST_F(MobileChatPageTest, TheListKeysItsItemsHidesNothingButDecidedRequestsAndShowsTheUsersStatus) {
    const auto e = employee(ccText("列表助手"));
    QList<pilot::ChatMessage> stored;
    const Moment start = Moment::now().addSeconds(-3600);
    auto user = [&](const char *id, const char *text, pilot::MessageStatus status, int at) {
        pilot::ChatMessage m = pilot::ChatMessage::user(ccText(text), e.uuid, QString::fromLatin1(id), start.addSeconds(at));
        m.status = status;
        stored << m;
    };
    user("m-failed", "这条发送失败", pilot::MessageStatus::failed, 10);
    stored << pilot::ChatMessage::assistant(ccText("回答"), e.uuid, QStringLiteral("a-1"), start.addSeconds(20));
    user("m-interrupted", "这条被中断", pilot::MessageStatus::interrupted, 30);
    user("m-done", "这条已完成", pilot::MessageStatus::completed, 40);
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(spaceId, stored));
    open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().size() == 4; })) << keysText().toStdString();
    EXPECT_EQ(list()->itemKeys(), (QStringList{QStringLiteral("mobile-chat-list-item:user:m-failed:"),
                                               QStringLiteral("mobile-chat-list-item:assistant:a-1:"),
                                               QStringLiteral("mobile-chat-list-item:user:m-interrupted:"),
                                               QStringLiteral("mobile-chat-list-item:user:m-done:")}));
    auto indicatorOf = [&](const char *key) -> QWidget * {
        QWidget *row = list()->itemWidget(QStringLiteral("mobile-chat-list-item:") + QString::fromLatin1(key));
        return row ? row->findChild<QWidget *>(QStringLiteral("mobileChatStatusIndicator")) : nullptr;
    };
    // The rows in view are made within each frame's budget, over as many frames as a loaded
    // machine takes (and none waits before the thread has taken the list): wait for the rows
    // themselves.
    ASSERT_TRUE(waitUntil([&] {
        list()->thread()->flushLayout();
        return list()->thread()->rowsWaitingInView() == 0 && indicatorOf("user:m-failed:") && indicatorOf("user:m-interrupted:") &&
               list()->itemWidget(QStringLiteral("mobile-chat-list-item:user:m-done:"));
    }));
    window->settle();
    auto labelOf = [](QWidget *indicator) {
        QStringList out;
        for (QLabel *l : indicator->findChildren<QLabel *>())
            out << l->text();
        return out.join(u'|');
    };
    QWidget *failed = indicatorOf("user:m-failed:");
    ASSERT_TRUE(failed);
    EXPECT_EQ(labelOf(failed), ccText("发送失败"));
    EXPECT_TRUE(failed->findChild<QWidget *>(QStringLiteral("mobileChatRetryChip")));
    QWidget *interrupted = indicatorOf("user:m-interrupted:");
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(labelOf(interrupted), QString()) << "a grey circle without text";
    EXPECT_FALSE(interrupted->findChild<QWidget *>(QStringLiteral("mobileChatRetryChip")));
    EXPECT_FALSE(indicatorOf("user:m-done:"));

    // The retry chip sends the content again.
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("这次成功")}));
    window->click(failed->findChild<QWidget *>(QStringLiteral("mobileChatRetryChip")));
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage &m : chat()->messages())
            if (m.content == ccText("这次成功"))
                return true;
        return false;
    }, 20s)) << keysText().toStdString();
    EXPECT_EQ(userTexts().count(ccText("这条发送失败")), 1);
}

// The rows of groups that stay are taken from the last build, and follow what changes all the
// same: a user message's status, and an earlier tool call's panel while a reply runs and after.
TEST_F(MobileChatPageTest, RowsKeptFromBuildToBuildFollowAStatusAndAReplyThatRuns) {
    const auto e = employee(ccText("缓存助手"));
    const Moment start = Moment::now().addSeconds(-3600);
    QList<pilot::ChatMessage> stored;
    stored << pilot::ChatMessage::user(ccText("先检查 🔍"), e.uuid, QStringLiteral("q1"), start);
    stored << pilot::ChatMessage::assistant(QString(), e.uuid, QStringLiteral("call-msg"), start.addSeconds(1), std::nullopt, std::nullopt,
                                            QList<pilot::ToolCall>{{QStringLiteral("call-a"), QStringLiteral("file_write"),
                                                                    Json{{"path", "/tmp/记录.md"}, {"content", "# 记录"}}}});
    stored << pilot::ChatMessage::toolResultGroup(
        e.uuid, QStringLiteral("result-msg"), {pilot::ToolResult{QStringLiteral("call-a"), ccText("已写入"), false, QStringLiteral("file_write")}},
        start.addSeconds(2));
    stored << pilot::ChatMessage::assistant(ccText("检查完成 ✅"), e.uuid, QStringLiteral("a1"), start.addSeconds(3));
    stored << pilot::ChatMessage::user(ccText("继续"), e.uuid, QStringLiteral("q2"), start.addSeconds(4));
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(spaceId, stored));
    open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().size() >= 4; })) << keysText().toStdString();
    QString toolsKey;
    for (const QString &k : list()->itemKeys())
        if (k.startsWith(QStringLiteral("mobile-chat-list-item:completedAction:")))
            toolsKey = k;
    ASSERT_FALSE(toolsKey.isEmpty()) << keysText().toStdString();
    const QString userKey = QStringLiteral("mobile-chat-list-item:user:q2:");
    EmployeeChatThread *thread = list()->thread();
    auto signatureOf = [&](const QString &key) {
        const EmployeeChatThreadRow *r = thread->row(key);
        return r ? r->signature : 0;
    };
    const std::uint64_t toolsIdle = signatureOf(toolsKey), userBefore = signatureOf(userKey);
    const QString messagesIdle = chat_list::messagesSignature(chat()->messages());
    ASSERT_NE(toolsIdle, 0u);
    ASSERT_NE(userBefore, 0u);

    // Stored, so that a reload the opening asked for (read marks) keeps it too.
    run(pilot::MessageStoreService::getInstance(spaceId).updateMessageStatus(spaceId, QStringLiteral("q2"),
                                                                             pilot::MessageStatus::failed, ccText("超时")));
    run(chat()->loadMessages());
    chat()->updateView();
    ASSERT_TRUE(waitUntil([&] { return signatureOf(userKey) != userBefore; }));
    ASSERT_TRUE(waitUntil([&] {
        thread->flushLayout();
        QWidget *row = list()->itemWidget(userKey);
        return row && row->findChild<QWidget *>(QStringLiteral("mobileChatRetryChip"));
    })) << "the failed message's row is made again with its retry chip";

    // A reply that runs: the earlier panel's row changes with it and comes back after it.
    ScriptedReply reply;
    for (int i = 0; i < 20; ++i)
        reply.text << ccText("第%1段 ").arg(i);
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(reply).pausedBy(20ms));
    type(ccText("再来一次"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return chat()->isSending() && signatureOf(toolsKey) != toolsIdle; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !chat()->isSending() && !page()->isHandingOver() && signatureOf(toolsKey) == toolsIdle; }, 20s))
        << "sending " << chat()->isSending() << " handing over " << page()->isHandingOver() << " signature " << signatureOf(toolsKey)
        << " idle " << toolsIdle << " status " << int(chat()->chatWindowStatus()) << "\n" << keysText().toStdString()
        << "\nmessages then " << messagesIdle.toStdString() << "\nmessages now " << chat_list::messagesSignature(chat()->messages()).toStdString();
}

// Building the rows counts in the frame's budget: a row the build gave again (a message that
// failed meanwhile) is not made in the build's own turn but on a later one, painted there.
TEST_F(MobileChatPageTest, ARowTheBuildGivesAgainIsMadeOnALaterTurnThanTheBuild) {
    const auto e = employee(ccText("预算助手"));
    const Moment start = Moment::now().addSeconds(-600);
    QList<pilot::ChatMessage> stored;
    for (int i = 0; i < 4; ++i) {
        stored << pilot::ChatMessage::user(ccText("问题 %1").arg(i), e.uuid, QStringLiteral("bq%1").arg(i), start.addSeconds(2 * i));
        stored << pilot::ChatMessage::assistant(ccText("回答 %1").arg(i), e.uuid, QStringLiteral("ba%1").arg(i), start.addSeconds(2 * i + 1));
    }
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(spaceId, stored));
    open(e.uuid);
    EmployeeChatThread *thread = list()->thread();
    const QString key = QStringLiteral("mobile-chat-list-item:user:bq3:");
    ASSERT_TRUE(waitUntil([&] {
        thread->flushLayout();
        return list()->itemKeys().size() == 8 && thread->rowsWaitingAhead() == 0 && list()->itemWidget(key);
    })) << keysText().toStdString();
    window->settle();
    // A frame later than the thread's last work: without the build counted, the row would be
    // made at once in this turn.
    test::pump(40ms);

    // The failure as the agent gives it: stored, told to the controller at once and announced
    // (a reload). A reload of the opening's announcements may still end after the change and
    // read the message as it was: the announced one reads it failed.
    auto storing = pilot::MessageStoreService::getInstance(spaceId).updateMessageStatus(
        spaceId, QStringLiteral("bq3"), pilot::MessageStatus::failed, ccText("超时"));
    chat()->updateMessageStatus(QStringLiteral("bq3"), MessageProcessingStatus::failed, ccText("超时"), std::nullopt);
    ASSERT_TRUE(chat()->regroupMessagesIfNeeded());
    const int painted = thread->paintedTurns(), made = thread->madeCount();
    list()->sync();
    EXPECT_EQ(thread->madeCount(), made) << "made in the turn that built the rows";
    EXPECT_FALSE(list()->itemWidget(key));
    EXPECT_EQ(thread->rowsWaitingInView(), 1);
    run(std::move(storing));
    chat()->loadMessagesDebounced();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *row = list()->itemWidget(key);
        return row && row->findChild<QWidget *>(QStringLiteral("mobileChatRetryChip"));
    })) << "the row comes on a later turn with its retry chip";
    EXPECT_GT(thread->paintedTurns(), painted);
}

TEST_F(MobileChatPageTest, SideInsetsAreTwelveBelowAWidthOf370AndFourteenFromIt) {
    EXPECT_EQ(MobileChatMessageList::sideInset(369), 12);
    EXPECT_EQ(MobileChatMessageList::sideInset(370), 14);
    const auto e = employee(ccText("窄屏助手"));
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(
        spaceId, {pilot::ChatMessage::user(ccText("窄屏"), e.uuid, QStringLiteral("n-1"), Moment::now().addSeconds(-60))}));
    for (int width : {369, 370}) {
        open(e.uuid, QSize(width, 700));
        ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().size() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return list()->thread()->rowsWaitingInView() == 0; }));
        list()->thread()->flushLayout();
        QWidget *row = list()->itemWidget(list()->itemKeys().first());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->x(), width < 370 ? 12 : 14) << width;
        EXPECT_EQ(row->width(), width - 2 * (width < 370 ? 12 : 14)) << width;
        window.reset();
        router.reset();
    }
}

TEST_F(MobileChatPageTest, AFingerHeldOnAMessageOpensItsActionsWithDeleteForTheUsersOwn) {
    const auto e = employee(ccText("长按助手"));
    const Moment start = Moment::now().addSeconds(-600);
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(
        spaceId, {pilot::ChatMessage::user(ccText("我的消息"), e.uuid, QStringLiteral("u-1"), start),
                  pilot::ChatMessage::assistant(ccText("助手的回答"), e.uuid, QStringLiteral("a-1"), start.addSeconds(5))}));
    struct Opened {
        QString id;
        bool own;
        bool canDelete, canResend;
    };
    QList<Opened> opened;
    MobileAiChatSlots::MessageActions kept;
    MobileAiChatSlots::instance().showMessageActions = [&](MobileAiChatPage *, ChatMessage m, bool own,
                                                           MobileAiChatSlots::MessageActions actions) -> QCoro::Task<> {
        opened << Opened{m.id, own, bool(actions.onDelete), bool(actions.onResend)};
        kept = actions;
        co_return;
    };
    open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().size() == 2; })) << keysText().toStdString();
    // The rows in view are made within each frame's budget, over as many frames as they take.
    ASSERT_TRUE(waitUntil([&] { return list()->thread()->rowsWaitingInView() == 0; }));
    list()->thread()->flushLayout();
    window->settle();
    auto bubbleOf = [&](const QString &key) {
        QWidget *row = list()->itemWidget(key);
        auto *b = row ? row->findChild<ChatMessageBubble *>() : nullptr;
        return b ? b->card() : nullptr;
    };
    QWidget *mine = bubbleOf(QStringLiteral("mobile-chat-list-item:user:u-1:"));
    QWidget *theirs = bubbleOf(QStringLiteral("mobile-chat-list-item:assistant:a-1:"));
    ASSERT_TRUE(mine && theirs);
    longPress(theirs);
    longPress(mine);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].id, QStringLiteral("a-1"));
    EXPECT_FALSE(opened[0].own);
    EXPECT_FALSE(opened[0].canDelete);
    EXPECT_EQ(opened[1].id, QStringLiteral("u-1"));
    EXPECT_TRUE(opened[1].own);
    EXPECT_TRUE(opened[1].canDelete);
    EXPECT_FALSE(opened[1].canResend) << "resend only for failed sends";

    run(kept.onDelete());
    EXPECT_TRUE(toasts().contains(ccText("消息已删除"))) << toasts().join(u',').toStdString();
    // The revoke takes the reply to the message along.
    ASSERT_TRUE(waitUntil([&] { return list()->shownState() == u"empty"; })) << keysText().toStdString();
    kept.onForward();
    EXPECT_TRUE(toasts().contains(ccText("转发功能开发中")));
}

} // namespace
