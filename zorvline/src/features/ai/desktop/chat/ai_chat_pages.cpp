/*
 * Connects the desktop chat screen to the app and offers a debug page that shows it in prepared
 * states. installAIChatPages() sets the page builder of the chat route and fills the static hooks
 * for the shell's chat view, the settings and the toasts. The debug page takes its state from the
 * route's scene text: it seeds sample conversations through the chat service, builds the screen,
 * waits for it to load, brings up the requested state and prints where a permission card stands.
 * That work is one coroutine, which checks after its waits that the page still exists.
 */
#include "features/ai/desktop/chat/ai_chat_pages.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/service/impl/chat_service.h"
#include "features/ai/service/permission_service.h"
#include "features/ai/desktop/chat/chat_session_view.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/desktop/chat/desktop_ai_chat_view.h"
#include "features/settings/desktop/settings_view.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

namespace zorv {

namespace {

// Also the mark by which seedChatFixture() recognises that its data is there; with another title
// the next run would seed everything again.
const QString kChatFixtureTitle = QStringLiteral("周报整理与下周计划：第四季度重点项目推进情况、风险清单和跨部门协作安排的详细讨论记录");

// Starts from a user message and then overwrites role, type and time, so any kind of plain message
// can be made with a chosen time.
ChatMessage chatFixtureMessage(ChatMessageRole role, ChatMessageType type, QString content, const Moment &at) {
    ChatMessage m = ChatMessage::user(std::move(content));
    m.role = role;
    m.type = type;
    m.createdAt = at;
    return m;
}

// Conversations with CJK and long titles, one of 200 messages with function results and an error.
QCoro::Task<> seedChatFixture() {
    // Existing sessions are searched first, so opening several debug scenes on the same data adds
    // the conversations once. The session with the marking title is filled and saved after the
    // others and then made the current one.
    ChatService &service = ChatService::instance();
    auto listing = service.getSessions();
    const QList<ChatSessionPtr> existing = co_await std::move(listing);
    for (const ChatSessionPtr &s : existing)
        if (s->title == kChatFixtureTitle)
            co_return;
    const Moment now = Moment::now();
    // Each title with its number of messages; one title occurs twice and one session stays empty.
    const QList<std::pair<QString, int>> others{{QStringLiteral("新对话"), 0},
                                                 {QStringLiteral("Rust 所有权与借用规则解释"), 3},
                                                 {QStringLiteral("新对话"), 2},
                                                 {QStringLiteral("会议纪要 🎯 产品评审"), 9}};
    int age = 1;
    for (const auto &[title, count] : others) {
        auto creating = service.createSession();
        ChatSessionPtr s = co_await std::move(creating);
        s->title = title;
        for (int i = 0; i < count; ++i)
            s->messages.append(chatFixtureMessage(i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user,
                                                  ChatMessageType::text,
                                                  i % 2 ? QStringLiteral("好的，这是第%1条回复。").arg(i)
                                                        : QStringLiteral("帮我查一下本周新建的笔记有哪些"),
                                                  now.addSeconds(-age * 3600 - i)));
        // The ages grow with the square of the position: 3, 12, 27 and 48 hours before now, so the
        // sessions fall on different days.
        s->updatedAt = now.addSeconds(-std::int64_t(age) * age * 3 * 3600);
        ++age;
        auto saving = service.saveSessionHistory(s);
        co_await std::move(saving);
    }
    auto creating = service.createSession();
    ChatSessionPtr main = co_await std::move(creating);
    main->title = kChatFixtureTitle;
    // Forty rounds of five messages, one second apart from 200 s to 1 s before now. The error
    // added after the loop carries the time now, which keeps it the newest.
    for (int i = 0; i < 200; ++i) {
        const Moment at = now.addSeconds(-200 + i);
        switch (i % 5) {
        case 0:
            main->messages.append(chatFixtureMessage(ChatMessageRole::user, ChatMessageType::text,
                                                     QStringLiteral("第%1个问题：把“项目周报”里的风险项整理成表格，并标出负责人。").arg(i / 5 + 1), at));
            break;
        case 1: {
            // The text made of time and index differs for every result, as the index never
            // repeats. The creation time is replaced afterwards by the one of this round.
            ChatMessage result = ChatMessage::functionResultMessage(
                QStringLiteral("search_notes"), QStringLiteral(R"({"count":3,"titles":["项目周报","风险清单","会议纪要"]})"),
                std::nullopt, QString::number(at.millisecondsSinceEpoch()) + u'_' + QString::number(i), false);
            result.createdAt = at;
            main->messages.append(result);
            break;
        }
        case 2:
            main->messages.append(chatFixtureMessage(
                ChatMessageRole::assistant, ChatMessageType::text,
                QStringLiteral("我找到了 3 篇相关笔记。风险项如下：\n1. 接口联调延期（负责人：王芳）\n2. 测试环境不足（负责人：李雷）\n3. 需求变更频繁 😅"), at));
            break;
        case 3:
            // A reply without any text, so the list also contains an empty message.
            main->messages.append(chatFixtureMessage(ChatMessageRole::assistant, ChatMessageType::text, QString(), at));
            break;
        default:
            main->messages.append(chatFixtureMessage(ChatMessageRole::user, ChatMessageType::text,
                                                     QStringLiteral("好的，继续。Thanks!"), at));
            break;
        }
    }
    main->messages.append(chatFixtureMessage(ChatMessageRole::assistant, ChatMessageType::error,
                                             QStringLiteral("网络连接失败，请检查网络设置"), now));
    main->updatedAt = now;
    auto saving = service.saveSessionHistory(main);
    co_await std::move(saving);
    auto switching = service.setCurrentSession(main->id);
    co_await std::move(switching);
}

// Shows one scene of the chat for captures. The scene text has up to three parts joined by "-":
// "permission-light-dark" means the state "permission", the brightness "light" at first and "dark"
// later. A missing third part leaves _switchTo empty, and no switch takes place.
class AIChatDebugPage : public QWidget {
public:
    explicit AIChatDebugPage(const QString &scene)
        : _brightness(scene.section(u'-', 1, 1)), _switchTo(scene.section(u'-', 2, 2)) {
        setObjectName(QStringLiteral("AIChatDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        fireAndForget(build(scene.section(u'-', 0, 0)));
    }

private:
    QCoro::Task<> build(QString scene) {
        // Lives in the coroutine until build() ends, on every early return as well, so the hold
        // covers the seeding, the loading and all the pauses.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        // The page can be destroyed during any co_await while this coroutine goes on. Members and
        // the plain pointers into the page may be used after a wait only once self has been
        // tested.
        QPointer<AIChatDebugPage> self(this);
        auto seeding = seedChatFixture();
        co_await std::move(seeding);
        if (!self)
            co_return;
        QWidget *screen = nullptr;
        if (scene == u"frame") {
            // Static, so it has to be set before the wrapper is built.
            DesktopPageWrapper::rememberedPanelWidth = 460;
            auto *body = new QLabel(QStringLiteral("笔记页面"));
            body->setAlignment(Qt::AlignCenter);
            DesktopPageWrapper::Settings s;
            s.body = body;
            s.breadcrumbTitles = {QStringLiteral("笔记")};
            screen = new DesktopPageWrapper(s);
        } else {
            screen = buildDesktopAIChatScreen();
        }
        layout()->addWidget(screen);
        // findChild() looks only at descendants, so the screen itself is tried as well when it is
        // the view.
        auto *view = screen->findChild<DesktopAIChatView *>();
        if (!view)
            view = qobject_cast<DesktopAIChatView *>(screen);
        QElapsedTimer clock;
        clock.start();
        // Loading is finished when either the session view or the empty screen exists. This looks
        // every 50 ms and goes on after 20 s even if neither came, which is why sessionView() is
        // tested again further down.
        while (self && view && clock.elapsed() < 20000 && !view->sessionView() && !view->emptyScreen())
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self || !view)
            co_return;
        if (scene == u"empty") {
            DesktopAIChatController *c = view->chatController();
            // Deleting the current session is what leads to the empty state; the view is refreshed
            // afterwards if the page is still there.
            if (ChatSessionPtr current = c->currentSession()) {
                auto deleting = c->chatService().deleteSession(current->id);
                co_await std::move(deleting);
            }
            if (self)
                c->updateView();
        } else if (scene == u"permission") {
            Json args = Json::object();
            args["noteId"] = "note-42";
            args["title"] = "项目周报";
            auto checking = PermissionService::instance().checkPermission(
                QStringLiteral("update_note"), args, std::nullopt, view->chatController()->currentSession()->id);
            co_await std::move(checking);
        } else if (scene == u"menu") {
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            if (self)
                view->openMenu();
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(600));
        // Scrolls to the newest message, after the pause has given the list time to lay itself
        // out.
        if (self && view->sessionView())
            view->sessionView()->list()->verticalScrollBar()->setValue(view->sessionView()->list()->verticalScrollBar()->maximum());
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        // A third part of the scene ("permission-light-dark") switches the brightness while the
        // card is shown.
        if (!_switchTo.isEmpty()) {
            _switched.emplace(_switchTo);
            co_await QCoro::sleepFor(std::chrono::milliseconds(600));
            if (!self)
                co_return;
        }
        // Where the card shown stands in the window, for the captures' checks (the fixture's
        // earlier requests may lie above it, out of view). On a busy machine the newest card can
        // still be laying itself out after the pauses above: the list is kept at its end and the
        // card named once its place stays the same over two looks in a row.
        const auto shownCard = [this]() -> PermissionRequestCard * {
            // Picks the card with the largest area inside the window. A card of 400 x 200 with 50
            // px showing counts 20000 and loses to a whole one of 400 x 120 with 48000. A card
            // entirely outside has area 0 and is never chosen, so the result can be null.
            PermissionRequestCard *card = nullptr;
            int shown = 0;
            for (PermissionRequestCard *candidate : findChildren<PermissionRequestCard *>()) {
                if (!candidate->isVisibleTo(window()))
                    continue;
                const QRect on = QRect(candidate->mapTo(window(), QPoint(0, 0)), candidate->size()) & window()->rect();
                if (on.width() * on.height() > shown) {
                    shown = on.width() * on.height();
                    card = candidate;
                }
            }
            return card;
        };
        // Starts as an empty rectangle, so a card can match it at the second look at the earliest.
        QRect last;
        PermissionRequestCard *card = nullptr;
        QElapsedTimer settling;
        settling.start();
        // Only the permission scenes ask for a card: the others show one from the fixture's
        // earlier requests at most, and are named at the first look.
        const bool asked = scene == u"permission";
        // Gives up after 20 s; the card found at the last look is then still printed.
        while (settling.elapsed() < 20000) {
            if (view->sessionView()) {
                QScrollBar *bar = view->sessionView()->list()->verticalScrollBar();
                // Repeated at every look, because a card that grows while it is laid out moves the
                // end of the list.
                bar->setValue(bar->maximum());
            }
            card = shownCard();
            const QRect place = card ? QRect(card->mapTo(window(), QPoint(0, 0)), card->size()) : QRect();
            // A card lower than its size hint is still growing, even if its place has not changed
            // between two looks. Without a valid hint there is nothing to compare, and the place
            // alone decides.
            const bool laidOut = card && (!card->sizeHint().isValid() || card->height() >= card->sizeHint().height());
            if ((card && laidOut && place == last) || !asked)
                break;
            last = place;
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            if (!self)
                co_return;
        }
        if (card) {
            // Printed are x, y, width and height of the card in window coordinates, then the
            // window's width and height. Without a card no line is printed.
            const QPoint at = card->mapTo(window(), QPoint(0, 0));
            LogUtil::print(QStringLiteral("[AIChatDebugPage] permission card %1 %2 %3 %4 in %5 %6")
                               .arg(at.x())
                               .arg(at.y())
                               .arg(card->width())
                               .arg(card->height())
                               .arg(window()->width())
                               .arg(window()->height()));
        }
    }

    DebugBrightness _brightness;
    QString _switchTo;
    std::optional<DebugBrightness> _switched; // goes first, giving back the page's brightness
};

} // namespace

// Has to run before the chat route is opened or one of the hooks is used, since it is what fills
// them. The route gets the screen under a title bar, the shell slot gets the bare screen with the
// shell's parent.
void installAIChatPages() {
    installAssistantChatParts();
    Routes::setBuilder(QStringLiteral("/ai/chat"), [](QWidget *, const RouteState &) -> QWidget * {
        // The page under the window's title bar (its buttons, the workspaces and the drag area).
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("DesktopAIChatPage"));
        auto *box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(new ZorvAppBar({}));
        box->addWidget(buildDesktopAIChatScreen(), 1);
        return page;
    });
    ShellViewSlots::aiChatView = [](QWidget *parent) { return buildDesktopAIChatScreen(parent); };
    DesktopAIChatController::settingsOpener = [](QWidget *context) { return SettingsView::show(context, QStringLiteral("AI")); };
    DesktopAIChatController::toast = [](QWidget *context, const QString &text) {
        // Without a context or an overlay the text is dropped. The label is created after this
        // check, so none is left behind without an owner.
        ui::ToastOverlay *overlay = context ? ui::ToastOverlay::of(context) : nullptr;
        if (!overlay)
            return;
        auto *label = new QLabel(text);
        label->setStyleSheet(QStringLiteral("background: rgba(30,30,30,0.92); color: white; border-radius: 8px; padding: 8px 14px;"));
        // The label is in no layout, so it takes the size of its text here before it is shown for
        // 2.5 s.
        label->adjustSize();
        overlay->showToast(label, std::chrono::milliseconds(2500));
    };
}

// The same route pattern goes to the table and to the builder, so both must keep using one
// constant. Its path parameter "scene" is the text the debug page splits.
void AIChatDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new AIChatDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

} // namespace zorv
