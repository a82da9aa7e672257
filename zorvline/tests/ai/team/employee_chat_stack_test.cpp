// The open conversation of the AI team page over a real agent answered by the scripted LLM
// server: the composer's send, the thread's rows and live status row, the pending files with
// their chip and popup, and the input section's resize strip and measurement.
#include "chat_stack_fixture.h"

#include "features/ai/desktop/employee/message_tab/chat/message_status_indicator.h"
#include "features/ai/desktop/employee/message_tab/chat/pending_files_panel.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/shared/composer_action_chip.h"
#include "features/ai/ui/shared/token_usage_badge.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "kit/desktop/desktop_button.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvpilot/service/message_store_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {

class EmployeeChatStackTest : public ChatStackTest {
protected:
    QString rowNames() const {
        QStringList names;
        for (QWidget *w : thread()->liveWidgets())
            names << w->objectName();
        QStringList kinds;
        for (const MessageGroup &g : chat()->groupedMessages().groups)
            kinds << messageGroupTypeText(g.type) + QStringLiteral(":") + g.message.content.left(8) + QStringLiteral("/") +
                         QString::number(chat()->getMessageTokenUsage(g.message.id).value_or(pilot::TokenUsageRecord{}).totalTokens) +
                         QStringLiteral("/session ") + QString::number(chat()->sessionUsage().totalTokens);
        return names.join(u',') + QStringLiteral(" of ") + QString::number(thread()->rowCount()) + QStringLiteral(" messages ") +
               QString::number(chat()->messages().size()) + QStringLiteral(" groups ") + kinds.join(u',');
    }
    int rowsNamed(const char *name) const {
        int n = 0;
        for (QWidget *w : thread()->liveWidgets())
            n += w->objectName() == QLatin1String(name) ? 1 : 0;
        return n;
    }
    QString writeFile(const QString &name, qint64 size) {
        const QString path = workDir.path() + QStringLiteral("/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }
};

TEST_F(EmployeeChatStackTest, AMessageTypedInTheComposerIsAnsweredInTheThreadBehindTheLiveStatusRow) {
    const auto e = employee(ccText("写作助手 ✍️"));
    openConversation(e.uuid);
    EXPECT_EQ(view()->shownState(), QStringLiteral("empty"));
    EXPECT_EQ(view()->header()->nameText(), ccText("写作助手 ✍️"));
    EXPECT_EQ(composer()->objectName(), QStringLiteral("chat_input_") + e.uuid);

    // The server holds its answer back: the live row says the agent is at work (the step from
    // thinking to replying comes with the agent's own stream start).
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
    typeAndSend(ccText("你好，介绍一下自己"));
    ASSERT_TRUE(waitUntil([&] {
        return view()->tailText() == ccText("正在思考...") || view()->tailText() == ccText("正在回复...");
    }, 20s)) << view()->tailText().toStdString();
    EXPECT_EQ(view()->shownState(), QStringLiteral("thread"));
    EXPECT_TRUE(waitUntil([&] { return rowsNamed("userMessageRow") == 1; })) << rowNames().toStdString();
    EXPECT_TRUE(stack()->inputSection()->composer()->settings().isSending);
    EXPECT_EQ(chat()->messages().first().content, ccText("你好，介绍一下自己")) << "the editor's line breaks are not sent";
    run(chat()->stopStreaming());
    ASSERT_TRUE(waitUntil([&] { return !chat()->isSending() && view()->tailText().isEmpty(); }, 20s));

    // Replying: part of the answer has come.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({ccText("我是写作助手，"), ccText("擅长润色"), ccText("和校对。")}).stallingAfter(3));
    typeAndSend(ccText("再说一次"));
    ASSERT_TRUE(waitUntil([&] { return view()->tailText() == ccText("正在回复..."); }, 20s)) << view()->tailText().toStdString();
    run(chat()->stopStreaming());
    ASSERT_TRUE(waitUntil([&] { return !chat()->isSending(); }, 20s));

    // A whole answer with its usage: the bubble and the token badge, no tail row. The rows in
    // view may take a few frames to be made.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({ccText("好的，"), ccText("这是完整的回答 😀")}, {}, ScriptedUsage{120, 30, 0}));
    typeAndSend(ccText("第三次"));
    ASSERT_TRUE(waitUntil([&] {
        if (chat()->isSending() || thread()->rowsWaitingInView() > 0)
            return false;
        for (QWidget *w : thread()->liveWidgets())
            if (w->findChild<TokenUsageBadge *>())
                return true;
        return false;
    }, 20s)) << rowNames().toStdString();
    EXPECT_TRUE(view()->tailText().isEmpty());
    EXPECT_EQ(rowsNamed("userMessageRow"), 3);
    EXPECT_TRUE(thread()->isAtBottom());
    // The last row ends above the floating input section.
    QWidget *last = thread()->liveWidgets().last();
    const int lastBottom = last->mapTo(stack(), QPoint(0, last->height())).y();
    EXPECT_LE(lastBottom, stack()->inputSection()->geometry().top());
}

TEST_F(EmployeeChatStackTest, PickedFilesWaitBehindTheChipAndThePopupRemovesAndClearsThem) {
    const auto e = employee(ccText("文件助手"));
    const QStringList picked{writeFile(ccText("需求说明.md"), 1536), writeFile(ccText("截图 📷.png"), 2048),
                             writeFile(ccText("空.txt"), 0)};
    QStringList answer = picked;
    DesktopEmployeeChatSlots::instance().pickFiles = [&answer](QWidget *) -> QCoro::Task<QStringList> { co_return answer; };
    openConversation(e.uuid);
    ComposerActionChip *chip = stack()->inputSection()->sendFileChip();
    EXPECT_EQ(chip->settings().tooltip, ccText("发送文件"));
    EXPECT_FALSE(chip->badge().has_value());

    window->click(chip);
    ASSERT_TRUE(waitUntil([&] { return chip->settings().badge == QStringLiteral("2"); }));
    EXPECT_TRUE(chip->settings().badgeHighlighted);
    EXPECT_EQ(chip->settings().tooltip, ccText("已选择 2 个文件，点击查看"));
    EXPECT_TRUE(shownToasts().contains(ccText("不能发送空文件"))) << shownToasts().join(u'|').toStdString();
    EXPECT_TRUE(composer()->settings().hasAttachment);

    window->click(chip);
    PendingFilesPopup *popup = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (popup = PendingFilesPopup::current(&window->window)) && popup->panel(); }));
    EXPECT_EQ(popup->panel()->headerText(), ccText("待发送文件 (2)"));
    EXPECT_EQ(popup->panel()->fileNames(), (QStringList{ccText("需求说明.md"), ccText("截图 📷.png")}));
    // Anchored above the chip, left edges together.
    const QPoint chipTop = chip->mapTo(&window->window, QPoint(0, 0));
    const QRect panel(popup->panel()->mapTo(&window->window, QPoint(0, 0)), popup->panel()->size());
    EXPECT_EQ(panel.left(), chipTop.x());
    EXPECT_EQ(panel.bottom() + 1, chipTop.y() - 4);
    EXPECT_EQ(panel.width(), PendingFilesPopup::panelWidth(window->window.width(), chipTop.x()));

    // Removing one of two keeps it open with one fewer.
    window->click(popup->panel()->removeButton(chat()->pendingFiles.first()["fileId"].get<QString>()));
    ASSERT_TRUE(waitUntil([&] { return popup->panel() && popup->panel()->headerText() == ccText("待发送文件 (1)"); }));
    EXPECT_EQ(chat()->pendingFiles.size(), 1);

    // "添加文件" keeps it open and shows the new file.
    answer = {writeFile(ccText("第三个.pdf"), 1048576)};
    window->click(popup->panel()->addButton());
    ASSERT_TRUE(waitUntil([&] { return popup->panel() && popup->panel()->headerText() == ccText("待发送文件 (2)"); }));
    EXPECT_TRUE(popup->isOpen());

    // "清空全部" empties the list and closes it; the chip reads "发送文件" again.
    window->click(popup->panel()->clearButton());
    ASSERT_TRUE(waitUntil([&] { return !PendingFilesPopup::current(&window->window); }));
    EXPECT_TRUE(chat()->pendingFiles.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return chip->settings().tooltip == ccText("发送文件"); }));

    // Removing the last file closes the popup.
    answer = {picked[0]};
    window->click(chip);
    ASSERT_TRUE(waitUntil([&] { return chat()->pendingFiles.size() == 1 && chip->settings().badge == QStringLiteral("1"); }));
    window->click(chip);
    ASSERT_TRUE(waitUntil([&] { return (popup = PendingFilesPopup::current(&window->window)) && popup->panel(); }));
    window->click(popup->panel()->removeButton(chat()->pendingFiles.first()["fileId"].get<QString>()));
    ASSERT_TRUE(waitUntil([&] { return !PendingFilesPopup::current(&window->window); }));
    EXPECT_TRUE(chat()->pendingFiles.isEmpty());
}

TEST_F(EmployeeChatStackTest, ThePopupWidthFollowsTheChipPosition) {
    struct Case {
        int window, chip, width;
    } cases[] = {{1000, 100, 400}, {1000, 800, 280}, {1000, 600, 384}, {500, 0, 400}, {320, 300, 280}};
    for (const Case &c : cases)
        EXPECT_EQ(PendingFilesPopup::panelWidth(c.window, c.chip), c.width) << c.window << " " << c.chip;
}

TEST_F(EmployeeChatStackTest, TheResizeStripDragsTheEditorWithinItsLimitsAndTheSectionIsMeasuredOncePerFrame) {
    const auto e = employee(ccText("排版助手"));
    openConversation(e.uuid);
    EXPECT_EQ(stack()->editorHeight(), 52);
    QWidget *strip = stack()->inputSection()->hotspot();
    EXPECT_EQ(strip->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(strip->height(), 14);
    EXPECT_EQ(strip->width(), stack()->inputSection()->width());
    EXPECT_EQ(strip->y(), stack()->inputSection()->card()->y() - 2);

    // Dragging up by 300 gives the upper limit, the section grows and the thread keeps clear of it.
    const QPoint at = strip->mapTo(&window->window, strip->rect().center());
    window->pressAt(at);
    QTest::mouseMove(window->handle(), at - QPoint(0, 300));
    window->releaseAt(at - QPoint(0, 300));
    EXPECT_EQ(stack()->editorHeight(), 220);
    ASSERT_TRUE(waitUntil([&] { return !stack()->isMeasureScheduled(); }));
    const double reserved = stack()->reservedInputHeight();
    EXPECT_GT(reserved, 188);
    EXPECT_EQ(thread()->bottomPadding(), int(reserved + 0.5));
    EXPECT_NEAR(reserved, stack()->inputSection()->height() + 24, 1);

    // Dragging down past the lower limit gives 48; a move of 0.3 changes nothing.
    stack()->onEditorHeightDragDelta(-500);
    EXPECT_EQ(stack()->editorHeight(), 48);
    stack()->onEditorHeightDragDelta(0.3);
    EXPECT_EQ(stack()->editorHeight(), 48);
    stack()->onEditorHeightDragDelta(0.3);
    EXPECT_EQ(stack()->editorHeight(), 48) << "small moves are not added up";

    // Many requests in one turn make one measurement. Counted within this turn: later turns
    // measure again for changes of their own (the agent's state, a picker loaded), as many
    // as a loaded machine spreads them over.
    ASSERT_TRUE(waitUntil([&] { return !stack()->isMeasureScheduled(); }));
    const int before = stack()->measureCount();
    for (int i = 0; i < 5; ++i)
        stack()->scheduleMeasure();
    EXPECT_EQ(stack()->measureCount(), before) << "a request only schedules";
    EXPECT_TRUE(stack()->isMeasureScheduled());
    stack()->flushMeasure();
    EXPECT_EQ(stack()->measureCount(), before + 1) << "one for the five";
    EXPECT_FALSE(stack()->isMeasureScheduled());
    stack()->flushMeasure();
    EXPECT_EQ(stack()->measureCount(), before + 1) << "nothing left to measure";
    EXPECT_NEAR(stack()->reservedInputHeight(), std::max(188, stack()->inputSection()->height() + 24), 1);
    EXPECT_LT(stack()->reservedInputHeight(), reserved);
}

// In the smallest window (320 x 320) the header keeps its place above the input section: the
// thread gives way first, then the tool row and the composer scroll inside the card; a window
// with room shows the section whole again. At 320 the conversation shows with the sidebar
// folded (open, the sidebar fills the window and the conversation lies past its edge).
TEST_F(EmployeeChatStackTest, InTheSmallestWindowTheHeaderKeepsItsPlaceAndTheComposerScrolls) {
    const auto e = employee(ccText("小窗助手"));
    openConversation(e.uuid, QSize(320, 320));
    pageController()->toggleLeftPanel();
    ASSERT_TRUE(waitUntil([&] { return stack()->isVisible() && stack()->width() == 320; }))
        << stack()->isVisible() << " " << stack()->width();
    ChatInputSection *section = stack()->inputSection();
    QScrollArea *scroll = section->scrollArea();
    ASSERT_TRUE(scroll);
    const auto headerBottom = [&] {
        QWidget *header = view()->header();
        return header->mapTo(stack(), QPoint(0, header->height())).y();
    };
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        window->settle();
        ASSERT_TRUE(waitUntil([&] { return !stack()->isMeasureScheduled(); }));
        EXPECT_EQ(section->geometry().bottom(), stack()->height() - 1) << "pinned to the bottom";
        EXPECT_GE(section->y(), headerBottom()) << "the section " << section->y() << " reaches into the header";
        EXPECT_GE(view()->header()->mapTo(&window->window, QPoint(0, 0)).y(), 0);
        // The composer can be brought into sight inside the card.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        window->settle();
        const QRect editor(composer()->mapTo(scroll->viewport(), QPoint(0, 0)), composer()->size());
        EXPECT_LE(editor.bottom(), scroll->viewport()->height()) << editor.y() << "+" << editor.height();
    };
    check("as opened");
    stack()->onEditorHeightDragDelta(300);
    window->settle();
    ASSERT_GT(section->heightForWidth(stack()->width()), stack()->height() - headerBottom())
        << "the section needs more than the room under the header";
    check("with the tallest editor");
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the card's content scrolls";

    window->window.resize(1280, 860);
    check("in a large window");
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "all of it shows";
    EXPECT_EQ(section->height(), section->heightForWidth(stack()->width()));
}

// A turn's tool calls and the answer after them are two groups of one message: both show,
// the panel right above the answer (the answer stood blank and the panel took its place).
TEST_F(EmployeeChatStackTest, ATurnsToolCallsAndItsAnswerBothShowOneAboveTheOther) {
    const auto e = employee(ccText("审查员"));
    QList<pilot::ChatMessage> all;
    const Moment start = Moment::now().addSeconds(-3600);
    int n = 0;
    auto at = [&] { return start.addSeconds(++n * 20); };
    auto id = [&](const char *kind) { return QStringLiteral("turn-%1-%2").arg(QString::fromLatin1(kind)).arg(n); };
    all << pilot::ChatMessage::user(ccText("请写审查记录"), e.uuid, id("user"), at());
    const QList<pilot::ToolCall> calls{{QStringLiteral("call-1"), QStringLiteral("file_write"), Json{{"path", "/tmp/记录.md"}, {"content", "x"}}}};
    all << pilot::ChatMessage::assistant(QString(), e.uuid, id("call"), at(), std::nullopt, std::nullopt, calls);
    all << pilot::ChatMessage::toolResultGroup(
        e.uuid, id("result"), {pilot::ToolResult{QStringLiteral("call-1"), ccText("已写入"), false, QStringLiteral("file_write")}}, at());
    all << pilot::ChatMessage::assistant(ccText("记录已写好 ✅"), e.uuid, id("reply"), at());
    all << pilot::ChatMessage::user(ccText("谢谢"), e.uuid, id("user"), at());
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(spaceId, all));
    openConversation(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return thread()->rowCount() == 4 && thread()->liveCount() == 4; })) << rowNames().toStdString();
    // The rows in view are made within each frame's budget, over as many frames as they take.
    ASSERT_TRUE(waitUntil([&] { return thread()->rowsWaitingInView() == 0; }));
    thread()->flushLayout();

    QSet<QString> keys;
    QSet<QWidget *> widgets;
    for (const EmployeeChatThreadRow &r : thread()->rows()) {
        keys.insert(r.key);
        widgets.insert(thread()->rowWidget(r.key));
    }
    EXPECT_EQ(keys.size(), 4) << rowNames().toStdString();
    EXPECT_EQ(widgets.size(), 4) << rowNames().toStdString();
    QWidget *panel = thread()->rowWidget(thread()->rows()[1].key);
    QWidget *answer = thread()->rowWidget(thread()->rows()[2].key);
    ASSERT_TRUE(panel && answer);
    EXPECT_TRUE(panel->findChild<ToolCallsPanel *>()) << rowNames().toStdString();
    EXPECT_FALSE(answer->findChild<ToolCallsPanel *>());
    EXPECT_TRUE(answer->findChild<ChatMessageBubble *>());
    EXPECT_TRUE(panel->isVisible() && answer->isVisible());
    EXPECT_EQ(answer->y() - (panel->y() + panel->height()), EmployeeChatThread::kRowGap);
}

TEST_F(EmployeeChatStackTest, AnotherConversationKeepsTheStackAndAnotherEmployeeGetsANewComposer) {
    const auto a = employee(ccText("甲助手"));
    const auto b = employee(ccText("乙助手"));
    run(client->sessionManager().getOrCreateSession(b.uuid));
    openConversation(a.uuid);
    QPointer<DesktopEmployeeChatStack> first = stack();
    stack()->onEditorHeightDragDelta(40);
    QPointer<ChatInputEditor> composerA = composer();
    QPointer<EmployeeChatView> viewA = view();
    QPointer<desktop::ChatViewController> chatA = chat();

    // The same conversation chosen again: a new chat controller, a new view, the same composer.
    pageController()->selectSession(a.uuid);
    // The turn of the choice (its posted work and deletions) leaves the view to a timer's turn of
    // its own: until then the old view shows, with its chat controller kept.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view(), viewA.data());
    EXPECT_TRUE(stack()->isSyncWaiting());
    EXPECT_FALSE(chatA.isNull());
    EXPECT_NE(chat(), chatA.data());
    ASSERT_TRUE(waitUntil([&] { return chat() && chat()->agentProxy() && view() != viewA.data(); }, 20s));
    EXPECT_EQ(stack(), first.data());
    EXPECT_EQ(stack()->editorHeight(), 92);
    EXPECT_EQ(composer(), composerA.data());
    // The old view is let go at once and taken down on a later turn of its own, then its
    // chat controller.
    EXPECT_TRUE(viewA.isNull() || !viewA->isVisible());
    EXPECT_TRUE(waitUntil([&] { return viewA.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return chatA.isNull(); }));

    pageController()->selectSession(b.uuid);
    ASSERT_TRUE(waitUntil([&] { return chat() && chat()->employeeId() == b.uuid && chat()->agentProxy(); }, 20s));
    window->settle();
    EXPECT_EQ(stack(), first.data());
    EXPECT_TRUE(composerA.isNull());
    EXPECT_EQ(composer()->objectName(), QStringLiteral("chat_input_") + b.uuid);
    EXPECT_EQ(view()->header()->nameText(), ccText("乙助手"));
}

} // namespace
