// The phone chat page's sheets and dialogs over a real conversation: the message actions
// (copy to the clipboard, delete), context and tools with its trays, the model choice, the
// pending files, the more actions, the device switch (one switch at a time) and clearing.
#include "mobile_chat_fixture.h"

#include "../../desktop_kit/thin_scroll_bar_check.h"

#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/chat/chat_selectors.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/mobile/chat/sheets/chat_popup_style.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_dialogs.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_sheets.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "kit/desktop/desktop_button.h"
#include "zorvpilot/service/message_store_service.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

// Sheets and dialogs are made by the page in answer to taps, so the tests hold no pointer to them
// beforehand and look them up in the window by type or label.
class MobileChatSheetsTest : public MobileChatTest {
protected:
    // Hidden widgets are skipped, so a sheet that has closed but is still in the widget tree
    // counts as gone. With several visible, the first in findChildren order is returned.
    template <typename T>
    T *shown() const {
        for (T *w : window->window.findChildren<T *>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Returns null if nothing appears in time, so callers assert on the result before using it.
    template <typename T>
    T *waitShown() {
        T *found = nullptr;
        // The lambda stores each lookup in found, so the pointer returned is the one from the last
        // poll and the result of waitUntil isn't needed.
        waitUntil([&] { return (found = shown<T>()) != nullptr; });
        // Lets the new sheet finish its layout, as a later click depends on where its widgets are.
        window->settle();
        return found;
    }
    // ASSERT_TRUE returns from this helper only. On a null widget the test is marked failed, but
    // its body goes on with the next line.
    void tap(QWidget *w) {
        ASSERT_TRUE(w);
        window->click(w);
        window->settle();
    }
    // Joins both texts with a bar so one string comparison checks a row's title together with its
    // subtitle, as in "one.txt|2.0 KB".
    QStringList rowTitles(const QList<ChatPopupRow *> &rows) const {
        QStringList out;
        for (ChatPopupRow *r : rows)
            out << r->title() + u'|' + r->subtitle();
        return out;
    }
    // The label must match exactly, so the confirm button "清空" isn't confused with a longer label
    // that contains it.
    DesktopButton *button(const QString &label) const {
        for (DesktopButton *b : window->window.findChildren<DesktopButton *>())
            if (b->isVisible() && b->settings().label == label)
                return b;
        return nullptr;
    }
};

// In these cases copy and forward are present throughout. A reply with text adds saving to notes,
// an own message adds delete, and an own message that failed or ran out of retries adds resend
// before delete.
TEST(MobileChatMessageActions, WhoWroteTheMessageAndItsStateDecideTheActions) {
    auto message = [](const char *text, MessageProcessingStatus status = MessageProcessingStatus::completed) {
        ChatMessage m;
        m.content = QString::fromUtf8(text);
        m.processingStatus = status;
        return m;
    };
    auto labels = [](const ChatMessage &m, bool own) {
        QStringList out;
        for (MessageAction a : MessageActionSheet::actionsFor(m, own, {}))
            out << MessageActionSheet::labelOf(a);
        return out;
    };
    using S = MessageProcessingStatus;
    EXPECT_EQ(labels(message("回答"), false), (QStringList{"复制", "存到笔记", "转发"}));
    EXPECT_EQ(labels(message(""), false), (QStringList{"复制", "转发"}));
    EXPECT_EQ(labels(message("我的"), true), (QStringList{"复制", "转发", "删除"}));
    EXPECT_EQ(labels(message("我的", S::failed), true), (QStringList{"复制", "转发", "重新发送", "删除"}));
    EXPECT_EQ(labels(message("我的", S::exhausted), true), (QStringList{"复制", "转发", "重新发送", "删除"}));
    // Content stays empty and only streamingContent is set. If the rule read content alone, this
    // would give the two labels of the empty reply above.
    ChatMessage streaming = message("");
    streaming.isStreaming = true;
    streaming.streamingContent = QString::fromUtf8("流式中");
    EXPECT_EQ(labels(streaming, false), (QStringList{"复制", "存到笔记", "转发"})) << "the streamed text counts";
}

TEST_F(MobileChatSheetsTest, AFingerHeldOnAReplyOpensTheActionSheetWhoseCopyFillsTheClipboard) {
    const auto e = employee(ccText("复制助手"));
    // The messages are dated ten minutes back and five seconds apart, which gives the question and
    // the reply distinct times in a fixed order. They are stored before the page opens, so they
    // arrive as history.
    const Moment start = Moment::now().addSeconds(-600);
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(
        spaceId, {pilot::ChatMessage::user(ccText("问题"), e.uuid, QStringLiteral("u-1"), start),
                  pilot::ChatMessage::assistant(ccText("答案：第一行\n第二行 ✅"), e.uuid, QStringLiteral("a-1"), start.addSeconds(5))}));
    open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().size() == 2; }));
    // The rows in view are made within each frame's budget, over as many frames as they take.
    ASSERT_TRUE(waitUntil([&] { return list()->thread()->rowsWaitingInView() == 0; }));
    // Rows made in the frames before may still be waiting for their positions. The long press
    // needs final geometry, so layout is flushed first.
    list()->thread()->flushLayout();
    window->settle();
    QWidget *row = list()->itemWidget(QStringLiteral("mobile-chat-list-item:assistant:a-1:"));
    ASSERT_TRUE(row);
    // The press is aimed at the bubble's card, not at the centre of the whole row.
    longPress(row->findChild<ChatMessageBubble *>()->card());
    MessageActionSheet *sheet = waitShown<MessageActionSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->labels(), (QStringList{"复制", "存到笔记", "转发"}));
    // Emptied first, so the text found later can only come from this copy.
    QGuiApplication::clipboard()->clear();
    tap(sheet->cell(ccText("复制")));
    // The action runs after the sheet has closed, so the clipboard and the toast are polled
    // instead of read straight after the tap.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == ccText("答案：第一行\n第二行 ✅"); }));
    EXPECT_TRUE(waitUntil([&] { return toasts().contains(ccText("已复制到剪贴板")); })) << toasts().join(u',').toStdString();
    EXPECT_FALSE(shown<MessageActionSheet>()) << "the sheet closed before the action";

    // The user's own message: delete reports itself.
    QWidget *mine = list()->itemWidget(QStringLiteral("mobile-chat-list-item:user:u-1:"));
    ASSERT_TRUE(mine);
    longPress(mine->findChild<ChatMessageBubble *>()->card());
    // The first sheet is no longer visible, so this lookup finds the one opened for the user's own
    // message.
    sheet = waitShown<MessageActionSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->labels(), (QStringList{"复制", "转发", "删除"}));
    tap(sheet->cell(ccText("删除")));
    EXPECT_TRUE(waitUntil([&] { return toasts().contains(ccText("消息已删除")); })) << toasts().join(u',').toStdString();
}

// Calls the action directly with a message that isn't in the conversation. Its content and
// streamingContent differ, so the clipboard shows which one was taken.
TEST_F(MobileChatSheetsTest, CopyingAStreamingReplyTakesTheTextStreamedSoFar) {
    const auto e = employee(ccText("流式复制"));
    open(e.uuid);
    ChatMessage m;
    m.role = ChatMessageRole::assistant;
    m.content = ccText("旧的");
    m.isStreaming = true;
    m.streamingContent = ccText("流到一半的文字");
    QGuiApplication::clipboard()->clear();
    run(MessageActionSheet::run(page(), MessageAction::copy, m, {}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ccText("流到一半的文字"));
}

TEST_F(MobileChatSheetsTest, TheToolsSheetCountsPendingFilesAndHasTraysOnlyWithAProxy) {
    const auto e = employee(ccText("工具助手"));
    open(e.uuid);
    // Read right after construction, before the event loop has had a turn, so the project name is
    // still the loading text. No file is pending yet, hence the "add" label.
    ChatToolsSheetController bare(nullptr, chat(), {}, {}, {}, {});
    EXPECT_EQ(bare.projectName(), ccText("加载项目中")) << "loading from the first frame";
    EXPECT_EQ(bare.fileLabel(), ccText("添加文件"));
    {
        ChatToolsSheetView view(new ChatToolsSheetController(nullptr, chat(), {}, {}, {}, {}));
        view.resize(390, 400);
        view.show();
        window->settle();
        EXPECT_FALSE(view.trayRow()) << "no trays without an agent proxy";
        delete view.controller();
    }
    for (int i = 0; i < 3; ++i)
        run(PendingFiles::addPendingFile(*chat(), writeFile(QStringLiteral("t%1.txt").arg(i), 10 + i)));
    int picked = 0, pendingOpened = 0;
    // Replaces the real sheet with a counter, so the test can tell that the files row led there
    // without a second sheet opening. The lambda refers to a local of this test.
    MobileAiChatSlots::instance().showPendingFilesSheet = [&](MobileAiChatPage *) -> QCoro::Task<> {
        ++pendingOpened;
        co_return;
    };
    window->click(page()->findChild<QWidget *>(QStringLiteral("mobileChatTools")));
    auto *sheet = waitShown<ChatToolsSheetView>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(kit_test::allScrollBarsThin(sheet));
    // The project row starts with the loading text and changes when the load ends. The row is
    // looked up on each poll and checked for null, as it may not exist yet.
    ASSERT_TRUE(waitUntil([&] { return sheet->row(ccText("项目")) && sheet->row(ccText("项目"))->subtitle() != ccText("加载项目中"); }));
    EXPECT_EQ(sheet->row(ccText("项目"))->subtitle(), ccText("未选择项目"));
    ChatPopupRow *files = sheet->row(ccText("附件"));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->subtitle(), ccText("3 个待发送"));
    // With three files pending the row is highlighted and shows the count instead of the "add"
    // label that the bare controller gave.
    EXPECT_TRUE(files->settings().selected);
    EXPECT_EQ(sheet->row(ccText("模型"))->subtitle(), QStringLiteral("test-model"));
    EXPECT_TRUE(sheet->trayRow());
    tap(files);
    // With files already pending, tapping the row closes this sheet and opens the pending list.
    ASSERT_TRUE(waitUntil([&] { return pendingOpened == 1; }));
    EXPECT_FALSE(shown<ChatToolsSheetView>());
    EXPECT_EQ(picked, 0);
}

TEST_F(MobileChatSheetsTest, ThePendingFilesSheetClosesWhenItsLastFileIsRemoved) {
    EXPECT_EQ(PendingFilesSheetController::sizeText(512), QStringLiteral("512 B"));
    EXPECT_EQ(PendingFilesSheetController::sizeText(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(PendingFilesSheetController::sizeText(1024), QStringLiteral("1.0 KB"));
    // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
    // mebibyte, so it stays in KB, and 1023.999 rounds up to "1024.0 KB".
    EXPECT_EQ(PendingFilesSheetController::sizeText(1048575), QStringLiteral("1024.0 KB"));
    EXPECT_EQ(PendingFilesSheetController::sizeText(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(PendingFilesSheetController::sizeText(1572864), QStringLiteral("1.5 MB"));
    const auto e = employee(ccText("待发送"));
    open(e.uuid);
    run(PendingFiles::addPendingFile(*chat(), writeFile(QStringLiteral("one.txt"), 2048)));
    run(PendingFiles::addPendingFile(*chat(), writeFile(QStringLiteral("two.txt"), 512)));
    window->settle();
    // With files pending, the send-file button opens their list.
    window->click(page()->sendFileButton());
    auto *sheet = waitShown<PendingFilesSheetView>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleText(), ccText("2个待发送文件"));
    EXPECT_TRUE(rowTitles(sheet->rows()).contains(QStringLiteral("one.txt|2.0 KB")));
    tap(sheet->findChildren<QWidget *>(QStringLiteral("pendingFileRemove")).first());
    ASSERT_TRUE(waitUntil([&] { return sheet->titleText() == ccText("1个待发送文件"); }));
    EXPECT_TRUE(shown<PendingFilesSheetView>());
    window->settle();
    // The remove button is looked up again because the first removal changed the rows, and an
    // earlier pointer might belong to a row that is gone.
    tap(sheet->findChildren<QWidget *>(QStringLiteral("pendingFileRemove")).first());
    // Polls by type and doesn't touch sheet, since the widget may be deleted once it closes.
    ASSERT_TRUE(waitUntil([&] { return !shown<PendingFilesSheetView>(); }));
    EXPECT_TRUE(chat()->pendingFiles.isEmpty());
}

TEST_F(MobileChatSheetsTest, StoppingIsInertWhileIdleAndClearingEmptiesTheConversation) {
    const auto e = employee(ccText("更多助手"));
    const Moment start = Moment::now().addSeconds(-600);
    run(pilot::MessageStoreService::getInstance(spaceId).addMessages(
        spaceId, {pilot::ChatMessage::user(ccText("要清空的"), e.uuid, QStringLiteral("c-1"), start)}));
    open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return list()->itemKeys().size() == 1; }));
    window->click(page()->findChild<QWidget *>(QStringLiteral("mobileChatMore")));
    auto *sheet = waitShown<MoreActionsSheetView>();
    ASSERT_TRUE(sheet);
    QStringList labels;
    for (ChatPopupRow *r : sheet->rows())
        labels << r->title();
    // Compares the whole list, so a row added, dropped or moved fails here. The stop row is
    // present even while the conversation is idle.
    EXPECT_EQ(labels, (QStringList{"员工详情", "中断任务", "切换设备", "AI模型配置", "清空会话"}));
    ChatPopupRow *stop = sheet->row(ccText("中断任务"));
    EXPECT_FALSE(stop->isTappable());
    // The click is still delivered to the dimmed row; the sheet staying open shows that it was
    // ignored.
    tap(stop);
    EXPECT_TRUE(shown<MoreActionsSheetView>()) << "a dimmed row does nothing";

    tap(sheet->row(ccText("清空会话")));
    // Clearing asks first: the row closes the sheet and brings up a dialog, and only its button
    // empties the conversation.
    ASSERT_TRUE(waitUntil([&] { return button(ccText("清空")) != nullptr; }));
    EXPECT_FALSE(shown<MoreActionsSheetView>());
    tap(button(ccText("清空")));
    // Waits for both the empty state and the dialog's disappearance, as clearing runs
    // asynchronously and the two may not happen together.
    ASSERT_TRUE(waitUntil([&] { return list()->shownState() == u"empty" && !button(ccText("清空")); }, 20s)) << list()->shownState().toStdString();
    EXPECT_TRUE(chat()->messages().isEmpty());
}

TEST_F(MobileChatSheetsTest, TheModelSheetNamesProviderAndModel) {
    AIConfigInfo c;
    c.providerType = AIProviderType::openai;
    // Without a model the part after the dash falls back to "未指定"; the provider name is shown
    // either way.
    EXPECT_EQ(ModelSelectorSheetView::subtitleFor(c), ccText("OpenAI - 未指定"));
    c.providerType = AIProviderType::anthropic;
    EXPECT_EQ(ModelSelectorSheetView::subtitleFor(c), ccText("Anthropic - 未指定"));
    c.model = QStringLiteral("claude-x");
    EXPECT_EQ(ModelSelectorSheetView::subtitleFor(c), QStringLiteral("Anthropic - claude-x"));
    c.providerType = AIProviderType::deepseek;
    EXPECT_EQ(ModelSelectorSheetView::iconFor(c), QStringLiteral("chart-no-axes-combined"));
}

// Fault: a second device tapped while a switch ran started a racing switch.
TEST_F(MobileChatSheetsTest, TheDeviceDialogListsThisDeviceAndTakesOneSwitchAtATime) {
    // With no other text to show, the label is the unknown-device text and not the id "d". When
    // the third field holds an address, that is shown instead.
    EXPECT_EQ((DeviceSwitchDialogController::Device{QStringLiteral("d"), QString(), QString()}.label()), ccText("未知设备"));
    EXPECT_EQ((DeviceSwitchDialogController::Device{QStringLiteral("d"), QString(), QStringLiteral("127.0.0.1")}.label()),
              QStringLiteral("127.0.0.1"));
    const auto e = employee(ccText("换机助手"), QStringLiteral("device-old"));
    open(e.uuid);
    window->click(page()->avatarView());
    auto *dialog = waitShown<DeviceSwitchDialogView>();
    ASSERT_TRUE(dialog);
    // The device list loads asynchronously, and the texts and options are read only once the
    // spinner has gone.
    ASSERT_TRUE(waitUntil([&] { return !dialog->showsSpinner(); }));
    window->settle();
    EXPECT_TRUE(dialog->texts().contains(ccText("选择员工 \"换机助手\" 的运行设备"))) << dialog->texts().join(u',').toStdString();
    // This device is offered even though the employee is recorded on "device-old".
    EXPECT_TRUE(dialog->option(ccText("本机")));

    // Two taps on two devices while the first switch runs (an employee no page shows).
    const auto moved = employee(ccText("被切换的"), QStringLiteral("device-old"));
    int switched = 0;
    DeviceSwitchDialogController c(moved, [&]() -> QCoro::Task<> {
        ++switched;
        co_return;
    });
    // QCoro tasks start running when called, up to their first suspension. The first switch is
    // therefore under way when the second is requested, before either is awaited.
    auto first = c.switchDevice(nullptr, QStringLiteral("device-a"));
    auto second = c.switchDevice(nullptr, QStringLiteral("device-b"));
    run(std::move(first));
    run(std::move(second));
    // Reads the employee back from the manager, not from the controller. "device-a" shows that the
    // first switch was saved and the second didn't overwrite it.
    const auto stored = run(client->employeeManager().getEmployee(moved.uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentDeviceId.value_or(QString()), QStringLiteral("device-a"));
}

} // namespace
