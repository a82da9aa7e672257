/*
 * Fills the current space's agent database with made-up employees, sessions and one long
 * conversation, then shows the AI team page over it in the state a scene name asks for. Opening
 * the route makes a widget whose constructor starts a coroutine; that coroutine seeds, builds the
 * page, waits for the session list, selects the seeded conversation and applies the scene. A
 * static flag lets the seed run once per process, so later pages reuse its rows. The widget may be
 * deleted during a wait, so the coroutine checks a guarded pointer before it touches the page
 * again.
 */
#include "debug/ai/desktop_ai_employee_debug_page.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/space/space_util.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/desktop/employee/message_tab/chat/employee_chat_view.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "features/ai/desktop/employee/message_tab/list/session_list_view.h"
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace zorv {

namespace {

const QString kAiEmployeeDebugRoute = QStringLiteral("/debug/ai-employee/:scene");

// A long conversation: texts in Chinese with emoji, tool calls with results (one failed),
// created specs and to-dos, and files of both sides.
QCoro::Task<> aiEmployeeDebugConversation(QString spaceId, QString employeeId, QString folder) {
    // Sixty rounds give 166 messages: a question and a reply in each, a tool call and its result
    // group in every third, and a file in six of them.
    QList<pilot::ChatMessage> all;
    // Six hours back leaves room for the whole run: 160 timestamps of 20 s each end 3200 s after
    // the start, so no message lies in the future.
    const Moment start = Moment::now().addSeconds(-3600 * 6);
    int n = 0;
    // Each call moves the shared counter on, so the times rise by 20 s: start + 20 s, start + 40 s
    // and so on.
    auto at = [&start, &n] { return start.addSeconds(++n * 20); };
    // Reads the counter without moving it. Ids stay distinct because the kind is part of them and
    // the counter has moved on before the same kind comes round again.
    auto id = [&n](const char *kind) { return QStringLiteral("debug-%1-%2").arg(QString::fromLatin1(kind)).arg(n); };
    const QString document = folder + QStringLiteral("/接口设计说明.md");
    QFile file(document);
    // The file messages below carry this path, so the document is written to disk first. If it
    // cannot be opened, the conversation is still made.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArrayLiteral("# 接口设计\n\n错误码一览。\n"));
    file.close();
    for (int round = 0; round < 60; ++round) {
        all << pilot::ChatMessage::user(QStringLiteral("第 %1 轮：请检查登录模块的代码，并整理发现的问题 🔍").arg(round + 1), employeeId,
                                        id("user"), at());
        // Rounds 0, 3, 6 up to 57 use tools. Rounds 0, 18, 36 and 54 carry all three calls, round
        // 6 a file write and a to-do, round 9 a file write and a spec, round 3 the file write
        // alone.
        if (round % 3 == 0) {
            const QString call = QStringLiteral("call-%1").arg(round);
            QList<pilot::ToolCall> calls{{call, QStringLiteral("file_write"),
                                          Json{{"path", "/home/user/项目/审查记录.md"}, {"content", "# 审查记录"}}}};
            if (round % 6 == 0)
                calls << pilot::ToolCall{call + QStringLiteral("-todo"), QStringLiteral("todo_manage"),
                                         Json{{"action", "add"}, {"title", QStringLiteral("修复登录超时（第 %1 轮）").arg(round + 1)},
                                              {"content", QStringLiteral("会话过期后应回到登录页")}}};
            if (round % 9 == 0)
                calls << pilot::ToolCall{call + QStringLiteral("-spec"), QStringLiteral("spec_manage"),
                                         Json{{"action", "add"}, {"title", QStringLiteral("登录接口规格（第 %1 版）").arg(round / 9 + 1)},
                                              {"priority", "high"}}};
            all << pilot::ChatMessage::assistant(QString(), employeeId, id("call"), at(), std::nullopt, std::nullopt, calls);
            QList<pilot::ToolResult> results;
            // One result for each call, tied to it by the call's id. The flag is true in round 3,
            // which has a single call, so one result of the whole conversation is marked.
            for (const pilot::ToolCall &c : calls)
                results << pilot::ToolResult{c.id, QStringLiteral("已完成：%1").arg(c.name), round == 3, c.name};
            all << pilot::ChatMessage::toolResultGroup(employeeId, id("result"), results, at());
        }
        // Rounds 4, 14, 24 up to 54. This message takes no time from at(), so the counter stays
        // where it was.
        if (round % 10 == 4)
            all << pilot::ChatMessage::file(id("file"), employeeId, spaceId, pilot::MessageRole::user, id("fileid"),
                                            QStringLiteral("接口设计说明.md"), 28, QStringLiteral("0"), document, spaceId);
        all << pilot::ChatMessage::assistant(
            QStringLiteral("第 %1 轮审查完成 ✅\n\n发现 **%2** 处问题：\n\n1. 密码错误次数没有上限\n2. 会话令牌在日志中以明文出现\n3. 超时后没有回到登录页")
                .arg(round + 1)
                .arg(round % 5 + 1),
            employeeId, id("reply"), at());
    }
    auto adding = pilot::MessageStoreService::getInstance(spaceId).addMessages(spaceId, all);
    co_await std::move(adding);
}

// Made once per run, in a folder of its own.
QCoro::Task<QString> aiEmployeeDebugSeed() {
    // Both statics outlive the page. firstId stays empty until the seed has finished, so a page
    // opened while it is still running, or after it threw, gets an empty id and build() selects
    // nothing.
    static bool seeded = false;
    static QString firstId;
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    if (seeded || spaceId.isEmpty())
        co_return QString(firstId); // a copy: co_return of a named value may move out of it
    // Set before the first co_await: a second page opened while this one is suspended would
    // otherwise create the same rows again.
    seeded = true;
    // Static, so the folder lasts until the program ends; the database and the document of the
    // file messages are read long after this coroutine is done.
    static QTemporaryDir folder;
    // A client that is already running keeps its own storage, and the temporary folder then serves
    // the document alone.
    if (!client.isInitialized()) {
        auto starting = client.initialize(pilot::DeviceClientConfig{folder.path(), QString(), 9090, std::nullopt});
        co_await std::move(starting);
    }
    const QStringList names{QStringLiteral("产品经理助理（负责需求整理、评审与上线跟进的超长名字）"), QStringLiteral("代码审查员"),
                            QStringLiteral("周报撰写助手"), QStringLiteral("Translator 翻译官"), QStringLiteral("测试用例设计师"),
                            QStringLiteral("数据分析师 📊")};
    // Read once, so that a session and its summary get exactly the same time. Row i lies i * 4000
    // s back, so row 0 is the newest and row 5 is 20000 s old.
    const Moment now = Moment::now();
    QList<QString> ids;
    for (int i = 0; i < names.size(); ++i) {
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("debug-employee-%1").arg(i);
        e.name = names[i];
        e.description = QStringLiteral("负责第%1类工作的 AI 员工").arg(i + 1);
        e.deviceId = spaceId;
        e.currentDeviceId = spaceId;
        auto creating = client.employeeManager().createEmployee(e);
        co_await std::move(creating);
        ids << e.uuid;
    }
    pilot::SessionSummaryStore summaries(pilot::DatabaseManager::getInstance(spaceId));
    for (int i = 0; i < ids.size(); ++i) {
        auto getting = client.sessionManager().getOrCreateSession(ids[i]);
        pilot::AiEmployeeSessionEntity s = co_await std::move(getting);
        s.title = names[i];
        s.updateTime = now.addSeconds(-i * 4000);
        s.isPinned = i < 2 ? 1 : 0;
        auto saving = client.sessionManager().save(s);
        co_await std::move(saving);
        pilot::SessionSummaryEntity summary;
        summary.employee_id = ids[i];
        summary.device_id = spaceId;
        // The six rows get 120, 0, 99, 3, 0 and 0: three digits, two digits, one digit and none.
        // Row 1, which is the one selected, has no unread messages.
        summary.unread_count = i == 0 ? 120 : i == 2 ? 99 : i == 3 ? 3 : 0;
        summary.last_msg_id = QStringLiteral("debug-msg-%1").arg(i);
        summary.last_msg_role = QStringLiteral("assistant");
        summary.last_msg_content = i == 1 ? QStringLiteral("已完成第 3 轮代码审查，共发现 12 处需要修改的问题，详见规格说明")
                                          : QStringLiteral("好的，我来处理这个任务 😀");
        summary.last_msg_time = now.addSeconds(-i * 4000).millisecondsSinceEpoch();
        summary.update_time = now.addSeconds(-i * 4000).millisecondsSinceEpoch();
        auto upserting = summaries.upsertFromRemote(summary);
        co_await std::move(upserting);
    }
    // The second employee owns the long conversation; its id is published here, and the
    // conversation is stored before the id is returned.
    firstId = ids[1];
    auto storing = aiEmployeeDebugConversation(spaceId, firstId, folder.path());
    co_await std::move(storing);
    co_return QString(firstId);
}

class AiEmployeeDebugPage : public QWidget {
public:
    // The scene name is split at its first hyphens: "detail-dark" gives the scene "detail" and the
    // brightness "dark", while plain "detail" gives an empty brightness. A scene name here must
    // therefore hold no hyphen of its own. The layout is made before build() starts, because a
    // QCoro task runs at once up to its first real suspension and adds the page to that layout.
    explicit AiEmployeeDebugPage(const QString &scene) : _brightness(scene.section(u'-', 1, 1)) {
        setObjectName(QStringLiteral("AiEmployeeDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        fireAndForget(build(scene.section(u'-', 0, 0)));
    }

private:
    // The scene is taken by value so that the coroutine frame owns it across the waits.
    QCoro::Task<> build(QString scene) {
        // Kept in the coroutine frame, so the hold is released on whichever path the coroutine
        // ends.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        QPointer<AiEmployeeDebugPage> self(this);
        QString selected;
        // A failed seed is logged and the page is still shown, with nothing selected.
        try {
            auto seeding = aiEmployeeDebugSeed();
            selected = co_await std::move(seeding);
        } catch (...) {
            LogUtil::print(QStringLiteral("[AiEmployeeDebugPage] the fixture could not be made"));
        }
        if (!self)
            co_return;
        auto *controller = new DesktopAiEmployeeController;
        auto *page = new DesktopAiEmployeePage(controller);
        // The controller belongs to the page and the page to this widget through the layout, so
        // one check of self covers all three after a wait.
        controller->setParent(page);
        layout()->addWidget(page);
        SessionListController *list = controller->messageTabController()->sessionListController();
        QElapsedTimer clock;
        clock.start();
        // Polls every 50 ms for the first finished refresh. After 20 s it goes on regardless. The
        // check of self comes first because list is gone once the widget is.
        while (self && clock.elapsed() < 20000 && list->completedRefreshes() < 1)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self)
            co_return;
        if (!selected.isEmpty())
            controller->selectSession(selected);
        // A scene without a branch here, such as "list", keeps the plain page with its selected
        // conversation.
        if (scene == u"dialog") {
            page->sessionSection()->openNewSessionDialog();
        } else if (scene == u"narrow") {
            controller->toggleLeftPanel();
        } else if (scene == u"detail") {
            // The panel opens beside the conversation once the conversation shows.
            clock.restart();
            // Reads the chat stack anew on each poll, as the stack or its view may still be null.
            // It uses page, so the loop below tests self before calling it.
            auto shown = [&] {
                DesktopEmployeeChatStack *stack = page->chatStack();
                return stack && stack->chatView() && stack->chatView()->shownState() != u"loading";
            };
            while (self && clock.elapsed() < 20000 && !shown())
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!self)
                co_return;
            // The to-do panel is opened and awaited before the spec tab is added to the same
            // detail panel. The widget is checked again in between, because the await can suspend.
            MessageTabController *tab = controller->messageTabController();
            auto opening = tab->openTodoPanel();
            co_await std::move(opening);
            if (!self)
                co_return;
            DetailPanelController *panel = tab->detailPanelController();
            const Json spec{{"id", "debug-spec"},
                            {"title", "接口设计规格说明（第二版，含错误码）"},
                            {"createTime", Moment::now().addSeconds(-7200).millisecondsSinceEpoch()}};
            panel->openTab(DetailTab::fromSpec(spec));
        }
        if (scene == u"scrolled" && self) {
            // The middle of the conversation, once its rows are in.
            co_await QCoro::sleepFor(std::chrono::milliseconds(800));
            if (DesktopEmployeeChatStack *stack = self ? page->chatStack() : nullptr)
                if (EmployeeChatView *view = stack->chatView()) {
                    QScrollBar *bar = view->thread()->verticalScrollBar();
                    // 1600 pixels above the end: a maximum of 9000 gives 7400. With a maximum of
                    // 1000 the value would be -600, which the scroll bar clamps to its minimum.
                    bar->setValue(bar->maximum() - 1600);
                }
        }
        // Keeps the hold a little longer so that the last change can be laid out and painted.
        // Nothing of the widget is used afterwards, so no check follows.
        co_await QCoro::sleepFor(std::chrono::milliseconds(600));
    }

    DebugBrightness _brightness;
};

} // namespace

// The page is returned without a parent; the caller of the builder takes it over.
void DesktopAiEmployeeDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(kAiEmployeeDebugRoute);
    Routes::setBuilder(kAiEmployeeDebugRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new AiEmployeeDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

} // namespace zorv
