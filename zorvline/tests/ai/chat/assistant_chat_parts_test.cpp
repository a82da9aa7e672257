// The assistant screen over its real parts: the plain-style message bubble for every kind of
// message, the typing indicator while a reply streams, the block-editor composer (Enter sends,
// stop while busy) and the bubble's context menu on stored messages.
#include "chat_fixture.h"
#include "desktop_kit/kit_test_window.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/desktop/chat/chat_session_view.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/desktop/chat/desktop_ai_chat_view.h"
#include "features/ai/service/functions/note/note_functions.h"
#include "features/ai/ui/chat_input_editor.h"
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_message_bubble/function_call_card.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "features/ai/ui/shared/status_animations.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/theme/desktop_theme_context.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QTest>

using namespace zorv;
using namespace zorv::test;

namespace {

// These tests drive an assistant screen built by the application's own factory. A test stores
// messages or queues server replies, calls open(), finds bubbles and the composer through the
// helpers below, and then sends key or mouse events or calls the controller. The screen reacts
// through the event loop, so most results are polled with waitUntil, not read straight after the
// action. The fixture holds one screen at a time.
class AssistantChatPartsTest : public ChatTest {
protected:
    // The screen goes before the base fixture's own tear-down, so none of its widgets are alive
    // while that runs. A test that opened no screen passes here too, since deleting null does
    // nothing.
    void TearDown() override {
        delete screen;
        screen = nullptr;
        ChatTest::TearDown();
    }
    // Returns once the screen has either a session view or the empty screen, so a test that needs
    // messages still waits for the session view and its bubbles. The member is overwritten, so a
    // test that opens a second time deletes the first screen beforehand.
    DesktopAIChatView *open(QSize size = QSize(900, 760)) {
        screen = buildDesktopAIChatScreen();
        screen->resize(size);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
        auto *view = qobject_cast<DesktopAIChatView *>(screen);
        EXPECT_TRUE(waitUntil([&] { return view->sessionView() || view->emptyScreen(); }));
        return view;
    }
    // Nothing is filtered out, so index i here is index i of v->bubbles(). An entry can be null,
    // which callers check before they use it.
    static QList<ChatMessageBubble *> realBubbles(ChatSessionView *v) {
        QList<ChatMessageBubble *> out;
        for (ChatBubbleWidget *b : v->bubbles())
            out.append(assistantBubbleOf(b));
        return out;
    }
    // Matches the message's raw content, so Markdown is searched as its source and not as rendered
    // text. The first match wins when two messages have the same content. Null means that no such
    // bubble exists yet, which lets callers poll this inside waitUntil.
    static ChatMessageBubble *bubbleWith(ChatSessionView *v, const QString &content) {
        for (ChatMessageBubble *b : realBubbles(v))
            if (b && b->inputs().message.content == content)
                return b;
        return nullptr;
    }
    // Needs the session view to exist; the empty screen alone is not enough.
    ChatInputEditor *composerOf(DesktopAIChatView *view) { return assistantComposerOf(view->sessionView()->composer()); }
    // The keys act at the editor's cursor, so the focus is set first and the cursor position
    // awaited. The events go straight to the edit view and carry key code 0, so the character
    // travels only in the event's text.
    void typeInto(ChatInputEditor *composer, const QString &text) {
        composer->editView()->setFocus(Qt::MouseFocusReason);
        waitUntil([&] { return composer->controller()->cursorState.cursorPosition().has_value(); });
        // One key event per character, as a keyboard sends it (an emoji is one event).
        for (qsizetype i = 0; i < text.size();) {
            // An emoji outside the basic plane takes two UTF-16 units, which must stay together.
            // "整理周报 📋" has 7 units and gives 6 key presses: five single units, then one step of 2.
            // The bounds check makes a lone high surrogate at the end count as one unit.
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
            QCoreApplication::sendEvent(composer->editView(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text.mid(i, n));
            QCoreApplication::sendEvent(composer->editView(), &release);
            i += n;
        }
    }
    // Owned by the fixture and null while no screen is open.
    QWidget *screen = nullptr;
};

// Four messages are stored in the session and a fifth bubble comes from a pending permission
// request. All of this is set up before open(), so the screen has to build the bubbles from
// existing state.
TEST_F(AssistantChatPartsTest, EveryKindOfMessageIsAPlainBubbleWithTheAvatarOnlyBesideTheAssistant) {
    ChatSessionPtr s = run(chat().createSession());
    s->messages.append(ChatMessage::user(QStringLiteral("把周报整理成表格 😀")));
    ChatMessage answer = ChatMessage::user(QStringLiteral("好的，**已整理**：\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |"));
    // The user factory serves for any text message here; changing the role afterwards turns it
    // into an assistant's message.
    answer.role = ChatMessageRole::assistant;
    s->messages.append(answer);
    s->messages.append(ChatMessage::functionResultMessage(QStringLiteral("search_notes"), QStringLiteral(R"({"count":2})"),
                                                          std::nullopt, QStringLiteral("fr-1"), false));
    ChatMessage error = ChatMessage::user(QStringLiteral("网络连接失败，请检查网络设置"));
    error.role = ChatMessageRole::assistant;
    error.type = ChatMessageType::error;
    s->messages.append(error);
    run(chat().saveSessionHistory(s));
    run(chat().setCurrentSession(s->id));
    Json args = Json::object();
    args["noteId"] = "n-7";
    // The request is tied to this session by its id and is left undecided, which is what puts a
    // permission card after the stored messages.
    run(PermissionService::instance().checkPermission(QStringLiteral("update_note"), args, std::nullopt, s->id));

    DesktopAIChatView *view = open();
    // Four stored messages and one card make 5. The loop and bubbles[4] below index up to that
    // count, so the test stops here if it is not reached.
    ASSERT_TRUE(waitUntil([&] { return view->sessionView() && view->sessionView()->bubbles().size() == 5; }));
    // Row i is compared with bubble i, so the rows keep the order in which the messages were
    // appended, with the permission card last.
    struct Case {
        const char *name;
        ChatMessageType type;
        ChatMessageRole role;
        // The qobject_cast result converts to bool: true for a widget of the named class, false
        // for another class or for null.
        std::function<bool(QWidget *)> contentIs;
    } cases[] = {
        {"user text", ChatMessageType::text, ChatMessageRole::user, [](QWidget *w) { return qobject_cast<BubbleTextContent *>(w); }},
        {"assistant text", ChatMessageType::text, ChatMessageRole::assistant,
         [](QWidget *w) { return qobject_cast<BubbleTextContent *>(w); }},
        {"function result", ChatMessageType::functionResult, ChatMessageRole::user,
         [](QWidget *w) { return qobject_cast<FunctionResultCard *>(w); }},
        {"error", ChatMessageType::error, ChatMessageRole::assistant, [](QWidget *w) { return qobject_cast<ErrorContentCard *>(w); }},
        {"permission card", ChatMessageType::permissionRequest, ChatMessageRole::assistant,
         [](QWidget *w) { return qobject_cast<PermissionRequestCard *>(w); }},
    };
    const QList<ChatMessageBubble *> bubbles = realBubbles(view->sessionView());
    ASSERT_EQ(bubbles.size(), 5);
    const int listWidth = view->sessionView()->list()->viewport()->width();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].name);
        ChatMessageBubble *b = bubbles[i];
        ASSERT_TRUE(b);
        const ChatMessageBubbleInputs &in = b->inputs();
        EXPECT_EQ(in.message.type, cases[i].type);
        EXPECT_EQ(in.message.role, cases[i].role);
        EXPECT_FALSE(in.employeeStyle);
        EXPECT_DOUBLE_EQ(in.maxWidthFactor, 0.72);
        EXPECT_FALSE(in.isStreamingMessage);
        // The avatar depends on the role and not on the message type: the function result carries
        // the user role, so it has no avatar and is expected at the right like typed text.
        EXPECT_EQ(bool(in.avatar), cases[i].role != ChatMessageRole::user);
        EXPECT_TRUE(cases[i].contentIs(b->cardContent()));
        EXPECT_TRUE(b->footer()->findChild<BubbleActionButtons *>()) << "the plain style's action buttons";
        // The extra pixel allows for rounding. A list 805 wide gives 579.6, cut to 579, so a card
        // of 580 still passes.
        EXPECT_LE(b->card()->width(), int(listWidth * 0.72) + 1);
        // The user's card stands at the right, the others' at the left after the avatar.
        const QRect card(b->card()->mapTo(b, QPoint()), b->card()->size());
        // A quarter of the width separates the sides even for the widest card. In a row 800 wide,
        // a card of 576 placed flush right starts at 224, past the mark at 200.
        if (cases[i].role == ChatMessageRole::user)
            EXPECT_GT(card.left(), b->width() / 4);
        else
            EXPECT_LT(card.left(), b->width() / 4);
    }
    // Answering the card through its own buttons removes it.
    auto *card = qobject_cast<PermissionRequestCard *>(bubbles[4]->cardContent());
    ASSERT_TRUE(card);
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    // The decision is matched to its request by the id in the message's metadata; a missing id is
    // passed on as an empty string.
    run(c->handlePermissionDecision(bubbles[4]->inputs().message.metadataText("requestId").value_or(QString()),
                                    PermissionDecision::deny));
    // Dropping from 5 to 4 shows that the card went and that the denial added no bubble of its
    // own.
    EXPECT_TRUE(waitUntil([&] { return view->sessionView()->bubbles().size() == 4; }));
}

// Follows one reply from typing to stopping. The stream has to last long enough for the busy state
// to be examined and stopped, so 40 pieces are sent with a 60 ms pause, about 2.4 seconds in all.
TEST_F(AssistantChatPartsTest, EnterInTheComposerSendsTheTextAndStopEndsTheStreamingReply) {
    useServer();
    QStringList pieces;
    for (int i = 0; i < 40; ++i)
        pieces.append(QStringLiteral("第%1段 ").arg(i));
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   FakeLlmReply::openAiStream(ScriptedReply{{}, pieces}).pausedBy(std::chrono::milliseconds(60)));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(ScriptedReply{{}, {QStringLiteral("周报")}}));
    DesktopAIChatView *view = open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    ChatInputEditor *composer = composerOf(view);
    ASSERT_TRUE(composer);
    // The composer works with the session controller's selectors, so both refer to the same model
    // and project choice.
    EXPECT_EQ(composer->settings().modelSelectorController, c->modelSelector());
    EXPECT_EQ(composer->settings().projectSelectorController, c->projectSelector());
    // An empty editor cannot be sent. The button is enabled after typing, and the test waits for
    // that before pressing Enter.
    EXPECT_FALSE(composer->sendButton()->isEnabled());

    typeInto(composer, QStringLiteral("整理周报 📋"));
    ASSERT_TRUE(waitUntil([&] { return composer->sendButton()->isEnabled(); }));
    QTest::keyClick(composer->editView(), Qt::Key_Return);
    // While the reply streams: the stop button, the typing indicator, the last reply bubble marked.
    ASSERT_TRUE(waitUntil([&] { return c->messages().size() >= 3; }));
    // The two buttons replace each other, so both are checked: stop must be shown and send hidden.
    ASSERT_TRUE(waitUntil([&] { return composer->stopButton()->isVisible() && !composer->sendButton()->isVisible(); }));
    EXPECT_TRUE(composer->isEditorEmpty());
    EXPECT_TRUE(qobject_cast<TypingIndicator *>(view->sessionView()->typingIndicator()));
    // The messages can be in the controller before the last bubble has its new inputs, so the
    // marks are polled. The list is fetched anew on each try because bubbles may be added
    // meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        const QList<ChatMessageBubble *> b = realBubbles(view->sessionView());
        return !b.isEmpty() && b.last() && b.last()->inputs().isStreamingMessage && b.last()->inputs().isBusy;
    }));
    // Enter while busy sends nothing.
    typeInto(composer, QStringLiteral("再来"));
    QTest::keyClick(composer->editView(), Qt::Key_Return);
    // The text still standing in the editor shows that Enter did not take it, whereas the accepted
    // Enter above emptied the editor.
    EXPECT_FALSE(composer->isEditorEmpty());

    QTest::mouseClick(composer->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !c->isStreaming; }));
    // The controller's flag is awaited first and the widgets after it, since the view follows the
    // controller.
    ASSERT_TRUE(waitUntil([&] { return composer->sendButton()->isVisible() && !view->sessionView()->typingIndicator(); }));
    const int afterStop = int(c->messages().size());
    // The bound counts one user message and one message for each of the 40 pieces, 41 in all. A
    // smaller number means that the stream was cut short.
    EXPECT_LT(afterStop, 1 + 40) << "the reply stopped before its end";
    for (ChatMessageBubble *b : realBubbles(view->sessionView()))
        EXPECT_FALSE(b && b->inputs().isStreamingMessage);
    // What was sent is the typed text, stored as the user's message.
    const QList<Json> stored = run(store().getMessages(c->sessionId()));
    ASSERT_FALSE(stored.isEmpty());
    // A missing key reads as the empty default, so it fails the comparison instead of throwing.
    // The emoji also shows that the typed surrogate pair arrived whole.
    EXPECT_EQ(stored[0].value("content", std::string()), "整理周报 📋");
    EXPECT_EQ(stored[0].value("role", std::string()), "user");
}

// Two turns of one conversation, each running a function the user allows once on its card (the
// second in a conversation that already had such a turn), against the OpenAI-compatible server.
// The function changes the page, so the pane is built again while the card waits: after each
// reply the new pane's chat is idle, without the typing indicator and with the send button back.
TEST_F(AssistantChatPartsTest, EachTurnWithAFunctionAllowedOnItsCardEndsIdle) {
    // The program's own note function, which asks for permission before it makes the note.
    ChatFunctionGroup notes;
    // The group claims a single function name, and the loop below picks the definition with that
    // same name; the two have to agree.
    notes.owns = [](const QString &n) { return n == QStringLiteral("create_note"); };
    for (const FunctionDefinition &d : NoteFunctions::definitions())
        if (d.name == QStringLiteral("create_note"))
            notes.definitions.append(d);
    // Adapts the argument order: the group passes project, session, space, while the note function
    // takes space, project, session.
    notes.execute = [](QString name, Json args, std::optional<QString> project, std::optional<QString> session,
                       QString space) { return NoteFunctions::execute(name, std::move(args), space, project, session); };
    groups.append(ChatFunctions::addGroup(std::move(notes)));
    useServer();
    const QString path = QStringLiteral("v1/chat/completions");
    struct Turn {
        QString asked, callId, title, said;
    };
    const Turn turns[] = {{QStringLiteral("创建一个笔记"), QStringLiteral("call-1"), QStringLiteral("周报"),
                           QStringLiteral("已创建笔记《周报》。")},
                          {QStringLiteral("再创建一个"), QStringLiteral("call-2"), QStringLiteral("周报（二）"),
                           QStringLiteral("又创建了一篇。")}};
    // A turn uses two replies: one that calls the function and, once its result has been sent
    // back, one with the closing text. The arguments are dumped to a string because the protocol
    // carries them as JSON text.
    const auto script = [&](const Turn &t) {
        ScriptedReply calls;
        const Json args = {{"title", t.title.toStdString()}, {"content", "本周完成了接口联调。"}};
        calls.toolCalls = {ScriptedToolCall{t.callId, QStringLiteral("create_note"), {QString::fromStdString(args.dump())}}};
        server.enqueue(path, FakeLlmReply::openAiJson(calls));
        server.enqueue(path, FakeLlmReply::openAiJson(ScriptedReply{{}, {t.said}}));
    };
    // The replies are queued in the order the requests are expected: call and text of the first
    // turn, the title, then call and text of the second turn. Changing the order would give a
    // request another one's answer.
    script(turns[0]);
    server.enqueue(path, FakeLlmReply::openAiJson(ScriptedReply{{}, {QStringLiteral("创建笔记")}})); // the title
    script(turns[1]);

    DesktopAIChatView *view = open();
    // The session is held across both rebuilds of the pane, so its flag and messages can be read
    // whichever screen is open.
    const ChatSessionPtr session = chat().currentSession();
    ASSERT_TRUE(session);
    // Looks no further than the first permission card and returns it only while it is visible, so
    // a hidden card counts as no card.
    const auto cardOf = [&](DesktopAIChatView *v) -> PermissionRequestCard * {
        for (ChatMessageBubble *b : realBubbles(v->sessionView()))
            if (auto *card = b ? qobject_cast<PermissionRequestCard *>(b->cardContent()) : nullptr)
                return card->isVisible() ? card : nullptr;
        return nullptr;
    };
    // The tasks are collected here and run to their end after the loop. Waiting for one at the
    // point of sending would block, because the reply cannot go on until the card is answered
    // further down.
    std::vector<QCoro::Task<>> sends;
    for (const Turn &t : turns) {
        SCOPED_TRACE(t.asked.toStdString());
        // Sent as the composer's Enter sends it.
        sends.push_back(view->chatController()->getCurrentSessionController()->streamMessage(t.asked));
        ASSERT_TRUE(waitUntil([&] { return cardOf(view) != nullptr; }));
        EXPECT_TRUE(composerOf(view)->stopButton()->isVisible()) << "busy while the card waits";

        // The pane is destroyed while its reply waits for permission. Pointers into the old pane
        // are dead from here on, so the view, controller, composer and card are all fetched again
        // from the new one.
        delete screen;
        screen = nullptr;
        view = open();
        ChatSessionController *c = view->chatController()->getCurrentSessionController();
        ChatInputEditor *composer = composerOf(view);
        ASSERT_TRUE(c && composer);
        PermissionRequestCard *card = nullptr;
        // The condition also stores the card it finds, so the pointer used below is the one that
        // ended the wait.
        ASSERT_TRUE(waitUntil([&] { return (card = cardOf(view)) != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return composer->stopButton()->isVisible(); })) << "the new pane shows the reply running";
        // "允许一次": the decision button opens the menu, whose first item allows once.
        QTest::mouseClick(card->decisionButton(), Qt::LeftButton);
        // Checked without waiting, so the menu has to open within the click itself. The next check
        // guards first(), which must not be called on an empty list.
        ASSERT_TRUE(card->isDecisionMenuOpen());
        ASSERT_FALSE(card->decisionMenu()->items().isEmpty());
        QTest::mouseClick(card->decisionMenu()->items().first(), Qt::LeftButton);
        // The closing text has to appear in the new pane although the message was sent from the
        // old one.
        ASSERT_TRUE(waitUntil([&] { return bubbleWith(view->sessionView(), t.said) != nullptr; }));
        // Reads the controller's flag, the session's flag and the widgets together, since any one
        // of them could stay busy while the others are idle. It changes nothing and can be called
        // repeatedly.
        const auto idle = [&] {
            return !c->isStreaming && !session->isStreaming && !view->sessionView()->typingIndicator() &&
                   composer->sendButton()->isVisible() && !composer->stopButton()->isVisible();
        };
        EXPECT_TRUE(waitUntil(idle)) << "streaming " << c->isStreaming << session->isStreaming << " typing "
                                     << bool(view->sessionView()->typingIndicator()) << " stop "
                                     << composer->stopButton()->isVisible();
        // Comparing addresses picks the first turn. Its title must have arrived before the second
        // turn starts; otherwise the second turn's request could take the title's queued reply.
        if (&t == &turns[0]) {
            ASSERT_TRUE(waitUntil([&] { return session->title == QStringLiteral("创建笔记"); }));
        }
        // And it stays idle once every queued event has been handled.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(idle());
    }
    for (QCoro::Task<> &send : sends)
        run(std::move(send));
    int made = 0;
    // A result that mentions noteId counts as a note made, so one for each of the two turns is
    // expected.
    for (const ChatMessage &m : session->messages)
        if (m.type == ChatMessageType::functionResult && m.functionResult && m.functionResult->contains(QStringLiteral("noteId")))
            ++made;
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(PermissionService::instance().pendingRequests().isEmpty());
}

// In a dark theme a reply stands on the theme's dark surface with light text, both one shown when
// the theme changes and one that arrives afterwards (they stayed light blocks in every theme).
TEST_F(AssistantChatPartsTest, RepliesTakeTheDarkThemeAlsoWhenTheyArriveAfterTheSwitch) {
    // The theme belongs to one shared instance, so the value found here is put back at the end for
    // later tests.
    const DesktopTheme before = DesktopThemeContext::instance().theme();
    const DesktopTheme light = DesktopTheme::of(Brightness::light), dark = DesktopTheme::of(Brightness::dark);
    DesktopThemeContext::instance().setTheme(light);
    const auto reply = [](const QString &text) {
        ChatMessage m = ChatMessage::user(text);
        m.role = ChatMessageRole::assistant;
        return m;
    };
    ChatSessionPtr s = run(chat().createSession());
    s->messages.append(ChatMessage::user(QStringLiteral("整理周报")));
    s->messages.append(reply(QStringLiteral("已整理好本周的周报。")));
    run(chat().saveSessionHistory(s));
    run(chat().setCurrentSession(s->id));
    DesktopAIChatView *view = open();
    ASSERT_TRUE(waitUntil([&] { return view->sessionView() && bubbleWith(view->sessionView(), QStringLiteral("已整理好本周的周报。")); }));
    // The card's fill beside its right edge (inside the border, past the text) and its lightest
    // and darkest pixels (the text).
    struct Look {
        // The start values lie outside the lightness range of 0 to 255, so the first pixel
        // replaces both extremes. A fill of -1 means that nothing was measured.
        int fill = -1, lightest = -1, darkest = 256;
    };
    // Returns the unmeasured Look while the bubble is absent or its card is narrower than 20
    // pixels, so a card not yet laid out makes the caller poll again.
    const auto lookOf = [&](const QString &content) {
        Look look;
        ChatMessageBubble *b = bubbleWith(view->sessionView(), content);
        if (!b || !b->card() || b->card()->width() < 20)
            return look;
        const QImage image = b->card()->grab().toImage();
        // Samples five pixels in from the right edge at half height: in an image of 200 by 40 that
        // is the pixel at 195, 20.
        look.fill = image.pixelColor(image.width() - 5, image.height() / 2).lightness();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int l = image.pixelColor(x, y).lightness();
                look.lightest = std::max(look.lightest, l);
                look.darkest = std::min(look.darkest, l);
            }
        return look;
    };
    const auto onLight = [](const Look &l) { return l.fill > 220 && l.darkest < 110; };
    // The lower bound is needed because the unmeasured fill of -1 would otherwise pass as dark.
    // The light check needs none, as -1 is not above 220.
    const auto onDark = [](const Look &l) { return l.fill >= 0 && l.fill < 70 && l.lightest > 170; };
    EXPECT_TRUE(waitUntil([&] { return onLight(lookOf(QStringLiteral("已整理好本周的周报。"))); }));

    DesktopThemeContext::instance().setTheme(dark);
    // The value after the stream operator is worked out only when the expectation fails, so the
    // extra grab costs nothing in a passing run.
    EXPECT_TRUE(waitUntil([&] { return onDark(lookOf(QStringLiteral("已整理好本周的周报。"))); }))
        << lookOf(QStringLiteral("已整理好本周的周报。")).fill;
    // Added while the pane is open and already dark, so this bubble is built after the switch and
    // must take the current theme without a change to notify it.
    s->addMessage(reply(QStringLiteral("下周计划也已列出。")));
    EXPECT_TRUE(waitUntil([&] { return onDark(lookOf(QStringLiteral("下周计划也已列出。"))); }))
        << lookOf(QStringLiteral("下周计划也已列出。")).fill;

    // Switching back checks the opposite direction on the bubble that was first built in the dark
    // theme.
    DesktopThemeContext::instance().setTheme(light);
    EXPECT_TRUE(waitUntil([&] { return onLight(lookOf(QStringLiteral("下周计划也已列出。"))); }));
    DesktopThemeContext::instance().setTheme(before);
}

TEST_F(AssistantChatPartsTest, TheContextMenuOfStoredMessagesCopiesAndResends) {
    ChatSessionPtr s = run(chat().createSession());
    s->messages.append(ChatMessage::user(QStringLiteral("再问一次：下周计划？")));
    ChatMessage answer = ChatMessage::user(QStringLiteral("下周：**联调**与测试 🚀"));
    answer.role = ChatMessageRole::assistant;
    s->messages.append(answer);
    run(chat().saveSessionHistory(s));
    run(chat().setCurrentSession(s->id));
    DesktopAIChatView *view = open();
    ASSERT_TRUE(waitUntil([&] { return view->sessionView() && view->sessionView()->bubbles().size() == 2; }));
    QWidget *window = screen->window();
    // Opens the menu with a right click, compares all its labels in order, clicks the wanted one
    // and waits until the menu has closed. An ASSERT that fails in here leaves this lambda and not
    // the test body.
    const auto pick = [&](ChatMessageBubble *b, const QStringList &expected, const QString &label) {
        ASSERT_TRUE(b);
        // The events are sent to the window at window coordinates, so Qt finds the widget under
        // the pointer as it does for a real mouse.
        const QPoint at = b->card()->mapTo(window, b->card()->rect().center());
        QTest::mouseMove(window->windowHandle(), at);
        QTest::mousePress(window->windowHandle(), Qt::RightButton, {}, at);
        QTest::mouseRelease(window->windowHandle(), Qt::RightButton, {}, at);
        DesktopPopupMenuCard *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = kit_test::shownInPopups<DesktopPopupMenuCard>(*window)) != nullptr; }));
        QStringList labels;
        for (const DesktopPopupMenuEntry &e : menu->entries())
            labels.append(e.label);
        EXPECT_EQ(labels, expected);
        // A label that is not found gives -1, which is caught before it is used as an index. Row i
        // of the menu is taken to show entry i.
        const qsizetype row = labels.indexOf(label);
        ASSERT_GE(row, 0);
        QWidget *target = menu->rows().at(int(row));
        const QPoint p = target->mapTo(window, target->rect().center());
        QTest::mouseMove(window->windowHandle(), p);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, p);
        // The next pick searches for an open menu of the same class, so this one has to be gone
        // first.
        ASSERT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<DesktopPopupMenuCard>(*window); }));
    };
    // A known text makes the copy detectable: the wait ends when the clipboard differs from it.
    // The comparison then expects the Markdown source, asterisks included.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    pick(bubbleWith(view->sessionView(), answer.content), {QStringLiteral("复制"), QStringLiteral("存到笔记")},
         QStringLiteral("复制"));
    ASSERT_TRUE(waitUntil([] { return QApplication::clipboard()->text() != QStringLiteral("before"); }));
    EXPECT_EQ(QApplication::clipboard()->text(), answer.content);

    // Resending the user's message sends it again (no model here: the answer is the error).
    pick(bubbleWith(view->sessionView(), s->messages[0].content), {QStringLiteral("复制"), QStringLiteral("重新发送")},
         QStringLiteral("重新发送"));
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    // Two stored messages, the resent one at index 2 and the error at index 3 make 4.
    ASSERT_TRUE(waitUntil([&] { return c->messages().size() == 4 && !c->isStreaming; }));
    EXPECT_EQ(c->messages()[2].content, QStringLiteral("再问一次：下周计划？"));
    EXPECT_EQ(c->messages()[3].content, QStringLiteral("AI未配置，请先选择AI提供商"));
    EXPECT_TRUE(waitUntil([&] { return view->sessionView()->bubbles().size() == 4; }));
}

TEST(AssistantChatText, TheComposersBlockBreaksAroundTheMessageAreDropped) {
    // Line breaks at both ends go, while those between paragraphs stay. Spaces are kept, so "\n\n
    // 缩进 " still has its two leading spaces and the trailing one. Breaks alone give an empty text;
    // QString treats null and empty as equal, so either result passes.
    const struct {
        QString markdown, sent;
    } cases[] = {
        {QStringLiteral("\n\n你好"), QStringLiteral("你好")},
        {QStringLiteral("\n\n第一段\n\n第二段\n\n"), QStringLiteral("第一段\n\n第二段")},
        {QStringLiteral("\n\n  缩进 "), QStringLiteral("  缩进 ")},
        {QStringLiteral("\n\n"), QString()},
        {QStringLiteral("😀"), QStringLiteral("😀")},
    };
    for (const auto &k : cases)
        EXPECT_EQ(assistantMessageText(k.markdown), k.sent) << k.markdown.toStdString();
}

} // namespace
