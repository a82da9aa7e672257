// The AI messages debug page over a conversation a real employee of this device had with
// the scripted model server: what the chat controller holds after the run, and the page
// built from it, captured through the screenshot service in light and dark. With
// ZORV_AI_MESSAGES_SHOTS_DIR set, the images are kept there.
#include "../../desktop_kit/kit_test_window.h"
#include "../employee_chat/chat_controller_fixture.h"
#include "ai_messages_script.h"
#include "testsupport/screenshot_run.h"

#include "debug/ai/ai_messages_debug_page.h"
#include "debug/ai/ai_messages_debug_run.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_summary_card/summary_cards.h"
#include "features/ai/ui/shared/task_item_widget.h"
#include "features/ai/ui/shared/token_usage_badge.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

// Holds one scripted conversation per test and the helpers that read it; the parameterized
// captures further down inherit the same converse(), groupsOf() and dir().
class AiMessagesConversationTest : public ChatControllerTest {
protected:
    // These statics outlive the test, while the capture test's source and navigator lambdas refer
    // to locals of its body. They are cleared first so that nothing called later can follow a
    // dangling reference.
    void TearDown() override {
        AiMessagesDebugRun::source = {};
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        ChatControllerTest::TearDown();
    }
    // The employee asked the page's questions, its last call held by the server, and the
    // conversation opened again: what the page shows.
    AiMessagesDebugConversation converse() {
        // The replies have to be queued before the first question goes out, because the server
        // answers from this queue.
        enqueueAiMessagesScript(server);
        const QString id = run(AiMessagesDebugRun::createEmployee(spaceId, server.baseUrl(), workPath));
        employees << id;
        auto &asking = loaded(id);
        const bool held = run(AiMessagesDebugRun::converse(QPointer<ChatControllerBase>(&asking)));
        EXPECT_TRUE(held) << groupsText(asking.groupedMessages()).toStdString();
        // A second load of the same employee. Only the summary cards are taken from its groups;
        // the rest comes from `asking`, whose last turn is still open.
        auto &reading = loaded(id);
        return AiMessagesDebugRun::take(asking, AiMessagesDebugRun::summaryCards(reading.groupedMessages()));
    }
    // The current group is kept apart from the list and may be absent. It is appended last, so a
    // loop over the result also sees a turn that `groups` alone would leave out.
    static QList<MessageGroup> groupsOf(const GroupedMessages &grouped) {
        QList<MessageGroup> all = grouped.groups;
        if (grouped.currentGroup)
            all << *grouped.currentGroup;
        return all;
    }
    // One line per group for the failure messages: group type, message type as a number, the first
    // 30 characters, then calls and errors. The failed listing, for example, adds " [file_list
    // failed]".
    static QString groupsText(const GroupedMessages &grouped) {
        QStringList out;
        for (const MessageGroup &g : groupsOf(grouped)) {
            QString line = messageGroupTypeText(g.type) + u' ' + QString::number(int(g.message.type)) + u' ' +
                           g.message.content.left(30);
            // Pending is asked before success, so a call that has no result yet is not printed as
            // failed.
            for (const ToolCallEntry &t : g.toolCalls)
                line += QStringLiteral(" [") + t.callMessage().functionName.value_or(QString()) +
                        (t.isPending() ? QStringLiteral(" pending") : t.isSuccess() ? QStringLiteral(" ok") : QStringLiteral(" failed")) + u']';
            for (const ChatMessage &e : g.errors)
                line += QStringLiteral(" {error ") + e.content.left(30) + u'}';
            out << line;
        }
        return out.join(u'\n');
    }
    // A folder named in the environment outlives the run; otherwise the images go to `temp`, which
    // is removed together with the fixture object.
    QString dir() {
        const QString kept = qEnvironmentVariable("ZORV_AI_MESSAGES_SHOTS_DIR");
        const QString d = kept.isEmpty() ? temp.path() : kept;
        QDir().mkpath(d);
        return d;
    }
    QTemporaryDir temp;
};

TEST_F(AiMessagesConversationTest, TheEmployeesRunGivesEveryKindOfMessageThePageShows) {
    const AiMessagesDebugConversation c = converse();
    const QString all = groupsText(c.grouped);
    const QList<MessageGroup> groups = groupsOf(c.grouped);

    // The calls: created items succeeded, the listing failed, the fetch still runs.
    QHash<QString, QString> states;
    // An error can hang on a group or be the group's own message, so the loop collects from both
    // places.
    QStringList errors;
    QList<ChatMessageType> cards;
    QString longest;
    for (const MessageGroup &g : groups) {
        for (const ToolCallEntry &t : g.toolCalls)
            states.insert(t.callMessage().functionName.value_or(QString()),
                          t.isPending() ? QStringLiteral("pending") : t.isSuccess() ? QStringLiteral("ok") : QStringLiteral("failed"));
        for (const ChatMessage &e : g.errors)
            errors << e.content;
        if (g.message.type == ChatMessageType::error)
            errors << g.message.content;
        if (g.message.type == ChatMessageType::specSummary || g.message.type == ChatMessageType::todoSummary ||
            g.message.type == ChatMessageType::groupCreated)
            cards << g.message.type;
        // The Markdown reply is by far the longest text in the script, so looking for the longest
        // assistant text finds it without relying on its position.
        if (g.message.role == ChatMessageRole::assistant && g.message.type == ChatMessageType::text &&
            g.message.content.size() > longest.size())
            longest = g.message.content;
    }
    EXPECT_EQ(states.value(QStringLiteral("todo_manage")), QStringLiteral("ok")) << all.toStdString();
    EXPECT_EQ(states.value(QStringLiteral("spec_manage")), QStringLiteral("ok")) << all.toStdString();
    EXPECT_EQ(states.value(QStringLiteral("file_list")), QStringLiteral("failed")) << all.toStdString();
    EXPECT_EQ(states.value(QStringLiteral("web_fetch")), QStringLiteral("pending")) << all.toStdString();
    // The script's third chat reply breaks off after its first pieces, and that has to leave an
    // error in the conversation.
    EXPECT_FALSE(errors.isEmpty()) << all.toStdString();
    EXPECT_TRUE(cards.contains(ChatMessageType::specSummary)) << all.toStdString();
    EXPECT_TRUE(cards.contains(ChatMessageType::todoSummary)) << all.toStdString();
    EXPECT_TRUE(cards.contains(ChatMessageType::groupCreated)) << all.toStdString();
    // The server streams this reply in pieces of 40 characters, so equality also shows that they
    // were joined in order with nothing lost.
    EXPECT_EQ(longest, amMarkdownReply()) << all.toStdString();
    EXPECT_TRUE(c.sending) << "the held fetch keeps the turn at work";
    // Only checks that usage reported by the server arrived (1200 and 310 for the first reply, for
    // example), not how it is summed.
    EXPECT_GT(c.usage.totalTokens, 0);
}

// A conversation opened again while the employee's fetch still runs shows that call running
// from its first load on, on the desktop and on the phone: its result is not taken as lost.
TEST_F(AiMessagesConversationTest, AConversationOpenedWhileACallRunsShowsItRunningAtOnce) {
    enqueueAiMessagesScript(server);
    const QString id = run(AiMessagesDebugRun::createEmployee(spaceId, server.baseUrl(), workPath));
    employees << id;
    auto &asking = loaded(id);
    // An assertion, not an expectation: the checks below mean something only while the fetch is
    // held open.
    ASSERT_TRUE(run(AiMessagesDebugRun::converse(QPointer<ChatControllerBase>(&asking))))
        << groupsText(asking.groupedMessages()).toStdString();
    // Both are loaded while `asking` still has its call running; the common base type lets one
    // loop check the desktop and the mobile controller.
    ChatControllerBase *opened[] = {&loaded<desktop::ChatViewController>(id), &loaded<mobile::ChatViewController>(id)};
    for (ChatControllerBase *c : opened) {
        SCOPED_TRACE(c->metaObject()->className());
        const QString all = groupsText(c->groupedMessages());
        EXPECT_TRUE(AiMessagesDebugRun::isHeld(c->groupedMessages())) << all.toStdString();
        for (const MessageGroup &g : groupsOf(c->groupedMessages()))
            for (const ToolCallEntry &t : g.toolCalls)
                if (t.callMessage().functionName == QStringLiteral("web_fetch")) {
                    // Any result here, even a failed one filled in while loading, would end the
                    // call's pending state.
                    EXPECT_FALSE(t.resultMessage().has_value()) << all.toStdString();
                }
        // This controller asked nothing itself, so it has to learn from the running turn that the
        // employee is at work.
        EXPECT_TRUE(c->isSending());
    }
}

class AiMessagesConversationCaptures : public AiMessagesConversationTest, public ::testing::WithParamInterface<Brightness> {};

TEST_P(AiMessagesConversationCaptures, ThePageShowsTheEmployeesConversation) {
    const bool dark = GetParam() == Brightness::dark;
    const AiMessagesDebugConversation c = converse();
    // The source hands out a pointer to the local `c`, so `c` has to stay alive as long as a page
    // may ask for it.
    AiMessagesDebugRun::source = [&c] { return &c; };
    kit_test::KitWindow window(QSize(1600, 1000), GetParam());
    ScreenshotService::navigatorKey = [&window] { return &window.window; };
    const QString name = dark ? QStringLiteral("ai_messages_dark") : QStringLiteral("ai_messages_light");
    QPointer<AiMessagesDebugPage> shown;
    const QString brightness = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The page is built by this factory under the same name that captureAndSave is given below.
    ScreenshotRegistry::registerComponent(name, {name, 1600, 1000, [&shown, brightness](QWidget *) -> QWidget * {
                                                     auto *page = new AiMessagesDebugPage(brightness);
                                                     shown = page;
                                                     return page;
                                                 }});
    const QString path = dir() + u'/' + name + QStringLiteral(".png");
    const std::optional<QString> saved = run(ScreenshotService::captureAndSave(name, path, 1600, 1000, 1));
    ASSERT_TRUE(saved.has_value());
    const QImage shot(path);
    // A missing or unreadable file gives a null image of size 0 by 0, so this stops the test
    // before any pixel is read.
    ASSERT_EQ(shot.size(), QSize(1600, 1000));
    // Dark is dark and light is light.
    const double ground = captureBandLightness(shot, 4);
    // The bounds leave a gap from 0.35 to 0.65, so a page of middling lightness fails in either
    // mode.
    if (dark)
        EXPECT_LT(ground, 0.35);
    else
        EXPECT_GT(ground, 0.65);

    // The page as built: a bubble per question and answer, the calls, the cards and the badge.
    auto *page = new AiMessagesDebugPage(brightness);
    page->resize(1600, 1000);
    page->show();
    window.settle();
    int bubbles = 0;
    // Bubbles are found by an object name made from the message id. A message without one is
    // simply not counted, which is why the check below is a lower bound.
    for (const MessageGroup &g : groupsOf(c.grouped))
        if (g.type == MessageGroupType::user || g.type == MessageGroupType::assistant || g.type == MessageGroupType::error)
            if (g.message.type == ChatMessageType::text || g.message.type == ChatMessageType::error)
                bubbles += page->findChild<ChatMessageBubble *>(QStringLiteral("debugBubble-") + g.message.id) ? 1 : 0;
    EXPECT_GE(bubbles, 6) << groupsText(c.grouped).toStdString();
    EXPECT_TRUE(page->findChild<SpecSummaryCard *>());
    EXPECT_TRUE(page->findChild<TodoSummaryCard *>());
    EXPECT_TRUE(page->findChild<GroupCreatedCard *>());
    EXPECT_TRUE(page->findChild<TokenUsageBadge *>(QStringLiteral("debugTokenBadge")));
    // The page has no parent to delete it, and it goes while `c` and the window still exist.
    delete page;
}

INSTANTIATE_TEST_SUITE_P(Brightness, AiMessagesConversationCaptures, ::testing::Values(Brightness::light, Brightness::dark));

} // namespace

namespace {

// The file scenes show the file cards' own page alone: the reader takes the page's height
// (its own scroll area shows the file), and no status column takes width from either.
TEST(AiMessagesFileScenes, TheReaderTakesThePagesHeightAndTheFileScenesStandAlone) {
    // The slots are shared by the whole process, so they are saved here and put back at the end.
    // The expectations between do not leave the function, so the restoring lines are reached.
    const auto savedFiles = AiMessagesDebugSlots::fileCards;
    const auto savedReader = AiMessagesDebugSlots::reader;
    // The expanding policy makes the stub take whatever height the layout offers, so its height
    // shows how much the page gives the reader.
    AiMessagesDebugSlots::reader = [](QWidget *) -> QWidget * {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("stubReader"));
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return w;
    };
    AiMessagesDebugSlots::fileCards = [](QWidget *) -> QWidget * {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("stubFiles"));
        w->setMinimumSize(300, 200);
        return w;
    };
    for (const char *scene : {"reader", "files"}) {
        SCOPED_TRACE(scene);
        AiMessagesDebugPage page(QStringLiteral("light"), QString::fromLatin1(scene));
        page.resize(1600, 1000);
        page.show();
        test::pump(50ms);
        // A null receiver delivers the waiting layout requests of all widgets; the second pump
        // handles what those layouts post in turn, so the height is read after it has settled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        test::pump(50ms);
        EXPECT_FALSE(page.findChild<TaskItemWidgetBase *>()) << "no task rows beside the file scenes";
        // The stub that is found tells the scene. The reader must get more than 800 of the page's
        // 1000 pixels, and a page with neither stub fails in the other branch.
        if (QWidget *reader = page.findChild<QWidget *>(QStringLiteral("stubReader")))
            EXPECT_GT(reader->height(), 800);
        else
            EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("stubFiles")));
    }
    AiMessagesDebugSlots::fileCards = savedFiles;
    AiMessagesDebugSlots::reader = savedReader;
}

} // namespace
