// The assistant screen with real widgets: opening it, the conversation menu's titles and
// times, sending, error elements, permission cards, deleting, the flag kept in step with
// the session, and the bounded Markdown states.
#include "chat_fixture.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/desktop/chat/chat_session_view.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/desktop/chat/desktop_ai_chat_view.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "kit/desktop/desktop_button.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/split_layout.h"

#include <QCoreApplication>
#include "zorvline_shared/secret_store.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include "kit/desktop/desktop_text.h"

#include <memory>

using namespace zorv;
using namespace zorv::test;

namespace {

// The system's key store is away: each request fails, at once or after the bound the real
// store waits for an answer.
class ChatScreenKeyStoreAway : public SecretStore {
public:
    // A delay of zero fails without any timer; a positive one keeps the request open that long
    // first.
    explicit ChatScreenKeyStoreAway(std::chrono::milliseconds after) : _after(after) {}
    // The wait always ends in an exception, so the empty value is never returned. A caller thus
    // sees a failed store, not a store without the key.
    QCoro::Task<std::optional<QString>> read(QString) override {
        co_await failLater();
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_await failLater(); }
    QCoro::Task<> remove(QString) override { co_await failLater(); }
    // Requests not answered yet.
    int unanswered() const { return *_unanswered; }

private:
    // Counts the request as open, waits if a delay was given, then throws. All three operations go
    // through here, so they fail alike.
    QCoro::Task<> failLater() {
        ++*_unanswered;
        // Serves as a scope guard: a shared pointer runs its deleter even for a null pointer, so
        // the count falls however the coroutine ends, by the exception or by being destroyed while
        // it waits. The deleter holds the counter itself and does not need the store to be alive.
        const std::shared_ptr<void> answered(nullptr, [left = _unanswered](void *) { --*left; });
        if (_after.count() > 0) {
            QTimer bound;
            bound.setSingleShot(true);
            bound.start(_after);
            co_await qCoro(&bound, &QTimer::timeout);
        }
        throw SecretStoreError("系统密钥库不可用：读取密钥失败（系统密钥库没有响应）");
    }
    std::chrono::milliseconds _after;
    // Shared with the guards of requests still open, so that they can count down after the store
    // has gone.
    std::shared_ptr<int> _unanswered = std::make_shared<int>(0);
};

// Fixture for the cases with a real screen. It owns the one screen a case shows, and its helpers
// fill the conversations, publish permission requests and read back what the bubbles display.
class AIChatScreenTest : public ChatTest {
protected:
    void TearDown() override {
        // The widgets go before the base fixture ends what they work with. A case that closed its
        // screen itself has set the pointer to null, and deleting null does nothing.
        delete screen;
        screen = nullptr;
        ChatTest::TearDown();
    }
    // The screen shown in a window, once it has a conversation or the empty screen.
    DesktopAIChatView *open(QSize size = QSize(900, 700)) {
        screen = buildDesktopAIChatScreen();
        screen->resize(size);
        screen->show();
        auto *view = qobject_cast<DesktopAIChatView *>(screen);
        // Opening is asynchronous. This waits only for the view to exist; its bubbles or empty
        // state may come later, so cases that need those wait again.
        EXPECT_TRUE(waitUntil([&] { return view->sessionView() || view->emptyScreen(); }));
        return view;
    }
    // Gives one text for each bubble in list order. It tries the assistant's text, then an error
    // label, then a plain message label, and whatever has none of these, such as a permission
    // card, becomes "[card]".
    static QStringList shownTexts(ChatSessionView *v) {
        QStringList out;
        for (ChatBubbleWidget *b : v->bubbles()) {
            ChatMessageBubble *bubble = assistantBubbleOf(b);
            if (bubble && bubble->textContent())
                out.append(bubble->textContent()->shownText());
            else if (auto *error = b->findChild<QLabel *>(QStringLiteral("errorContentText")))
                out.append(error->text());
            else if (auto *label = b->findChild<QLabel *>(QStringLiteral("ChatMessageText")))
                out.append(label->text());
            else
                out.append(QStringLiteral("[card]"));
        }
        return out;
    }
    // Creates a conversation of user messages and stores it. Cases that depend on which
    // conversation opens select it themselves afterwards.
    ChatSessionPtr sessionWith(QStringList texts, const QString &title = QStringLiteral("新对话")) {
        ChatSessionPtr s = run(chat().createSession());
        s->title = title;
        for (const QString &t : texts)
            s->messages.append(ChatMessage::user(t));
        run(chat().saveSessionHistory(s));
        return s;
    }
    // Asks for permission to update a note on behalf of one conversation. The note id travels in
    // the arguments, which lets a case tell several requests for the same function apart.
    PermissionRequestPtr pendingFor(const QString &sessionId, const char *note = "n1") {
        Json args = Json::object();
        args["noteId"] = note;
        return run(PermissionService::instance().checkPermission(QStringLiteral("update_note"), args, std::nullopt, sessionId));
    }
    // Owned by the fixture. A case that deletes it early must set it to null, or the tear-down
    // would delete it a second time.
    QWidget *screen = nullptr;
};

TEST_F(AIChatScreenTest, APagesClosedChatPaneMakesItsViewAtTheFirstOpeningWholeAndWorking) {
    // A page's frame beside the closed pane (as a start finds it): no chat view until the
    // handle at the window's edge is clicked, then the view whole, filling the pane, with the
    // new conversation it makes; closed and opened again, the same view.
    const auto installed = ShellViewSlots::aiChatView;
    // Has to be in place before the frame is built and the pane opened, since the pane gets its
    // chat view through this slot.
    ShellViewSlots::aiChatView = [](QWidget *parent) { return buildDesktopAIChatScreen(parent); };
    // The remembered widths are static and outlast a frame, so they are cleared here and again at
    // the end; a width left by another case would change the geometry expected below.
    DesktopPageWrapper::rememberedPanelWidth.reset();
    DesktopPageWrapper::rememberedRestoreWidth.reset();
    DesktopPageWrapper::Settings s;
    s.body = new QLabel(QStringLiteral("笔记页面"));
    s.location = QStringLiteral("/note");
    s.breadcrumbTitles = {QStringLiteral("笔记")};
    auto *frame = new DesktopPageWrapper(s);
    // Hands the frame to the fixture, which deletes it even if an assertion ends the case early.
    screen = frame;
    frame->resize(1200, 700);
    frame->show();
    // The click and the geometry checks below need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    ASSERT_TRUE(frame->splitLayout() && frame->chatPane());
    EXPECT_FALSE(frame->findChild<DesktopAIChatView *>());

    QWidget *handle = frame->splitLayout()->splitter();
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(2, handle->height() / 2));
    DesktopAIChatView *view = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        view = frame->chatPane()->findChild<DesktopAIChatView *>();
        // The pane takes the right 400 of the window's 1200 pixels, so it starts at x = 800.
        // Waiting for the final rectangle also waits out the opening.
        return view && view->isVisible() && view->sessionView() && view->sessionView()->emptyState() &&
               frame->splitLayout()->primaryBox()->geometry() == QRect(800, 0, 400, frame->splitLayout()->height());
    }));
    EXPECT_EQ(view->size(), frame->chatPane()->size());
    EXPECT_EQ(view->mapTo(frame->splitLayout(), QPoint(0, 0)), QPoint(800, 0));
    EXPECT_TRUE(view->sessionView()->emptyState()->isVisible());
    EXPECT_EQ(view->selectorTitle(), QStringLiteral("新对话"));
    const QList<ChatSessionPtr> sessions = run(chat().getSessions());
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(chat().currentSession(), sessions[0]);

    // Becomes null if the view is destroyed, so the comparison after reopening fails for a rebuilt
    // view as well as for a second one.
    QPointer<DesktopAIChatView> made(view);
    frame->splitLayoutController()->closePrimary();
    frame->splitLayoutController()->openPrimary();
    ASSERT_TRUE(waitUntil([&] { return frame->splitLayout()->primaryBox()->x() == 800; }));
    EXPECT_EQ(frame->chatPane()->findChildren<DesktopAIChatView *>(), QList<DesktopAIChatView *>{made.data()});
    // The slot is global to the program, so the previous builder is put back for the cases that
    // follow.
    ShellViewSlots::aiChatView = installed;
    DesktopPageWrapper::rememberedPanelWidth.reset();
    DesktopPageWrapper::rememberedRestoreWidth.reset();
}

TEST_F(AIChatScreenTest, ASpaceWithoutSessionsOpensANewEmptyConversation) {
    DesktopAIChatView *view = open();
    ASSERT_TRUE(view->sessionView());
    const QList<ChatSessionPtr> sessions = run(chat().getSessions());
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0]->title, QStringLiteral("新对话"));
    // Compares pointers: the service's current conversation is the same object as the listed one,
    // not an equal copy.
    EXPECT_EQ(chat().currentSession(), sessions[0]);
    EXPECT_EQ(view->selectorTitle(), QStringLiteral("新对话"));
    // The conversation view builds after the session is read.
    ASSERT_TRUE(waitUntil([&] { return view->sessionView()->emptyState() != nullptr; }));
    EXPECT_TRUE(view->sessionView()->emptyState()->isVisible());
    QStringList texts;
    for (QWidget *w : view->sessionView()->emptyState()->findChildren<QWidget *>())
        if (auto *t = qobject_cast<DesktopText *>(w))
            texts.append(t->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("开始与AI助手对话")));
    EXPECT_TRUE(texts.contains(QStringLiteral("你可以询问笔记、任务、文档相关问题")));
}

// A stored model configuration whose key the system's key store cannot give (no keyring, or
// one that gives no answer within its bound): the pane says it is loading, then shows the
// conversation as without the store, with the reason the key cannot be read above it; the
// conversation works for what needs no key.
TEST_F(AIChatScreenTest, WithoutTheKeyStoreThePaneShowsTheConversationAndSaysTheKeyCannotBeRead) {
    AIConfigInfo config;
    config.uuid = QStringLiteral("stored");
    config.name = QStringLiteral("本地模型");
    config.providerType = AIProviderType::openai;
    config.apiKey = QStringLiteral("sk-stored");
    config.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    config.model = QStringLiteral("gpt-test");
    config.isSelected = true;
    // Saved before the failing store is installed, so there is a stored configuration whose key
    // the screens below have to read.
    run(AIConfigServiceImpl::instance(spaceId).saveConfig(config));
    // With 0 the read fails at once; with 300 milliseconds the pane has to stand a while without
    // an answer.
    for (const auto after : {std::chrono::milliseconds(0), std::chrono::milliseconds(300)}) {
        SCOPED_TRACE(after.count());
        // The old screen goes before the services under it are reset. The failing store is then
        // installed before the new screen is built, so that the first key read already meets it.
        delete screen;
        screen = nullptr;
        AIConfigServiceImpl::resetForTests();
        restart();
        // The case keeps its own reference to the store, to ask later how many requests are still
        // open.
        const auto away = std::make_shared<ChatScreenKeyStoreAway>(after);
        SecretStore::setInstance(away);
        screen = buildDesktopAIChatScreen();
        screen->resize(420, 700);
        screen->show();
        auto *view = qobject_cast<DesktopAIChatView *>(screen);
        ASSERT_TRUE(view);
        // Checked only for the slow store: when the read fails at once, the loading text may be
        // gone before this line runs.
        if (after.count() > 0) {
            EXPECT_TRUE(view->loadingLabel()->isVisible()) << "the pane is not blank while it waits";
        }
        ASSERT_TRUE(waitUntil([&] { return view->sessionView() && view->sessionView()->emptyState(); }));
        EXPECT_FALSE(view->loadingLabel()->isVisible());
        // The notice must exist before it is asked for its visibility and text.
        ASSERT_TRUE(view->keyNotice());
        EXPECT_TRUE(view->keyNotice()->isVisible());
        EXPECT_EQ(view->keyNotice()->text(), AIConfigServiceImpl::kKeyStoreProblem);
        EXPECT_TRUE(view->sessionView()->emptyState()->isVisible());
        EXPECT_FALSE(view->keyNotice()->text().contains(QStringLiteral("sk-stored")));
        // What needs no key still works: a new conversation.
        const int before = int(run(chat().getSessions()).size());
        run(view->chatController()->createNewSession());
        EXPECT_EQ(run(chat().getSessions()).size(), before + 1);
        // The screen goes once the store has answered what it asked (the model list's key read
        // answers late), so that no read of it outlives the case.
        EXPECT_TRUE(waitUntil([&] { return away->unanswered() == 0; }));
    }
    // With the key store back, the next start says nothing of it.
    delete screen;
    screen = nullptr;
    AIConfigServiceImpl::resetForTests();
    restart();
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    DesktopAIChatView *view = open();
    ASSERT_TRUE(view->sessionView());
    // The notice is a lasting part of the view that is hidden when there is nothing to say, so it
    // is tested for visibility and not for null.
    EXPECT_FALSE(view->keyNotice()->isVisible());
}

TEST_F(AIChatScreenTest, MenuTitlesComeFromTheLastMessageOfANewConversation) {
    DesktopAIChatController c;
    // One character to the reader but two UTF-16 units. After 19 letters it fills units 20 and 21,
    // so a plain cut at 20 would leave half of it; the expected title drops it whole and keeps the
    // 19 letters.
    const QString face = QStringLiteral("😀");
    struct Case {
        const char *name;
        // Only the default title is replaced by the last message; a title of its own is shown
        // whole, whatever the messages say.
        QString title;
        QStringList messages;
        QString shown;
    } cases[] = {
        {"no messages", QStringLiteral("新对话"), {}, QStringLiteral("暂无消息")},
        {"short last message", QStringLiteral("新对话"), {QStringLiteral("旧的"), QStringLiteral("本周周报")}, QStringLiteral("本周周报")},
        {"25 characters", QStringLiteral("新对话"), {QString(25, u'字')}, QString(20, u'字') + QStringLiteral("...")},
        {"an emoji at the cut", QStringLiteral("新对话"), {QString(19, u'a') + face + QStringLiteral("bcd")},
         QString(19, u'a') + QStringLiteral("...")},
        {"empty last message", QStringLiteral("新对话"), {QString()}, QStringLiteral("新对话")},
        {"a title of its own", QStringLiteral("项目计划与风险清单的整理和跟进"), {QStringLiteral("x")},
         QStringLiteral("项目计划与风险清单的整理和跟进")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ChatSession s(QStringLiteral("s"), spaceId, k.title);
        // Messages are appended in order, so the last entry of the list is the one the title is
        // taken from.
        for (const QString &m : k.messages)
            s.messages.append(ChatMessage::user(m));
        EXPECT_EQ(c.formatSessionTitle(s), k.shown);
    }
    ChatSession longLast(QStringLiteral("s"), spaceId, QStringLiteral("t"));
    // The preview has a limit of its own: 31 characters become the first 30 and three dots.
    longLast.messages.append(ChatMessage::user(QString(31, u'长')));
    EXPECT_EQ(c.getSessionPreview(longLast), QString(30, u'长') + QStringLiteral("..."));
}

TEST_F(AIChatScreenTest, RelativeTimesCountWholeUnitsAndFallBackToTheDay) {
    DesktopAIChatController c;
    // A fixed moment is passed in as the present, so the results do not depend on the day the
    // tests run.
    const Moment now = Moment::local(2024, 3, 12, 10, 0, 0);
    struct Case {
        // Negative means a conversation dated in the future, which counts as just now. Units are
        // cut, not rounded: 3599 seconds give 59 minutes. From 7 days on the date is shown: 12
        // March less 7 days is 3/5, and less 40 days, over the 29 days of February 2024, is 2/1.
        std::int64_t secondsAgo;
        QString shown;
    } cases[] = {
        {-30, QStringLiteral("刚刚")},          {59, QStringLiteral("刚刚")},
        {60, QStringLiteral("1分钟前")},        {59 * 60 + 59, QStringLiteral("59分钟前")},
        {61 * 60, QStringLiteral("1小时前")},   {23 * 3600 + 3599, QStringLiteral("23小时前")},
        {6 * 86400, QStringLiteral("6天前")},   {7 * 86400, QStringLiteral("3/5")},
        {40 * 86400, QStringLiteral("2/1")},
    };
    for (const Case &k : cases) {
        ChatSession s(QStringLiteral("s"), spaceId, QStringLiteral("t"), now.addSeconds(-k.secondsAgo));
        EXPECT_EQ(c.getSessionTime(s, now), k.shown) << k.secondsAgo;
    }
}

TEST_F(AIChatScreenTest, BlankAndSecondSendsAreIgnoredAndAnErrorElementBecomesOneErrorMessage) {
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    ASSERT_TRUE(c);
    run(c->streamMessage(QStringLiteral("  \n ")));
    EXPECT_TRUE(c->messages().isEmpty());
    // Sets the flag by hand to stand for a reply under way. It must be cleared again, or the real
    // send below would be ignored as well.
    c->isStreaming = true;
    run(c->streamMessage(QStringLiteral("在吗")));
    EXPECT_TRUE(c->messages().isEmpty());
    c->isStreaming = false;

    // No provider: the answer stream reports an error.
    run(c->sendMessage(QStringLiteral("在吗")));
    const QList<ChatMessage> messages = c->messages();
    // The question and one error message; the assertion also guards the index used below.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].type, ChatMessageType::error);
    EXPECT_EQ(messages[1].role, ChatMessageRole::assistant);
    EXPECT_EQ(messages[1].content, QStringLiteral("AI未配置，请先选择AI提供商"));
    EXPECT_FALSE(c->isStreaming);
    // The list is updated after the messages, so the bubbles are waited for and not read at once.
    EXPECT_TRUE(waitUntil([&] { return shownTexts(view->sessionView()).size() == 2; }));
    EXPECT_EQ(shownTexts(view->sessionView()), (QStringList{"在吗", "AI未配置，请先选择AI提供商"}));
    EXPECT_TRUE(waitUntil([&] { return !view->sessionView()->typingIndicator(); }));
}

TEST_F(AIChatScreenTest, AReplyStreamsIntoTheListWithTheTypingIndicatorAndATitle) {
    useServer();
    // Both replies share one path and are used in order: the stream answers the question and the
    // plain reply supplies the title. The pauses between pieces give the loop below time to see
    // the typing indicator.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   FakeLlmReply::openAiStream(ScriptedReply{{}, {QStringLiteral("好的，"), QStringLiteral("马上整理。")}})
                       .pausedBy(std::chrono::milliseconds(20)));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(ScriptedReply{{}, {QStringLiteral("《周报整理》")}}));
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    bool sawTyping = false;
    // The task starts here and goes on while the loop below runs events; it is waited for only
    // after the streaming flag has fallen.
    QCoro::Task<> sending = c->streamMessage(QStringLiteral("整理周报"));
    waitUntil([&] {
        // The indicator is visible only for a while, so each pass remembers whether it has been
        // seen.
        sawTyping = sawTyping || view->sessionView()->typingIndicator();
        return !c->isStreaming;
    });
    run(std::move(sending));
    EXPECT_TRUE(sawTyping);
    // The list follows at the end of the frame the last piece came in.
    const QStringList expected{"整理周报", "好的，", "马上整理。"};
    EXPECT_TRUE(waitUntil([&] { return shownTexts(view->sessionView()) == expected; }))
        << shownTexts(view->sessionView()).join(u'|').toStdString();
    // The model put its title in book-title marks, and the conversation takes it without them.
    EXPECT_TRUE(waitUntil([&] { return view->selectorTitle() == QStringLiteral("周报整理"); }));
    EXPECT_TRUE(waitUntil([&] { return !view->sessionView()->typingIndicator(); }));
}

// The selector's title follows a longer title whole, and a title too long for the selector's
// cap is cut with an ellipsis inside it (it was cut to the width the previous, shorter title had).
TEST_F(AIChatScreenTest, TheSelectorShowsALongerTitleWholeAndCutsOnlyWhatPassesItsCap) {
    // The window is made wide, so that the selector's own cap limits the title and not the lack of
    // room.
    DesktopAIChatView *view = open(QSize(1200, 700));
    ASSERT_TRUE(waitUntil([&] { return chat().currentSession() != nullptr; }));
    auto *label = view->findChild<QLabel *>(QStringLiteral("ChatSelectorTitle"));
    auto *selector = view->findChild<QWidget *>(QStringLiteral("ChatSessionSelector"));
    ASSERT_TRUE(label && selector);
    // Sets the title on the conversation itself and returns what the label really displays, which
    // can be shorter than the title the view reports.
    const auto shownAfterLayout = [&](const QString &title) {
        chat().currentSession()->updateTitle(title);
        // Two turns: the selector's size follows the new hint, then the label cuts to it.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return label->text();
    };
    for (const QString &title : {QStringLiteral("标题测试"), QStringLiteral("周报整理 Weekly 🎉")}) {
        EXPECT_TRUE(waitUntil([&] { return shownAfterLayout(title) == title; }))
            << label->text().toStdString() << " " << label->width() << " " << label->isVisible() << " " << selector->width();
        EXPECT_EQ(view->selectorTitle(), title);
    }
    // Seven characters repeated 12 times make 84, far more than the cap has room for.
    const QString longTitle = QStringLiteral("很长的会话标题").repeated(12);
    EXPECT_TRUE(waitUntil([&] {
        const QString shown = shownAfterLayout(longTitle);
        // The text must end in the single ellipsis character and still keep some of the title
        // before it, so a label cut down to the ellipsis alone does not pass.
        return shown.endsWith(QChar(0x2026)) && shown.size() > 4 && shown.size() < longTitle.size();
    })) << label->text().toStdString();
    EXPECT_LE(selector->width(), 320);
    // The view keeps reporting the whole title; only the label's text is cut.
    EXPECT_EQ(view->selectorTitle(), longTitle);
}

// A function the model runs may change the page, which disposes the pane's controller while
// the reply streams: the reply still runs to its end, stored, and the next screen shows it.
TEST_F(AIChatScreenTest, AReplyGoesOnToItsEndWhenItsScreenIsClosedMidReply) {
    useServer();
    // Pauses of 150 milliseconds leave room to close the screen between the first piece and the
    // last.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   FakeLlmReply::openAiStream(ScriptedReply{{}, {QStringLiteral("第一段，"), QStringLiteral("第二段，"), QStringLiteral("完。")}})
                       .pausedBy(std::chrono::milliseconds(150)));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(ScriptedReply{{}, {QStringLiteral("分段")}}));
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    // Held by the case, so the conversation can still be watched once the screen and its
    // controller are gone.
    const ChatSessionPtr session = chat().currentSession();
    ASSERT_TRUE(session);
    QCoro::Task<> sending = c->streamMessage(QStringLiteral("分三段回答"));
    // Joins the assistant's messages, because each piece of the reply is a message of its own.
    const auto replyText = [&] {
        QString text;
        for (const ChatMessage &m : session->messages)
            if (m.role == ChatMessageRole::assistant)
                text += m.content;
        return text;
    };
    ASSERT_TRUE(waitUntil([&] { return replyText().contains(QStringLiteral("第一段")); }));
    // Makes sure that the reply is still unfinished; closing the screen after its end would prove
    // nothing.
    ASSERT_FALSE(replyText().contains(QStringLiteral("完。"))) << "the screen goes before the reply ends";
    // The controller pointer must not be used from here on. The started task is kept and waited
    // for below.
    delete screen;
    screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return !session->isStreaming && replyText() == QStringLiteral("第一段，第二段，完。"); }, std::chrono::seconds(20)))
        << replyText().toStdString();
    run(std::move(sending));
    EXPECT_TRUE(waitUntil([&] { return session->title == QStringLiteral("分段"); }));

    // Stored whole: a restarted service reads the same conversation.
    restart();
    const ChatSessionPtr stored = run(chat().getSession(session->id));
    ASSERT_TRUE(stored);
    QStringList contents;
    for (const ChatMessage &m : stored->messages)
        if (!m.content.isEmpty()) // the stream's closing piece is stored empty
            contents.append(m.content);
    // Four texts, the question and the three pieces, in the order they were sent.
    EXPECT_EQ(contents, (QStringList{"分三段回答", "第一段，", "第二段，", "完。"}));
    EXPECT_FALSE(stored->isStreaming);
    DesktopAIChatView *again = open();
    // One bubble for each of those four texts; the empty closing piece adds none.
    EXPECT_TRUE(waitUntil([&] { return again->sessionView() && shownTexts(again->sessionView()).size() == 4; }))
        << shownTexts(again->sessionView()).join(u'|').toStdString();
    EXPECT_FALSE(again->sessionView()->typingIndicator());
}

TEST_F(AIChatScreenTest, AStuckStreamingFlagOfTheSessionIsCopiedIntoTheController) {
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    // The flag is changed on the conversation, not through the controller. The copy may come only
    // with a later event, hence the waits in both directions.
    chat().currentSession()->updateStreaming(true);
    EXPECT_TRUE(waitUntil([&] { return c->isStreaming; }));
    chat().currentSession()->updateStreaming(false);
    EXPECT_TRUE(waitUntil([&] { return !c->isStreaming; }));
}

TEST_F(AIChatScreenTest, PermissionCardsShowOnlyTheirSessionsRequestsAndGoWhenAnswered) {
    const ChatSessionPtr other = sessionWith({QStringLiteral("别的会话")});
    const ChatSessionPtr mine = sessionWith({QStringLiteral("我的会话")});
    // Selected before the screen is built, so that this conversation is the one it opens.
    run(chat().setCurrentSession(mine->id));
    // A request published before the conversation is on screen is shown when it opens.
    const PermissionRequestPtr early = pendingFor(mine->id, "early");
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    ASSERT_EQ(c->sessionId(), mine->id);
    // Counts the cards among the controller's messages, independently of which bubbles exist for
    // them.
    const auto cards = [&] {
        int n = 0;
        for (const ChatMessage &m : c->messages())
            n += m.type == ChatMessageType::permissionRequest;
        return n;
    };
    EXPECT_EQ(cards(), 1);
    // Published before the case's own second request. If it were shown here too, the count would
    // be 3 and not 2 once both have been handled.
    pendingFor(other->id, "other");
    const PermissionRequestPtr second = pendingFor(mine->id, "mine");
    EXPECT_TRUE(waitUntil([&] { return cards() == 2; }));
    for (const ChatMessage &m : c->messages())
        if (m.type == ChatMessageType::permissionRequest) {
            EXPECT_NE(m.metadata->value("args", Json::object()).value("noteId", std::string()), "other");
        }

    const PermissionDecision decisions[] = {PermissionDecision::deny, PermissionDecision::allowOnce,
                                            PermissionDecision::allowAndRememberExact,
                                            PermissionDecision::allowAndRememberPattern, PermissionDecision::allowAll};
    // Answering one request removes only its own card: 2 cards become 1, and the second answer
    // leaves none.
    run(c->handlePermissionDecision(early->id, PermissionDecision::deny));
    EXPECT_EQ(cards(), 1);
    run(c->handlePermissionDecision(second->id, PermissionDecision::allowOnce));
    EXPECT_EQ(cards(), 0);
    int i = 0;
    for (PermissionDecision d : decisions) {
        SCOPED_TRACE(int(d));
        PermissionService::instance().resetForTests(); // no rule of the last answer decides this one
        // The requests get the note ids "na" to "ne", one for each decision. The temporary byte
        // array lives until the call has returned, which is long enough for the id to be copied
        // into the arguments.
        const PermissionRequestPtr r = pendingFor(mine->id, QByteArray("n").append(char('a' + i++)).constData());
        ASSERT_TRUE(r);
        EXPECT_TRUE(waitUntil([&] { return cards() == 1; }));
        // The stored user message and the card make two bubbles, so the card has reached the list
        // before it is answered.
        EXPECT_TRUE(waitUntil([&] { return view->sessionView()->bubbles().size() == 2; }));
        // A pattern is passed only with the decision that remembers one. That is the fourth, whose
        // note id is "nd", as in the pattern's name.
        run(c->handlePermissionDecision(r->id, d, std::nullopt,
                                        d == PermissionDecision::allowAndRememberPattern ? std::optional<QString>(QStringLiteral("nd-only"))
                                                                                         : std::nullopt));
        EXPECT_EQ(cards(), 0);
        EXPECT_FALSE(PermissionService::instance().pendingRequest(r->id));
    }
    // Cards are never stored.
    EXPECT_EQ(run(store().getMessages(mine->id)).size(), 1);
}

TEST_F(AIChatScreenTest, DeletingAnotherSessionFromTheMenuKeepsTheConversation) {
    const ChatSessionPtr other = sessionWith({QStringLiteral("要删除的会话")});
    const ChatSessionPtr mine = sessionWith({QStringLiteral("留下的会话")}, QStringLiteral("留下"));
    run(chat().setCurrentSession(mine->id));
    DesktopAIChatView *view = open();
    // Kept for comparison: deleting another conversation must leave this very view in place, not
    // build a new one for the same conversation.
    ChatSessionView *before = view->sessionView();
    view->openMenu();
    ASSERT_TRUE(view->menu());
    QList<DesktopButton *> trash;
    for (DesktopButton *b : view->menu()->findChildren<DesktopButton *>(QStringLiteral("ChatSessionDeleteButton")))
        trash.append(b);
    ASSERT_EQ(trash.size(), 1); // the current session has none
    trash[0]->click();
    // The deletion runs on after the click has returned, so the shorter list is waited for.
    ASSERT_TRUE(waitUntil([&] { return view->chatController()->sessions().size() == 1; }));
    EXPECT_FALSE(chat().getSessionSync(other->id));
    EXPECT_EQ(view->sessionView(), before);
    EXPECT_EQ(view->sessionView()->sessionController()->sessionId(), mine->id);
    EXPECT_EQ(view->chatController()->sessions().size(), 1);
    EXPECT_EQ(shownTexts(view->sessionView()), QStringList{"留下的会话"});
}

// Counts disposals through the case's own integer, which gives one total for all the states the
// factory makes.
class ChatTestMarkdownState : public ChatMarkdownState {
public:
    explicit ChatTestMarkdownState(int *disposed) : _disposed(disposed) {}
    void dispose() override { ++*_disposed; }

private:
    int *_disposed;
};

TEST_F(AIChatScreenTest, MarkdownStatesKeepTheNewestFiftyAndThoseShownBubblesHold) {
    QStringList texts;
    for (int i = 0; i < 120; ++i)
        texts.append(QString::number(i));
    const ChatSessionPtr s = sessionWith(texts);
    run(chat().setCurrentSession(s->id));
    ChatSessionController c(s->id);
    int disposed = 0;
    const auto factory = [&] { return std::make_shared<ChatTestMarkdownState>(&disposed); };
    // A shown bubble holds the state of message 60; message 5's is held by nobody.
    const std::shared_ptr<ChatMarkdownState> held = c.getOrCreateMarkdownController(s->messages[60].id, factory);
    c.getOrCreateMarkdownController(s->messages[5].id, factory);
    // Messages 70 to 119 are the newest 50, and each gets a state. With those of messages 60 and 5
    // that makes 52, of which only message 5's is both old and held by nobody.
    for (int i = 70; i < 120; ++i)
        c.getOrCreateMarkdownController(s->messages[i].id, factory);
    EXPECT_EQ(disposed, 1);
    EXPECT_FALSE(c.getMarkdownController(s->messages[5].id));
    // The newest 50 and the held state of message 60 make 51: a held state does not count against
    // the limit, so the total can pass fifty.
    EXPECT_EQ(c.markdownControllerCount(), 51);
    // Asking for an old message's state disposes none of the newest 50 nor the held one.
    c.getOrCreateMarkdownController(s->messages[10].id, factory);
    EXPECT_EQ(disposed, 1);
    // Message 10's state comes on top of the 51. Its result is not kept here, yet asking for it
    // neither fails nor pushes out another state.
    EXPECT_EQ(c.markdownControllerCount(), 52);
    // The same object as at the start, so the bubble that holds it keeps working with the
    // controller's own state.
    EXPECT_EQ(c.getMarkdownController(s->messages[60].id), held);
    for (int i = 70; i < 120; ++i)
        EXPECT_TRUE(c.getMarkdownController(s->messages[i].id)) << i;
}

TEST_F(AIChatScreenTest, TheScreenFitsANarrowWindow) {
    // A message of 300 characters without a space and a title of 60: both are much wider than the
    // window and would push it open if they were not wrapped or cut.
    sessionWith({QString(300, u'长'), QStringLiteral("短")}, QString(60, u'题'));
    DesktopAIChatView *view = open(QSize(320, 320));
    ASSERT_TRUE(view->sessionView());
    EXPECT_LE(view->selector()->geometry().right(), 320);
    // Measured against the list's viewport, which is the width bubbles can really use, and not
    // against the window.
    for (ChatBubbleWidget *b : view->sessionView()->bubbles())
        EXPECT_LE(b->geometry().right(), view->sessionView()->list()->viewport()->width());
}

} // namespace

namespace {

// A bubble that counts what the list gives it after it is made.
struct CountingBubble : ChatBubbleWidget {
    // One count for all the bubbles together. Opening the screen may add to it, so a case resets
    // it just before the part it measures.
    static inline int updates = 0;
    QLabel *label;
    explicit CountingBubble(const ChatBubbleSettings &s, QWidget *parent) : ChatBubbleWidget(parent) {
        // The text is set here without counting. The label's object name is what the fixture looks
        // for when it reads a bubble that is not the assistant's own kind.
        label = new QLabel(s.message.text(), this);
        label->setObjectName(QStringLiteral("ChatMessageText"));
    }
    // Each call counts, even when the text stays the same, so needless updates of old bubbles
    // become visible.
    void setSettings(const ChatBubbleSettings &s) override {
        ++updates;
        label->setText(s.message.text());
    }
};

} // namespace

TEST_F(AIChatScreenTest, AStreamedReplyLeavesTheOlderBubblesAloneAndOnlyTheNewestWindowIsShown) {
    // Puts the previous bubble builder back when the case is left, also when a failed assertion
    // returns early.
    struct Restore {
        decltype(ChatViewSlots::messageBubble) previous = ChatViewSlots::messageBubble;
        ~Restore() { ChatViewSlots::messageBubble = previous; }
    } restore;
    // Set before the screen is opened, so all the bubbles it makes are of the counting kind.
    ChatViewSlots::messageBubble = [](const ChatBubbleSettings &s, QWidget *parent) -> ChatBubbleWidget * {
        return new CountingBubble(s, parent);
    };
    // A hundred messages, far more than fit in the window, so the list has to leave some of them
    // without a bubble.
    QStringList texts;
    for (int i = 0; i < 100; ++i)
        texts.append(QStringLiteral("第%1条 😀").arg(i));
    const ChatSessionPtr s = sessionWith(texts);
    run(chat().setCurrentSession(s->id));
    useServer();
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   FakeLlmReply::openAiStream(ScriptedReply{{}, {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}}));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(ScriptedReply{{}, {QStringLiteral("标题")}}));
    DesktopAIChatView *view = open();
    ASSERT_TRUE(waitUntil([&] { return view->sessionView() && !view->sessionView()->bubbles().isEmpty(); }));
    // Bubbles exist only for the newest rows, those in or near the viewport.
    const QStringList shown = shownTexts(view->sessionView());
    EXPECT_LT(shown.size(), 40);
    // The shown texts must be exactly the tail of the conversation: with 12 bubbles, for example,
    // messages 88 to 99 in order, without a gap.
    EXPECT_EQ(shown, texts.mid(texts.size() - shown.size()));

    // Opening is over, so from here on only the updates caused by the new turn are counted.
    CountingBubble::updates = 0;
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    run(c->streamMessage(QStringLiteral("继续")));
    const QStringList all = texts + QStringList{"继续", "一", "二", "三"};
    // The list follows after the stream has ended, so the last piece is waited for before the
    // texts are compared.
    EXPECT_TRUE(waitUntil([&] { return shownTexts(view->sessionView()).endsWith(QStringLiteral("三")); }));
    const QStringList after = shownTexts(view->sessionView());
    ASSERT_FALSE(after.isEmpty());
    // The tail is now taken from 104 texts, the old hundred with the question and three pieces.
    // The number of bubbles may have changed, so it is read anew.
    EXPECT_EQ(after, all.mid(all.size() - after.size()));
    // Only bubbles whose message or streaming mark changed were given settings again: the last
    // reply bubble as the stream ended, never the older conversation.
    EXPECT_LE(CountingBubble::updates, 3);
    // Closed while the counting builder is still installed, so this screen never sees the builder
    // change under it.
    delete screen;
    screen = nullptr;
}

// The title a reply's conversation is given is the service's work until it is stored: once the
// service has no work left, the title is on the disk (what waits for its work, as the end of
// a test does, never closes the database under the title's save).
TEST_F(AIChatScreenTest, ANewConversationsTitleIsStoredBeforeTheServiceHasNoWorkLeft) {
    useServer();
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   FakeLlmReply::openAiStream(ScriptedReply{{}, {QStringLiteral("好的。")}}));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(ScriptedReply{{}, {QStringLiteral("周报 📝")}}));
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    const ChatSessionPtr session = chat().currentSession();
    ASSERT_TRUE(session);
    // This waits for the reply only. The title may still be under way, which is why the service's
    // work is waited for next.
    run(c->streamMessage(QStringLiteral("整理周报")));
    // The condition under test: once the count is zero the title must already be stored. No
    // further wait may stand between this and the restart, or a late save would go unnoticed.
    ASSERT_TRUE(waitUntil([&] { return chat().runningWork() == 0; }));
    EXPECT_EQ(session->title, QStringLiteral("周报 📝"));
    delete screen;
    screen = nullptr;
    restart();
    // Read through the restarted service, so the title comes from storage and not from the object
    // the case still holds.
    const ChatSessionPtr stored = run(chat().getSession(session->id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("周报 📝"));
}

// The service records each piece of a reply whole in its own message: the newest one, shown as
// the streaming one, shows its text while the reply goes on, never "生成中...".
TEST_F(AIChatScreenTest, TheNewestPieceOfAStreamingReplyShowsItsText) {
    useServer();
    // The pause after the first piece keeps it the newest one long enough to be seen in the loop
    // below.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   FakeLlmReply::openAiStream(ScriptedReply{{}, {QStringLiteral("好的，"), QStringLiteral("马上整理。")}})
                       .pausedBy(std::chrono::milliseconds(150)));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(ScriptedReply{{}, {QStringLiteral("标题")}}));
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    // Both states pass quickly, so they are gathered during the loop and judged after it.
    bool sawPieceWhileStreaming = false, sawPlaceholder = false;
    QCoro::Task<> sending = c->streamMessage(QStringLiteral("整理周报"));
    waitUntil([&] {
        for (ChatBubbleWidget *b : view->sessionView()->bubbles()) {
            ChatMessageBubble *bubble = assistantBubbleOf(b);
            // Null for bubbles without an assistant's text, such as the user's question, which are
            // passed over.
            BubbleTextContent *text = bubble ? bubble->textContent() : nullptr;
            if (!text)
                continue;
            sawPlaceholder = sawPlaceholder || !text->placeholderText().isEmpty();
            // All three must hold at once: the reply is going on, this bubble is marked as the
            // streaming one, and it shows the first piece whole.
            if (c->isStreaming && text->streaming() && text->shownText() == QStringLiteral("好的，"))
                sawPieceWhileStreaming = true;
        }
        return !c->isStreaming;
    });
    // Lets the sending finish before the results are checked, so that no coroutine is left running
    // when the case ends.
    run(std::move(sending));
    EXPECT_TRUE(sawPieceWhileStreaming);
    EXPECT_FALSE(sawPlaceholder);
}
