// The header and the thread of an AI employee's conversation over a real agent: the status
// texts and live row for each agent state, the connection chip and token tooltip, the
// device chip, the device switch dialog over a real LAN hub on 127.0.0.1, the message
// sequence analysis dialog, and the clear confirmed once through the conversations tab.
#include "chat_stack_fixture.h"

#include "features/ai/service/employee/device_switch_service.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "features/ai/desktop/employee/message_tab/chat/message_status_indicator.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_state_snapshot.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QApplication>
#include <QClipboard>
#include <QHostAddress>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {

// queueLength is taken from the ids, so the two cannot disagree. Retry progress, attempt 2 of 5,
// is filled in for the retrying status alone.
pilot::AgentStateSnapshot headerSnapshot(pilot::AgentStatus status, bool streaming, QStringList queued = {}) {
    pilot::AgentStateSnapshot s;
    s.status = status;
    s.isStreaming = streaming;
    s.queuedMessageIds = queued;
    s.queueLength = int(queued.size());
    if (status == pilot::AgentStatus::retrying)
        s.retryProgress = pilot::AgentRetryProgress{2, 5, ccText("连接超时")};
    return s;
}

class EmployeeChatHeaderTest : public ChatStackTest {
protected:
    EmployeeChatHeader *header() const { return view()->header(); }
    // The thread has made the rows in view of its last build: it makes them a frame at a
    // time within a budget, so on a loaded machine the live row can come some frames later.
    bool threadShown() const { return !thread()->hasWorkWaiting() && thread()->rowsWaitingInView() == 0; }
    // An applied state lasts until the reload it asks for, which reads the agent's own (idle)
    // state. On the page's clock, which stands still here, a reload follows the last one only
    // once the clock moves: after one reload the state is applied again and then holds while
    // the view is checked.
    void setState(const pilot::AgentStateSnapshot &s) {
        // The status to wait for is worked out from the snapshot by the test's own rules, so a
        // page that maps the state differently makes the wait time out.
        const ChatWindowStatus wanted = chatWindowStatusOf(s);
        // -1 means that nothing has been applied yet, so the first poll applies the state even
        // when the page already has the wanted status.
        int builds = -1;
        ASSERT_TRUE(waitUntil([&] {
            // Also taken when a reload has put the idle state back: the snapshot is applied again.
            // The build count is noted after the state is set and before updateView, so a later
            // build is one that has seen the state. Returning false gives the event loop its turn
            // to make that build.
            if (builds < 0 || chat()->chatWindowStatus() != wanted) {
                chat()->handleStateSnapshot(s);
                builds = view()->buildCount();
                chat()->updateView();
                return false;
            }
            // Until the count has gone past the noted one, the view may still show the state
            // before this one, and checks on its texts would read old values.
            if (view()->buildCount() <= builds || !threadShown())
                return false;
            window->settle();
            // Settling runs the event loop, in which a reload can replace the state once more, so
            // both conditions are tested again after it.
            return chat()->chatWindowStatus() == wanted && threadShown();
        }, 30s));
    }
    static ChatWindowStatus chatWindowStatusOf(const pilot::AgentStateSnapshot &s) {
        using A = pilot::AgentStatus;
        // The order of these tests is the precedence. Permission and retrying come before the
        // streaming flag, and that flag comes before processing: processing with isStreaming set
        // gives replying, not thinking. The queue counts last, so an idle agent with two queued
        // ids gives queued, while a busy one keeps its own status.
        if (s.status == A::waitingPermission)
            return ChatWindowStatus::waitingPermission;
        if (s.status == A::retrying)
            return ChatWindowStatus::retrying;
        if (s.status == A::streaming || s.isStreaming)
            return ChatWindowStatus::replying;
        if (s.status == A::processing)
            return ChatWindowStatus::thinking;
        return s.queuedMessageIds.isEmpty() ? ChatWindowStatus::idle : ChatWindowStatus::queued;
    }
};

TEST_F(EmployeeChatHeaderTest, EachAgentStateGivesItsHeaderTextAndLiveRowAndAPendingQuestionComesFirst) {
    const auto e = employee(ccText("状态助手"));
    // The fake clock is in place before the conversation opens, because setState counts on a page
    // whose clock stands still.
    pageClock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    openConversation(e.uuid);
    using A = pilot::AgentStatus;
    // The header and the live row can differ for one state. With processing and the streaming flag
    // set, the header still says thinking while the live row says replying; with the streaming
    // status the header is blank. A live row is enough to show the thread with no message stored,
    // and the states without one leave the view "empty".
    struct Case {
        const char *name;
        pilot::AgentStateSnapshot snapshot;
        const char *header;
        const char *tail; // empty: no live row
        const char *shown;
    } cases[] = {
        {"thinking, nothing stored yet", headerSnapshot(A::processing, false), "正在思考...", "正在思考...", "thread"},
        {"replying", headerSnapshot(A::processing, true), "正在思考...", "正在回复...", "thread"},
        {"streaming", headerSnapshot(A::streaming, true), "", "正在回复...", "thread"},
        {"retrying", headerSnapshot(A::retrying, false), "", "", "thread"},
        {"waiting for permission, nothing to show", headerSnapshot(A::waitingPermission, false), "等待权限确认...", "", "empty"},
        {"two queued", headerSnapshot(A::idle, false, {QStringLiteral("q1"), QStringLiteral("q2")}), "2条消息排队中", "", "empty"},
        {"idle", headerSnapshot(A::idle, false), "", "", "empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setState(c.snapshot);
        EXPECT_EQ(header()->statusText(), ccText(c.header));
        // The retry text is built from the progress in the snapshot, so it is compared with what
        // the page itself gives. The empty tail in that table row is not used.
        if (std::string(c.name) == "retrying")
            EXPECT_EQ(view()->tailText(), chat()->retryStatusText());
        else
            EXPECT_EQ(view()->tailText(), ccText(c.tail));
        EXPECT_EQ(view()->shownState(), QString::fromUtf8(c.shown));
    }

    // A pending confirmation outranks everything, in the header and the live row, and its card
    // stands above the live row.
    pilot::AgentConfirmRequest ask;
    ask.requestId = QStringLiteral("confirm-1");
    ask.title = ccText("选择方案");
    ask.message = ccText("请选择部署方式");
    ask.options = {pilot::ConfirmOption{QStringLiteral("a"), ccText("方案A")}, pilot::ConfirmOption{QStringLiteral("b"), ccText("方案B")}};
    chat()->injectConfirmMessage(ask);
    // Taken alone, this snapshot would give the replying text and has a queued message besides.
    // setState waits for that replying status, so the confirmation is seen to win over a state
    // that is really in force.
    setState(headerSnapshot(A::streaming, true, {QStringLiteral("q1")}));
    ASSERT_TRUE(waitUntil([&] { return view()->tailText() == ccText("等待确认..."); }, 30s));
    EXPECT_EQ(header()->statusText(), ccText("等待确认..."));
    const QList<EmployeeChatThreadRow> &rows = thread()->rows();
    // The two last rows are read below, so there must be at least two.
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.last().key, QStringLiteral("tail"));
    EXPECT_TRUE(rows[rows.size() - 2].key.startsWith(QStringLiteral("confirm:")));
}

TEST_F(EmployeeChatHeaderTest, TheConnectionChipAndTheTokenTooltipFollowTheConversation) {
    const auto e = employee(ccText("连接助手"));
    pageClock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    openConversation(e.uuid);
    EXPECT_EQ(header()->connectionText(), ccText("已连接"));
    EXPECT_EQ(header()->statusTooltip(), QString());
    EXPECT_FALSE(header()->showsTokenBadge());
    pilot::AgentEvent usage;
    usage.type = pilot::AgentEventType::tokenUsageUpdated;
    usage.employeeId = e.uuid;
    usage.data = Json{{"sessionUsage", Json{{"promptTokens", 1200}, {"completionTokens", 345}, {"totalTokens", 1545}}}};
    // The event is handed straight to the page instead of being sent through the device client, so
    // this test does not depend on delivery or on a subscription.
    chat()->handleAgentEvent(usage);
    // Each poll calls sync() so that the header takes up the new usage without waiting for the
    // page to rebuild it.
    ASSERT_TRUE(waitUntil([&] { header()->sync(); return header()->showsTokenBadge(); }));
    EXPECT_EQ(header()->statusTooltip(), ccText("输入: 1200 · 输出: 345 · 总计: 1545 tokens"));
    // With a status text the badge gives way; the tooltip stays on the status.
    setState(headerSnapshot(pilot::AgentStatus::processing, false));
    EXPECT_FALSE(header()->showsTokenBadge());
    // Looked up by its object name, so that the tooltip is read from the widget the user points at
    // and not just from the header's own value.
    QWidget *status = header()->findChild<QWidget *>(QStringLiteral("headerStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->toolTip(), ccText("输入: 1200 · 输出: 345 · 总计: 1545 tokens"));
}

TEST_F(EmployeeChatHeaderTest, TheClearIsConfirmedAndRunsOnceThroughTheConversationsTab) {
    const auto e = employee(ccText("清空助手"));
    int clears = 0;
    // Wraps the slot before the conversation opens: it counts the call and then runs the real
    // clear, so the test can check both how often it ran and what it did.
    MessageTabChatSlots::instance().clearCurrentSession = [&clears](ui::MvcController *c) -> QCoro::Task<> {
        ++clears;
        // The real function is taken from desktopChat() and not from instance(). The slot in
        // instance() is this lambda, and calling it from here would recurse without end.
        auto real = MessageTabChatSlots::desktopChat().clearCurrentSession(c);
        co_await std::move(real);
    };
    openConversation(e.uuid);
    // The reply is queued before the message is sent, so the request finds it waiting.
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("记住了")}));
    typeAndSend(ccText("请记住这句话"));
    // Two messages are the question and its answer. With fewer, the later checks that the list is
    // kept or emptied would prove little.
    ASSERT_TRUE(waitUntil([&] { return !chat()->isSending() && chat()->messages().size() >= 2; }, 20s));

    // Through the real menu: "清空会话", then "取消" changes nothing.
    auto chooseClear = [&] {
        window->click(header()->menuButton());
        DesktopPopupMenuCard *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = kit_test::shownInPopups<DesktopPopupMenuCard>(window->window)); }));
        QStringList labels;
        for (const DesktopPopupMenuEntry &entry : menu->entries())
            labels << entry.label;
        // The whole list is compared because the rows are chosen by position: index 4 is the clear
        // entry, and a new entry above it would make the click below choose something else.
        EXPECT_EQ(labels, (QStringList{ccText("员工详情"), ccText("切换设备"), ccText("导出会话"), ccText("中断会话"), ccText("清空会话")}));
        EXPECT_TRUE(menu->entries()[4].danger);
        EXPECT_EQ(menu->entries()[3].textColor(), DesktopLayoutTokens::amberColor(currentDesktopTheme()));
        window->click(menu->rows()[4]);
    };
    chooseClear();
    DesktopConfirmDialog *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = kit_test::shownInPopups<DesktopConfirmDialog>(window->window)); }));
    window->click(confirm->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<DesktopConfirmDialog>(window->window); }));
    // The wait gives a clear that was started in spite of the cancel time to reach the counter.
    // Without it a late call would go unnoticed.
    test::pump(50ms);
    EXPECT_EQ(clears, 0);
    EXPECT_GE(chat()->messages().size(), 2);

    chooseClear();
    ASSERT_TRUE(waitUntil([&] { return (confirm = kit_test::shownInPopups<DesktopConfirmDialog>(window->window)); }));
    window->click(confirm->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return shownToasts().contains(ccText("会话已清空")); }, 20s)) << shownToasts().join(u'|').toStdString();
    ASSERT_TRUE(waitUntil([&] { return chat()->messages().isEmpty(); }, 20s));
    // The messages are already gone at this point. The extra time is for a second clear, which
    // would not change the list but would raise the count to 2.
    test::pump(100ms);
    EXPECT_EQ(clears, 1) << "the header does not clear a second time";
    EXPECT_EQ(view()->shownState(), QStringLiteral("empty"));
}

TEST_F(EmployeeChatHeaderTest, TheAnalysisDialogShowsTheReportWithOrWithoutIssuesAndCopiesIt) {
    const auto e = employee(ccText("分析助手"));
    openConversation(e.uuid);
    // An issue is recognised by the heading "--- 问题 (" at the start of a line. The third text
    // holds the same words in the middle of a line and so does not count, which keeps a message
    // that quotes the heading from raising a warning.
    EXPECT_FALSE(MessageAnalysisDialog::hasIssues(ccText("=== 消息序列分析 ===\n总数: 0")));
    EXPECT_TRUE(MessageAnalysisDialog::hasIssues(ccText("=== 分析 ===\n--- 问题 (2) ---\n1. 缺少工具结果")));
    EXPECT_FALSE(MessageAnalysisDialog::hasIssues(ccText("说明：--- 问题 (2) --- 不在行首")));

    // Started without being waited for, as the test itself has to go on, look at the dialog this
    // opens and close it.
    fireAndForget(header()->handleMenuValue(QStringLiteral("analyze")));
    QLabel *banner = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (banner = window->window.findChild<QLabel *>(QStringLiteral("analysisBannerText"))) && banner->isVisible(); }));
    EXPECT_EQ(banner->text(), ccText("消息序列正常 (0 条消息)"));
    auto *frame = kit_test::shownInPopups<DesktopDialogFrame>(window->window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->settings().icon, QStringLiteral("circle-check"));
    EXPECT_EQ(frame->settings().width, 600);
    EXPECT_EQ(frame->settings().height, 500.0);
    closeDesktopDialog(banner);
    // The first dialog must be gone before the second opens, or the next lookup among the popups
    // could return the old frame.
    ASSERT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<DesktopDialogFrame>(window->window); }));

    const QString report = ccText("=== 消息序列分析 ===\n--- 问题 (1) ---\n1. 工具调用 call_1 没有结果");
    // The dialog is given its result directly, so the warning can be shown without building a
    // faulty conversation. The 7 passed along does not appear in the warning text, unlike the
    // count in the normal banner.
    fireAndForget(MessageAnalysisDialog::show(header(), true, 7, report));
    ASSERT_TRUE(waitUntil([&] { return (frame = kit_test::shownInPopups<DesktopDialogFrame>(window->window)); }));
    banner = frame->findChild<QLabel *>(QStringLiteral("analysisBannerText"));
    EXPECT_EQ(banner->text(), ccText("发现消息序列异常"));
    EXPECT_EQ(frame->settings().icon, QStringLiteral("triangle-alert"));
    auto *copy = frame->findChild<DesktopButton *>(QStringLiteral("copyReportButton"));
    window->click(copy);
    // The clipboard holds the report unchanged, without the banner text.
    EXPECT_EQ(QApplication::clipboard()->text(), report);
    ASSERT_TRUE(waitUntil([&] { return shownToasts().contains(ccText("报告已复制到剪贴板")); }));
}

TEST_F(EmployeeChatHeaderTest, TheDetailPanelButtonTogglesThePanelAndIsMadeAgainForTheNewState) {
    const auto e = employee(ccText("面板助手"));
    openConversation(e.uuid);
    // This pointer is good up to the click. The button is made again for the new state, so from
    // then on the test asks the header for it each time.
    DesktopButton *closed = header()->detailPanelButton();
    EXPECT_EQ(closed->objectName(), QStringLiteral("detail-panel-button-false"));
    EXPECT_EQ(closed->settings().tooltip, ccText("展开详情面板"));
    window->click(closed);
    // The button is tested for null before its name is read, since a poll can fall between the old
    // button and the new one. The object name carries the state, which tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return header()->detailPanelButton() && header()->detailPanelButton()->objectName() == u"detail-panel-button-true"; }));
    EXPECT_TRUE(tab()->detailPanelController()->isPanelOpen);
    EXPECT_EQ(header()->detailPanelButton()->settings().tooltip, ccText("折叠详情面板"));
    EXPECT_TRUE(header()->detailPanelButton()->findChild<QWidget *>(QStringLiteral("detail-panel-icon-true")));
}

TEST_F(EmployeeChatHeaderTest, StatusIndicatorsFollowEachMessageStatus) {
    const DesktopTheme theme = currentDesktopTheme();
    using S = MessageProcessingStatus;
    // tap says whether a handler is given and tappable what the indicator should make of it. Error
    // text follows the label after " - " and is cut at 20 characters: the text of exactly 20 stays
    // whole, while the one of 21 loses its X and gets "...". The tooltip keeps the full text in
    // both cases.
    struct Case {
        S status;
        const char *error;
        bool tap;
        const char *label;
        const char *icon;
        bool retryIcon, tappable, pulses;
        const char *tooltip;
    } cases[] = {
        {S::queued, "", true, "排队中", "clock", false, true, false, ""},
        {S::processing, "", false, "处理中...", "spinner", false, false, true, ""},
        {S::completed, "", false, "已完成", "circle-check", false, false, false, ""},
        {S::failed, "", true, "失败", "triangle-alert", true, true, false, ""},
        {S::failed, "一二三四五六七八九十一二三四五六七八九十", true, "失败 - 一二三四五六七八九十一二三四五六七八九十", "triangle-alert", true, true, false,
         "一二三四五六七八九十一二三四五六七八九十"},
        {S::failed, "一二三四五六七八九十一二三四五六七八九十X", true, "失败 - 一二三四五六七八九十一二三四五六七八九十...", "triangle-alert", true, true,
         false, "一二三四五六七八九十一二三四五六七八九十X"},
        {S::interrupted, "", false, "已打断", "triangle-alert", false, false, false, ""},
        {S::revoked, "", false, "已撤回", "undo", false, false, false, ""},
        {S::exhausted, "额度用完", false, "重试耗尽 - 额度用完", "triangle-alert", false, false, false, "额度用完"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        int taps = 0;
        MessageStatusIndicatorInputs in;
        in.status = c.status;
        // An empty string in the table leaves errorText unset, which is the case of a message
        // without an error.
        if (*c.error)
            in.errorText = ccText(c.error);
        if (c.tap)
            in.onTap = [&taps] { ++taps; };
        MessageStatusIndicator indicator(in);
        // The click below names no position, and QTest then presses the middle of the widget, so
        // the indicator needs its proper size first.
        indicator.resize(indicator.sizeHint());
        const auto config = MessageStatusIndicator::configFor(in, theme);
        EXPECT_EQ(config.label, ccText(c.label));
        EXPECT_EQ(config.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(config.backgroundColor, config.color);
        EXPECT_EQ(indicator.showsRetryIcon(), c.retryIcon);
        EXPECT_EQ(indicator.isTappable(), c.tappable);
        EXPECT_EQ(indicator.isPulsing(), c.pulses);
        EXPECT_EQ(indicator.toolTip(), ccText(c.tooltip));
        QTest::mouseClick(&indicator, Qt::LeftButton);
        // The click is sent in every case. A status that is not tappable must leave the counter at
        // 0.
        EXPECT_EQ(taps, c.tappable ? 1 : 0);
    }
    // The retry text and detail of a retrying message; the pulse kept across the change to
    // processing and dropped after.
    MessageStatusIndicatorInputs retrying{S::retrying, ccText("超时"), ccText("正在重试2/5..."), ccText("第 2 次：连接超时")};
    MessageStatusIndicator indicator(retrying);
    EXPECT_EQ(indicator.labelText(), ccText("正在重试2/5..."));
    EXPECT_EQ(indicator.toolTip(), ccText("第 2 次：连接超时"));
    StatusAnimation *pulse = indicator.pulse();
    ASSERT_TRUE(pulse);
    indicator.setInputs({S::processing});
    // Compared by address: a different object would mean that the animation had been made anew and
    // the pulse had started over.
    EXPECT_EQ(indicator.pulse(), pulse);
    indicator.setInputs({S::completed});
    EXPECT_FALSE(indicator.isPulsing());
    // The pulse runs between 0.06 and 0.14.
    EXPECT_NEAR(MessageStatusIndicator::pulseAlpha(0), 0.06, 1e-9);
    EXPECT_NEAR(MessageStatusIndicator::pulseAlpha(0.5), 0.14, 1e-9);
    // Halfway up after a quarter of the cycle: 0.06 + 0.08 / 2 = 0.10. The top comes at 0.5.
    EXPECT_NEAR(MessageStatusIndicator::pulseAlpha(0.25), 0.10, 1e-9);
}

TEST_F(EmployeeChatHeaderTest, AFileMessageIsLocalWhenItNamesNoDeviceOrThisOne) {
    const auto e = employee(ccText("文件来源助手"));
    auto &loadedChat = loaded(e.uuid);
    // Made but not loaded, so this controller has no device client to compare a device id with.
    auto &unloaded = controller(e.uuid);
    // Metadata is present in each message made here. std::nullopt leaves the key out, while
    // QString() stores the key with an empty value, so the two ways of naming no device are tested
    // apart.
    auto file = [](std::optional<QString> from, ChatMessageType type = ChatMessageType::file) {
        ChatMessage m;
        m.type = type;
        m.metadata = Json::object();
        if (from)
            (*m.metadata)["fromDeviceId"] = *from;
        return m;
    };
    // The type is decided first: a text message is not a local file whatever its metadata says. A
    // file that names no device is local even without a device client. One that names a device
    // needs the client's own id to match, so on the controller without a client even this device's
    // id gives false.
    struct Case {
        const char *name;
        ChatViewControllerBase *chat;
        ChatMessage message;
        bool local;
    } cases[] = {
        {"no device named", &loadedChat, file(std::nullopt), true},
        {"an empty device", &loadedChat, file(QString()), true},
        {"this device", &loadedChat, file(spaceId), true},
        {"another device", &loadedChat, file(QStringLiteral("device-other")), false},
        {"no device client, a device named", &unloaded, file(spaceId), false},
        {"no device client, none named", &unloaded, file(std::nullopt), true},
        {"not a file", &loadedChat, file(std::nullopt, ChatMessageType::text), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.chat->isLocalFileMessage(c.message), c.local) << c.name;
}

} // namespace

namespace {

TEST_F(EmployeeChatHeaderTest, TheDeviceChipReadsUnboundOrRemoteAndAnEntryWithoutANameShowsItsAddress) {
    pilot::AiEmployeeEntity unbound = employee(ccText("未绑定助手"));
    unbound.currentDeviceId = QString();
    // The changed record is saved before a controller is made for it, so that the header loads the
    // new device binding.
    run(client->employeeManager().saveEmployee(unbound));
    pilot::AiEmployeeEntity away = employee(ccText("远程助手"));
    // No device with this id is known here, so the chip falls back to the general text for a
    // remote device. With a known device it shows that device's name, as the switch test below
    // expects.
    away.currentDeviceId = QStringLiteral("device-gone");
    run(client->employeeManager().saveEmployee(away));
    const auto here = employee(ccText("本机助手"));
    struct Case {
        QString id;
        const char *label;
        const char *icon;
    } cases[] = {{here.uuid, "本机使用", "smartphone"}, {unbound.uuid, "未绑定", "monitor"}, {away.uuid, "远程设备", "monitor"}};
    kit_test::KitWindow w(QSize(900, 120));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto &chat = controller(c.id);
        auto *header = new EmployeeChatHeader(&chat, {}, &w.window);
        header->resize(900, EmployeeChatHeader::kHeight);
        header->show();
        // This check and the next run before waitUntil gives the record time to load, so they see
        // the header's first state: a general name and no chip.
        EXPECT_EQ(header->nameText(), ccText("AI伙伴"));
        EXPECT_EQ(header->deviceChip(), nullptr) << "no chip before the record is loaded";
        ASSERT_TRUE(waitUntil([&] { return header->employee().has_value(); }));
        EXPECT_EQ(header->deviceLabel(), ccText(c.label));
        EXPECT_EQ(header->deviceIcon(), QString::fromLatin1(c.icon));
        EXPECT_TRUE(header->deviceChip());
        // Each case makes its own header in the same window, and it is removed before the next is
        // laid over its place.
        delete header;
    }
    struct EntryCase {
        // The label falls back in two steps: the name, then the address, then a fixed text when
        // both are empty.
        const char *name, *ip, *label;
    } entries[] = {{"客厅电脑", "192.0.2.7", "客厅电脑"}, {"", "192.0.2.8", "192.0.2.8"}, {"", "", "未知设备"}};
    for (const EntryCase &c : entries)
        EXPECT_EQ((DeviceSwitchDialog::Entry{QStringLiteral("d"), ccText(c.name), QString::fromLatin1(c.ip)}.label()), ccText(c.label));
}

// The page of this device beside a second device, both joined to a LAN hub on 127.0.0.1.
class DeviceSwitchTest : public ChatStackTest {
protected:
    void SetUp() override {
        // Calls the set-up of ServiceTest directly and skips that of ChatStackTest, because the
        // device client has to be set up with the hub's address. The slots and paths are therefore
        // prepared here by hand.
        ServiceTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        workPath = workDir.path();
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system pick a free port, so runs side by side do not collide. join()
        // asks the hub for the port it got, and so the hub must be started first.
        run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        // getInstance hands out clients by id, so a fresh id keeps the second device apart from
        // one used by an earlier test.
        otherId = QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        client = &join(spaceId, agentDir.path());
        other = &join(otherId, otherDir.path());
        run(other->updateDeviceInfo(pilot::DeviceInfoConfig{ccText("书房电脑 🖥️")}));
        // Each client learns of the other in its own time, so both directions are waited for. If
        // just one side knew the other, the dialog's list could come up short.
        ASSERT_TRUE(waitUntil([&] { return sees(*client, otherId) && sees(*other, spaceId); }));
        installComposerChatSelectors();
        // The slots are shared by the whole process, so they are set back to known values here and
        // again in TearDown, and a replacement made in one test does not reach the next.
        MessageTabChatSlots::instance() = MessageTabChatSlots::desktopChat();
        DesktopAiEmployeeSlots::instance() = {};
        DesktopEmployeeChatSlots::instance() = {};
    }
    void TearDown() override {
        // The static switcher outlives a test. If an ASSERT ends the test while the failing one is
        // installed, this line keeps it from the next test.
        DeviceSwitchDialog::switcher = nullptr;
        // Taken down from the top: the page and window first, then the controllers they show, then
        // the agent proxies, the clients and at last the hub. Each layer goes while what it uses
        // is still there.
        delete page;
        window.reset();
        test::pump(20ms);
        DesktopEmployeeChatSlots::instance() = {};
        MessageTabChatSlots::instance() = MessageTabChatSlots::desktopChat();
        for (auto *c : controllers)
            if (!c->isDisposed())
                c->onDispose();
        qDeleteAll(controllers);
        controllers.clear();
        for (const QString &id : employees) {
            // The proxy is destroyed on both devices, since an employee that was moved can have
            // one on either side.
            run(client->destroyAgentProxy(id));
            run(other->destroyAgentProxy(id));
        }
        for (pilot::DeviceClient *c : {client, other})
            if (c)
                run(c->disconnect());
        run(hub->stop());
        ServiceTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        // The hub's key has to be stored under this client's key name before connect(), as the
        // client joins with it. The client returned belongs to getInstance, so the test
        // disconnects it but does not delete it.
        run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &c = pilot::DeviceClient::getInstance(id);
        run(c.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), ccText("本机")}));
        run(c.connect());
        return c;
    }
    // Asks for the online devices once and does not wait; SetUp polls it until the answer is yes.
    static bool sees(pilot::DeviceClient &c, const QString &id) {
        for (const pilot::LanDeviceInfo &d : run(c.getOnlineDevices()))
            if (d.id == id)
                return true;
        return false;
    }
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    QTemporaryDir hubFiles, otherDir;
    QString otherId;
    pilot::DeviceClient *other = nullptr;
};

TEST_F(DeviceSwitchTest, TheEmployeeMovesToTheOtherDeviceAndTheOpenConversationFollowsIt) {
    const auto e = employee(ccText("迁移助手"));
    openConversation(e.uuid);
    EmployeeChatHeader *header = view()->header();
    ASSERT_TRUE(waitUntil([&] { return header->deviceChip() != nullptr; }));
    EXPECT_EQ(header->deviceLabel(), ccText("本机使用"));
    // Kept for the end of the test, where a different proxy shows that the open conversation has
    // let go of the agent on this device.
    const auto firstProxy = chat()->agentProxy();

    window->click(header->deviceChip());
    DeviceSwitchDialog *dialog = nullptr;
    // The dialog appears before its list is ready, so the wait also covers the loading; before
    // that there would be no options to click.
    ASSERT_TRUE(waitUntil([&] { return (dialog = kit_test::shownInPopups<DeviceSwitchDialog>(window->window)) && !dialog->isLoading(); }));
    // The card grows from its spinner to the list: its options are clicked where they end up.
    window->settle();
    EXPECT_EQ(dialog->optionIds(), (QStringList{spaceId, otherId})) << "this device is listed once";
    QWidget *mine = dialog->option(spaceId);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->property("current").toBool());
    EXPECT_TRUE(mine->findChild<QLabel *>(QStringLiteral("currentBadge")));
    EXPECT_EQ(mine->findChild<QLabel *>(QStringLiteral("optionLabel"))->text(), ccText("本机"));
    QWidget *theirs = dialog->option(otherId);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->findChild<QLabel *>(QStringLiteral("optionLabel"))->text(), ccText("书房电脑 🖥️"));
    // A click on the current device must do nothing. The short pump gives a wrongly accepted
    // choice time to close the dialog before it is looked for again.
    window->click(mine);
    test::pump(50ms);
    ASSERT_TRUE(kit_test::shownInPopups<DeviceSwitchDialog>(window->window)) << "the current device cannot be chosen";

    // A switch that fails says so and leaves the dialog open.
    DeviceSwitchDialog::switcher = [](pilot::AiEmployeeEntity, QString) -> QCoro::Task<> {
        throw std::runtime_error("磁盘已满");
        // Not reached, but needed: co_return makes this lambda a coroutine, so the exception is
        // kept in the task and comes out where the task is awaited. Without it the lambda would be
        // a plain function and throw at the call itself.
        co_return;
    };
    // Asks the screen what lies at the middle of the option. It has to be the option or the child
    // at that point; childAt gives null where there is no child, hence the fallback. If the card
    // had not grown, something else would be found and the click below would miss.
    EXPECT_EQ(QApplication::widgetAt(theirs->mapToGlobal(theirs->rect().center())), theirs->childAt(theirs->rect().center())
                                                                                           ? theirs->childAt(theirs->rect().center())
                                                                                           : theirs)
        << "the card grew for the list";
    window->click(theirs);
    ASSERT_TRUE(waitUntil([&] { return shownToasts().contains(ccText("切换设备失败: 磁盘已满")); })) << shownToasts().join(u'|').toStdString();
    EXPECT_TRUE(kit_test::shownInPopups<DeviceSwitchDialog>(window->window));

    // With no replacement set, the dialog goes through the real switch again. The same dialog is
    // used, so this also shows that it can be tried again after a failure.
    DeviceSwitchDialog::switcher = nullptr;
    window->click(dialog->option(otherId));
    ASSERT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<DeviceSwitchDialog>(window->window); }, 20s));
    // The name shown comes from the other device's own info, set in SetUp, and reaches the header
    // without the conversation being opened again.
    ASSERT_TRUE(waitUntil([&] { return header->deviceLabel() == ccText("书房电脑 🖥️"); }, 20s)) << header->deviceLabel().toStdString();
    EXPECT_EQ(header->deviceIcon(), QStringLiteral("monitor"));
    // The null test covers the time between the two proxies, when the page may have none.
    ASSERT_TRUE(waitUntil([&] { return chat()->agentProxy() && chat()->agentProxy() != firstProxy; }, 20s));
    EXPECT_EQ(chat()->employee()->currentDeviceId, otherId);
    // Read from the second device's own store, so the change is shown to have gone over the hub
    // and not just into this device's copy.
    EXPECT_TRUE(run(other->employeeManager().getEmployee(e.uuid)).has_value()) << "the record reached the other device";
}

} // namespace
