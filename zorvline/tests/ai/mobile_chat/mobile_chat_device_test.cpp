// The phone chat page on a LAN hub on 127.0.0.1 with a second device client: the device dialog
// listing the online device, a tap moving the employee there; a resend failing once the
// employee's device has left.
#include "../employee_mobile/mobile_employee_fixture.h"

#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/mobile/chat/mobile_ai_chat_page.h"
#include "features/ai/mobile/chat/sheets/chat_popup_style.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_dialogs.h"
#include "features/ai/mobile/employee/mobile_employee_list_page.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/service/session_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::mobile_test;

namespace {

// Runs the phone pages of one device client against a hub that a second one has joined. One case
// opens the device dialog over the employee list, picks the other device's row, then reads the
// employee record from both sides. The other creates the employee already placed on the second
// device, so the chat page talks to a non-local agent proxy, and takes that device off the hub
// before calling the resend callback caught from the message actions slot. Both wait until the
// other device is listed before they create an employee.
class MobileChatDeviceTest : public MobileEmployeeTest {};

TEST_F(MobileChatDeviceTest, TheDialogListsTheSecondDeviceOfTheHubAndMovesTheEmployeeThere) {
    start(true);
    ASSERT_TRUE(deviceListed(otherId));
    const pilot::AiEmployeeEntity e = employee(QStringLiteral("换机助手 🖥"));
    open();
    ASSERT_TRUE(test::waitUntil([&] { return page<MobileEmployeeListPage>() != nullptr; }));
    int switched = 0;
    // Started without waiting for its end, because this same test has to click a row while the
    // dialog is up. The callback counts through a reference to a local, which the wait for the
    // count below depends on.
    fireAndForget(DeviceSwitchDialogView::show(page<MobileEmployeeListPage>(), e, [&]() -> QCoro::Task<> {
        ++switched;
        co_return;
    }));
    DeviceSwitchDialogView *dialog = nullptr;
    // The popup is looked up afresh on each poll and stays null until it is shown, so the null
    // check has to come first. Rows count only once the spinner has gone.
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = kit_test::shownInPopups<DeviceSwitchDialogView>(window->window);
        return dialog && !dialog->showsSpinner() && dialog->options().size() >= 2;
    }));
    window->settle();
    QStringList titles;
    for (ChatPopupRow *r : dialog->options())
        titles << r->title();
    // The wait accepted two or more rows; exactly two also rules out a device listed twice.
    ASSERT_EQ(titles.size(), 2) << titles.join(u',').toStdString();
    EXPECT_EQ(titles.first(), QStringLiteral("本机"));
    // The other device, under the name the hub knows it by.
    ChatPopupRow *there = nullptr;
    // Matched by device id rather than title, since the title is whatever name the hub gives.
    for (ChatPopupRow *r : dialog->options())
        if (r->property("deviceId").toString() == otherId)
            there = r;
    ASSERT_TRUE(there) << titles.join(u',').toStdString();
    EXPECT_FALSE(there->title().isEmpty());
    EXPECT_NE(there->title(), QStringLiteral("本机"));

    window->click(there);
    ASSERT_TRUE(test::waitUntil([&] { return switched == 1; })) << "the dialog closes and reports the switch";
    EXPECT_FALSE(kit_test::shownInPopups<DeviceSwitchDialogView>(window->window));
    // Read once, without polling: this device's record must already carry the new device when the
    // callback has run. The other device's copy is polled for instead.
    const auto stored = test::run(here->employeeManager().getEmployee(e.uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentDeviceId, otherId);
    // The second device holds the employee now.
    EXPECT_TRUE(test::waitUntil([&] { return test::run(other->employeeManager().getEmployee(e.uuid)).has_value(); }));
}

// A resend of a failed message to an employee whose device has left the hub: the agent cannot
// take the message back, and the page says so.
TEST_F(MobileChatDeviceTest, AResendToADeviceThatLeftTheHubFailsWithItsToast) {
    installComposerChatSelectors();
    installMobileAiChatRoutes();
    start(true);
    ASSERT_TRUE(deviceListed(otherId));
    pilot::AiEmployeeEntity e = BaseEmployeeListController::newEmployeeRecord(std::nullopt, std::nullopt, std::nullopt,
                                                                              QStringLiteral("远程助手"));
    // Both ids are set before the record is created, so the employee never starts out on this
    // device.
    e.deviceId = otherId;
    e.currentDeviceId = otherId;
    e = test::run(here->employeeManager().createEmployee(e));
    test::run(here->sessionManager().getOrCreateSession(e.uuid));
    router = std::make_unique<Router>(QStringLiteral("/mobile/ai/chat/") + e.uuid);
    router->setCurrentSpaceIdProvider([this] { return spaceId; });
    open();
    // A proxy that exists but is local would not exercise the hub, so both conditions must hold
    // before going on.
    ASSERT_TRUE(test::waitUntil([&] {
        auto *p = page<MobileAiChatPage>();
        return p && p->chatController()->agentProxy() && !p->chatController()->agentProxy()->isLocal();
    }, std::chrono::seconds(20)));
    MobileAiChatSlots::MessageActions actions;
    // Stands in for the action sheet: nothing is shown, and the offered callbacks are kept so that
    // the test can call the resend itself.
    MobileAiChatSlots::instance().showMessageActions = [&](MobileAiChatPage *, ChatMessage, bool,
                                                           MobileAiChatSlots::MessageActions offered) -> QCoro::Task<> {
        actions = offered;
        co_return;
    };
    ChatMessage failed = ChatMessage::user(QStringLiteral("没发出去的话"));
    failed.processingStatus = MessageProcessingStatus::failed;
    test::run(page<MobileAiChatPage>()->handleMessageLongPress(failed, true));
    ASSERT_TRUE(actions.onResend) << "a failed send of one's own offers the resend";
    // Disconnected only after the resend was offered, so the failure comes from the resend and not
    // from opening the page or the long press.
    test::run(other->disconnect());
    test::run(actions.onResend());
    EXPECT_TRUE(test::waitUntil([&] { return toasts().contains(QStringLiteral("重新发送失败")); })) << toasts().join(u',').toStdString();
    MobileAiChatSlots::instance() = {};
}

} // namespace
