// The phone chat page's device dialog on a LAN hub on 127.0.0.1 with a second device client:
// this device and the online one listed, a tap moving the employee there.
#include "../employee_mobile/mobile_employee_fixture.h"

#include "view/mobile/ai/chat/sheets/chat_popup_style.h"
#include "view/mobile/ai/chat/sheets/mobile_chat_dialogs.h"
#include "view/mobile/ai/employee/mobile_employee_list_page.h"
#include "zorvline_shared/fire_and_forget.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::mobile_test;

namespace {

class MobileChatDeviceTest : public MobileEmployeeTest {};

TEST_F(MobileChatDeviceTest, TheDialogListsTheSecondDeviceOfTheHubAndMovesTheEmployeeThere) {
    start(true);
    ASSERT_TRUE(deviceListed(otherId));
    const pilot::AiEmployeeEntity e = employee(QStringLiteral("换机助手 🖥"));
    open();
    ASSERT_TRUE(test::waitUntil([&] { return page<MobileEmployeeListPage>() != nullptr; }));
    int switched = 0;
    fireAndForget(DeviceSwitchDialogView::show(page<MobileEmployeeListPage>(), e, [&]() -> QCoro::Task<> {
        ++switched;
        co_return;
    }));
    DeviceSwitchDialogView *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = kit_test::shownInPopups<DeviceSwitchDialogView>(window->window);
        return dialog && !dialog->showsSpinner() && dialog->options().size() >= 2;
    }));
    window->settle();
    QStringList titles;
    for (ChatPopupRow *r : dialog->options())
        titles << r->title();
    ASSERT_EQ(titles.size(), 2) << titles.join(u',').toStdString();
    EXPECT_EQ(titles.first(), QStringLiteral("本机"));
    // The other device, under the name the hub knows it by.
    ChatPopupRow *there = nullptr;
    for (ChatPopupRow *r : dialog->options())
        if (r->property("deviceId").toString() == otherId)
            there = r;
    ASSERT_TRUE(there) << titles.join(u',').toStdString();
    EXPECT_FALSE(there->title().isEmpty());
    EXPECT_NE(there->title(), QStringLiteral("本机"));

    window->click(there);
    ASSERT_TRUE(test::waitUntil([&] { return switched == 1; })) << "the dialog closes and reports the switch";
    EXPECT_FALSE(kit_test::shownInPopups<DeviceSwitchDialogView>(window->window));
    const auto stored = test::run(here->employeeManager().getEmployee(e.uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentDeviceId, otherId);
    // The second device holds the employee now.
    EXPECT_TRUE(test::waitUntil([&] { return test::run(other->employeeManager().getEmployee(e.uuid)).has_value(); }));
}

} // namespace
