/*
 * Builds the chat page through its real route and drives it with key and touch events. A test
 * first calls open(), which creates the session, router and window and waits for the page to leave
 * its loading state; the accessors and input helpers then work on whatever page the router
 * currently shows. The chat slots are shared by the whole process, so they are emptied both before
 * and after a test.
 */
#pragma once
// The phone chat page behind its route on a 390 × 844 window, over this device's real agent
// database and agent, the employee answered by the scripted LLM server on 127.0.0.1.
#include "../../desktop_kit/kit_test_window.h"
#include "../employee_chat/chat_controller_fixture.h"
#include "core/route/routes.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "features/ai/mobile/chat/mobile_ai_chat_page.h"
#include "features/ai/mobile/chat/mobile_chat_message_list.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvpilot/service/session_manager.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>

namespace zorv::test {

class MobileChatTest : public ChatControllerTest {
protected:
    void SetUp() override {
        ChatControllerTest::SetUp();
        installComposerChatSelectors();
        installMobileAiChatRoutes();
        DesktopEmployeeChatSlots::instance() = {};
        MobileAiChatSlots::instance() = {};
    }
    void TearDown() override {
        // The window goes first because the router's view sits inside it. The short pump lets work
        // still queued by both run before the base fixture is torn down.
        window.reset();
        router.reset();
        test::pump(std::chrono::milliseconds(20));
        DesktopEmployeeChatSlots::instance() = {};
        MobileAiChatSlots::instance() = {};
        ChatControllerTest::TearDown();
    }
    // The chat page of the employee's session as the route builds it.
    void open(const QString &employeeId, QSize size = QSize(390, 844), Brightness brightness = Brightness::light) {
        run(client->sessionManager().getOrCreateSession(employeeId));
        router = std::make_unique<Router>(QStringLiteral("/mobile/ai/chat/") + employeeId);
        // Set before the view is first requested below, so the page is built with the space id
        // available.
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
        window = std::make_unique<kit_test::KitWindow>(size, brightness);
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        // Owned by the window, which is where toasts() looks for its labels.
        new ui::ToastOverlay(&window->window);
        // The order of the conditions matters: list() dereferences the page, so page() has to be
        // tested before it.
        ASSERT_TRUE(waitUntil([&] { return page() && chat() && chat()->agentProxy() && list()->shownState() != u"loading"; },
                              std::chrono::seconds(20)));
        window->settle();
    }
    // Null before open(), and also when the router's current page is of another type.
    MobileAiChatPage *page() const {
        return router && router->view() ? qobject_cast<MobileAiChatPage *>(router->view()->currentPage()) : nullptr;
    }
    mobile::ChatViewController *chat() const { return page() ? page()->chatController() : nullptr; }
    // Unlike chat(), this needs the chat page to be showing.
    MobileChatMessageList *list() const { return page()->messageList(); }
    void type(const QString &text) {
        page()->input()->setFocus(Qt::MouseFocusReason);
        kit_test::typeText(page()->input(), text);
    }
    void pressEnter() { QTest::keyClick(page()->input(), Qt::Key_Return); }
    QStringList toasts() const {
        QStringList out;
        for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    }
    // Created on first use and then shared by all tests in the process, so a touch device is
    // registered once.
    static QPointingDevice *finger() {
        static QPointingDevice *d = QTest::createTouchDevice();
        return d;
    }
    void longPress(QWidget *w) {
        const QPoint at = window->centreOf(w);
        // The temporary sends its touch when it is destroyed at the end of the statement, so the
        // press is delivered before the wait starts. Pumping for 700 ms keeps the event loop
        // running, which a hold timer needs in order to fire before the release.
        QTest::touchEvent(window->handle(), finger()).press(0, at);
        test::pump(std::chrono::milliseconds(700));
        QTest::touchEvent(window->handle(), finger()).release(0, at);
        window->settle();
    }
    QString writeFile(const QString &name, qint64 size, char fill = 'x') {
        const QString path = workDir.path() + u'/' + name;
        // Closed when the function returns, so the caller finds all the bytes on disk: size 3000
        // gives 3000 times the fill character.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, fill));
        return path;
    }
    // The user messages the agent stored for the employee, oldest first.
    QStringList userTexts() const {
        QStringList out;
        // Files sent by the user have the user role too; the type check leaves them out.
        for (const ChatMessage &m : chat()->messages())
            if (m.role == ChatMessageRole::user && m.type == ChatMessageType::text)
                out << m.content;
        return out;
    }

    // Declared before the window, so members are destroyed in the same order as in TearDown:
    // window, then router.
    std::unique_ptr<Router> router;
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace zorv::test
