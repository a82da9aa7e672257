/*
 * Puts the AI employee page in a real window with one employee's conversation bound, and lets a
 * test type, send and read back what is shown. openConversation must run first: it creates the
 * session, builds the page, waits for the session list, selects the employee and waits until the
 * chat has left its loading state. The accessors then walk from the page down to the chat
 * controller, thread and composer. The slot objects are singletons shared between tests, so they
 * are set on the way in and put back on the way out.
 */
#pragma once
// The AI team page on screen with a real conversation: this device's agent database and
// agent, an employee answered by the scripted LLM server on 127.0.0.1, the page's chat
// stack with the composer, and the toasts shown.
#include "../../desktop_kit/kit_test_window.h"
#include "../employee_chat/chat_controller_fixture.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_bindings.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/desktop/employee/message_tab/chat/employee_chat_view.h"
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "features/ai/desktop/employee/widget/employee_chat_header.h"
#include "features/ai/ui/chat_input_editor.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvpilot/service/session_manager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zorv::test {

using namespace std::chrono_literals;

class ChatStackTest : public ChatControllerTest {
protected:
    void SetUp() override {
        ChatControllerTest::SetUp();
        installComposerChatSelectors();
        MessageTabChatSlots::instance() = MessageTabChatSlots::desktopChat();
        DesktopAiEmployeeSlots::instance() = {};
        DesktopEmployeeChatSlots::instance() = {};
    }
    void TearDown() override {
        // The page goes before its window, and the QPointer clears itself. If no conversation was
        // opened, this deletes a null pointer, which does nothing.
        delete page;
        window.reset();
        // Gives events still queued by the deletions a chance to run while the base fixture is
        // intact.
        test::pump(std::chrono::milliseconds(20));
        DesktopEmployeeChatSlots::instance() = {};
        MessageTabChatSlots::instance() = MessageTabChatSlots::desktopChat();
        ChatControllerTest::TearDown();
    }
    // The page in a window, with the employee's conversation selected and bound. With a
    // `pageClock` the page's conversation runs on it: it moves only while this waits.
    void openConversation(const QString &employeeId, QSize size = QSize(1280, 860)) {
        run(client->sessionManager().getOrCreateSession(employeeId));
        // The clock must be set before this call, because the create hook has to be in place when
        // the page builds its chat controller. The hook holds its own shared pointer, so it does
        // not depend on the fixture's member.
        if (pageClock) {
            std::shared_ptr<pilot::AgentClock> clock = pageClock;
            MessageTabChatSlots::instance().create = [clock](const QString &employee, const QString &session,
                                                             QObject *parent) -> ui::MvcController * {
                return new desktop::ChatViewController(employee, session, clock, parent);
            };
        }
        // Each poll of the wait below moves the fake clock by 50 ms; otherwise anything timed on
        // it would stand still while the conversation loads.
        const auto tick = [this] {
            if (pageClock)
                pageClock->advance(std::chrono::milliseconds(50));
        };
        window = std::make_unique<kit_test::KitWindow>(size);
        new ui::ToastOverlay(&window->window);
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        auto *controller = new DesktopAiEmployeeController;
        page = new DesktopAiEmployeePage(controller);
        // The page takes ownership, so deleting the page in TearDown also deletes the controller.
        controller->setParent(page);
        box->addWidget(page);
        SessionListController *list = controller->messageTabController()->sessionListController();
        // Selection waits for the list's first refresh. A failed ASSERT returns from this helper
        // alone, so the calling test goes on unless it checks for a fatal failure.
        ASSERT_TRUE(waitUntil([&] { return list->completedRefreshes() >= 1; }));
        controller->selectSession(employeeId);
        // The conditions run from cheap null tests to state: controller, proxy, view, a state
        // other than loading, and no reload under way.
        ASSERT_TRUE(waitUntil([&] {
            tick();
            return chat() && chat()->agentProxy() && view() && view()->shownState() != u"loading" && !chat()->reloadBusy();
        }, 20s));
        // Hooked up after loading, so toasts raised while the page was opening are not recorded
        // through it.
        chat()->onToast = [this](const QString &t) { toasts << t; };
        window->settle();
    }
    DesktopAiEmployeeController *pageController() const { return page->pageController(); }
    MessageTabController *tab() const { return pageController()->messageTabController(); }
    // Null while no chat controller exists or when it is of another type; the wait in
    // openConversation relies on that.
    desktop::ChatViewController *chat() const {
        return dynamic_cast<desktop::ChatViewController *>(tab()->chatViewController());
    }
    DesktopEmployeeChatStack *stack() const { return page ? page->chatStack() : nullptr; }
    EmployeeChatView *view() const { return stack() ? stack()->chatView() : nullptr; }
    // Unlike view(), this does not test for null, so it needs an open conversation.
    EmployeeChatThread *thread() const { return view()->thread(); }
    ChatInputEditor *composer() const { return stack()->inputSection()->composer(); }
    // Types into the composer as the keyboard does and presses Enter.
    void typeAndSend(const QString &text) {
        composer()->editView()->setFocus(Qt::MouseFocusReason);
        // Typing waits for a caret, which focus alone does not guarantee at once.
        ASSERT_TRUE(waitUntil([&] { return composer()->controller()->cursorState.cursorPosition().has_value(); }));
        kit_test::typeText(composer()->editView(), text);
        // The composer follows the conversation's busy state with the page's next rebuild.
        ASSERT_TRUE(waitUntil([&] { return composer()->canSend(); }));
        QTest::keyClick(composer()->editView(), Qt::Key_Return);
    }
    // The texts of the toasts on screen.
    QStringList shownToasts() const {
        QStringList out;
        // Finds the labels by object name, so a renamed toast label would read here as no toast.
        for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    }
    std::unique_ptr<kit_test::KitWindow> window;
    // Clears itself when the page is deleted, which the null test in stack() depends on.
    QPointer<DesktopAiEmployeePage> page;
    std::shared_ptr<pilot::fakes::FakeAgentClock> pageClock;
};

} // namespace zorv::test
