/*
 * Runs an AI employee through a fixed list of questions against a scripted model server and keeps
 * the resulting conversation for the debug pages. The first current() call in a screenshot run
 * starts one background coroutine, which creates the employee, opens a chat, asks the questions in
 * turn and stores the result in the static ProgramRun. Callers poll current() for that result and
 * settled() for whether waiting still makes sense. The last question is left with its web fetch
 * pending on purpose, so the result includes a tool call at work.
 */
#include "debug/ai/ai_messages_debug_run.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "core/space/space_util.h"
#include "core/screenshot/auto_screenshot.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <chrono>

namespace zorv {

namespace {

// The limit applies to each wait, not to the run: three questions may take up to 90 seconds of
// waiting together.
constexpr qint64 kTurnLimitMs = 30000;

bool debugRunIsFetch(const ToolCallEntry &t) { return t.callMessage().functionName.value_or(QString()) == u"web_fetch"; }

// Every group, the current one last.
QList<const MessageGroup *> debugRunGroups(const GroupedMessages &grouped) {
    // The pointers lead into `grouped`, which must outlive the list; a caller that keeps a group
    // has to copy it.
    QList<const MessageGroup *> all;
    for (const MessageGroup &g : grouped.groups)
        all << &g;
    if (grouped.currentGroup)
        all << &*grouped.currentGroup;
    return all;
}

// Until `done` holds or the chat goes; false on the chat going or after 30 s.
QCoro::Task<bool> debugRunWait(QPointer<ChatControllerBase> chat, std::function<bool(const ChatControllerBase &)> done) {
    QElapsedTimer waited;
    waited.start();
    // The chat can go during the sleep, so it is tested on each round before `done` gets a
    // reference to it. `done` is also tried before the clock, so a turn that ended during the last
    // sleep still counts.
    while (chat && !done(*chat)) {
        if (waited.elapsed() > kTurnLimitMs)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return bool(chat);
}

// The employee answered `question`: it is the last user text, something of the assistant's
// came after it and the employee is idle again.
bool debugRunTurnEnded(const ChatControllerBase &chat, const QString &question) {
    // Idle alone isn't enough, as the chat may also be idle before the question is in the list.
    if (chat.chatWindowStatus() != ChatWindowStatus::idle || chat.isSending())
        return false;
    const QList<ChatMessage> &all = chat.messages();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        const ChatMessage &m = all[i];
        // The search from the end stops at the last user text. With [q1, a1, q2] it finds q2 at
        // index 2, and 2 + 1 < 3 fails, so the turn is open; one more message makes it 3 < 4 and
        // the turn has ended. If q2 isn't listed yet, q1 is found and doesn't match.
        if (m.role == ChatMessageRole::user && m.type == ChatMessageType::text)
            return m.content == question && i + 1 < all.size();
    }
    return false;
}

// `started` is set once and never cleared, so a failed run isn't tried again. The folder lives
// here because QTemporaryDir removes its directory when destroyed, and the employee works inside
// it.
struct ProgramRun {
    bool started = false;
    bool failed = false;
    std::optional<AiMessagesDebugConversation> conversation;
    std::unique_ptr<QTemporaryDir> folder;
};

// One run for the whole program: pages opened later get the same conversation.
ProgramRun &programRun() {
    static ProgramRun run;
    return run;
}

QCoro::Task<> startProgramRun(QString modelUrl) {
    ProgramRun &run = programRun();
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty()) {
        AILogger::info(QStringLiteral("[AiMessagesDebugPage] 没有当前空间，无法运行员工"));
        run.failed = true;
        co_return;
    }
    // Nobody awaits this coroutine, so an exception has to end here as `failed`. Otherwise
    // settled() would stay false and a waiting page would poll on.
    try {
        run.folder = std::make_unique<QTemporaryDir>();
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        if (!client.isInitialized()) {
            auto starting = client.initialize(pilot::DeviceClientConfig{run.folder->path(), QString(), 9090, std::nullopt});
            co_await std::move(starting);
        }
        const QString work = run.folder->path() + QStringLiteral("/项目");
        QDir().mkpath(work);
        auto creating = AiMessagesDebugRun::createEmployee(spaceId, modelUrl, work);
        const QString employeeId = co_await std::move(creating);
        auto session = client.sessionManager().getOrCreateSession(employeeId);
        co_await std::move(session);
        // The chat that asks lives until the program quits (the pages' bubbles use it), and
        // goes before the services it uses.
        const QString sessionId = QStringLiteral("session-") + employeeId;
        // A QPointer because the chat may be deleted during one of the waits below.
        QPointer<ChatControllerBase> asking = new desktop::ChatViewController(employeeId, sessionId);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, asking, [asking] {
            if (asking) {
                asking->onDispose();
                delete asking.data();
            }
        });
        auto loading = asking->loadSession();
        co_await std::move(loading);
        auto conversing = AiMessagesDebugRun::converse(asking);
        bool ready = co_await std::move(conversing);
        // The summary cards are read through a second controller that loads the same session
        // afresh, and are copied before it is disposed. The asking chat stays as it is, with its
        // fetch still pending.
        QList<MessageGroup> cards;
        if (ready) {
            auto reading = std::make_unique<desktop::ChatViewController>(employeeId, sessionId);
            auto reloading = reading->loadSession();
            co_await std::move(reloading);
            cards = AiMessagesDebugRun::summaryCards(reading->groupedMessages());
            reading->onDispose();
        }
        // The chat is checked again because reloading waited in between. The conversation is
        // stored in one step at the end, so current() never gives out a half-finished one.
        if (ready && asking) {
            run.conversation = AiMessagesDebugRun::take(*asking, cards);
        } else {
            AILogger::info(QStringLiteral("[AiMessagesDebugPage] 员工对话没有按脚本进行"));
            run.failed = true;
        }
    } catch (...) {
        AILogger::info(QStringLiteral("[AiMessagesDebugPage] 员工对话失败: ") + describeException(std::current_exception()).text);
        run.failed = true;
    }
}

} // namespace

// The order matters: converse expects the last question to lead to a web fetch that stays pending,
// and the ones before it to be answered in full.
QStringList AiMessagesDebugRun::questions() {
    return {QStringLiteral("帮我整理一下本周的工作：建好待办、规格说明和文档分组，再看看周报草稿 📝"),
            QStringLiteral("再统计一下任务完成情况"), QStringLiteral("顺便看一下同步服务的状态页")};
}

// Keeps scheme, host and port and replaces the rest, so a model URL with the path "/v1" and a
// query gives "/debug/held-page" on the same server.
QString AiMessagesDebugRun::heldPageUrl(const QString &modelUrl) {
    const QUrl base(modelUrl);
    return base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
           QStringLiteral("/debug/held-page");
}

QCoro::Task<QString> AiMessagesDebugRun::createEmployee(QString spaceId, QString modelUrl, QString workPath) {
    pilot::AiEmployeeEntity e;
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.name = QStringLiteral("周报助手");
    e.description = QStringLiteral("整理每周工作的 AI 员工");
    // Ollama's form needs no key: a stored key is sealed through the system keyring, which a
    // screenshot run may lack.
    e.provider = QStringLiteral("ollama");
    e.model = QStringLiteral("fake-model");
    e.apiBaseUrl = modelUrl;
    e.systemPrompt = QStringLiteral("你是一名细心的周报助手");
    e.workPath = workPath;
    e.deviceId = spaceId;
    e.currentDeviceId = spaceId;
    // The rule matches this one URL. escape() makes its dots literal and the anchors keep out
    // longer addresses that merely contain it. It uses the same heldPageUrl as the page itself, so
    // the two can't drift apart.
    pilot::PermissionRule mayFetch;
    mayFetch.tool = QStringLiteral("web_fetch");
    mayFetch.arg = QStringLiteral("url");
    mayFetch.pattern = QStringLiteral("^") + QRegularExpression::escape(heldPageUrl(modelUrl)) + QStringLiteral("$");
    mayFetch.mode = pilot::PermissionMatchMode::regex;
    e.permissionConfig = pilot::PermissionConfig().addWhitelistRule(mayFetch).toJsonString();
    auto saving = pilot::DeviceClient::getInstance(spaceId).employeeManager().createEmployee(e);
    co_await std::move(saving);
    co_return QString(e.uuid);
}

// Questions go out one at a time, each after the turn before it has ended. A turn that fails or
// runs out of time ends the whole conversation with false, and the remaining questions are not
// sent.
QCoro::Task<bool> AiMessagesDebugRun::converse(QPointer<ChatControllerBase> chat) {
    const QStringList asked = questions();
    for (qsizetype i = 0; i < asked.size(); ++i) {
        if (!chat)
            co_return false;
        auto sending = chat->sendMessage(asked[i]);
        co_await std::move(sending);
        const QString question = asked[i];
        const bool last = i + 1 == asked.size();
        // The question is captured by value, since the check is run many times across suspensions.
        // The last turn is done when its fetch is pending; waiting for idle there would run into
        // the time limit.
        std::function<bool(const ChatControllerBase &)> ended = [question, last](const ChatControllerBase &c) {
            return last ? isHeld(c.groupedMessages()) : debugRunTurnEnded(c, question);
        };
        auto waiting = debugRunWait(chat, ended);
        if (!co_await std::move(waiting)) {
            AILogger::info(QStringLiteral("[AiMessagesDebugPage] 第 %1 轮没有按时结束").arg(i + 1));
            co_return false;
        }
    }
    co_return true;
}

// Returns copies, so the caller may dispose of the controller the groups came from.
QList<MessageGroup> AiMessagesDebugRun::summaryCards(const GroupedMessages &grouped) {
    QList<MessageGroup> cards;
    for (const MessageGroup *g : debugRunGroups(grouped))
        if (g->message.type == ChatMessageType::specSummary || g->message.type == ChatMessageType::todoSummary ||
            g->message.type == ChatMessageType::groupCreated)
            cards << *g;
    return cards;
}

AiMessagesDebugConversation AiMessagesDebugRun::take(ChatControllerBase &asking, const QList<MessageGroup> &cards) {
    // A snapshot of groups, sending state and usage at this moment, while the chat itself is only
    // pointed to. The cards go after the finished groups; a current group is kept separately and
    // still comes last when the page lists them.
    AiMessagesDebugConversation c{asking.groupedMessages(), asking.isSending(), asking.sessionUsage(),
                                  QPointer<ChatControllerBase>(&asking)};
    // At the end, where a conversation shows them.
    c.grouped.groups += cards;
    return c;
}

bool AiMessagesDebugRun::isHeld(const GroupedMessages &grouped) {
    for (const MessageGroup *g : debugRunGroups(grouped))
        for (const ToolCallEntry &t : g->toolCalls)
            if (debugRunIsFetch(t) && t.isPending())
                return true;
    return false;
}

const AiMessagesDebugConversation *AiMessagesDebugRun::current() {
    // A source that is set replaces the program's own run altogether, even when it returns null.
    if (source)
        return source();
    ProgramRun &run = programRun();
    const QString url = qEnvironmentVariable(modelUrlVariable);
    if (!run.started && AutoScreenshotRunner::enabled && !url.isEmpty()) {
        // Set before the start, because the coroutine runs at once up to its first wait and a
        // later poll must not start a second run.
        run.started = true;
        fireAndForget(startProgramRun(url));
    }
    // The pointer leads into the static run, whose conversation is assigned once, so it stays
    // valid between polls.
    return run.conversation ? &*run.conversation : nullptr;
}

bool AiMessagesDebugRun::settled() {
    if (source)
        return true;
    const ProgramRun &run = programRun();
    // True as well when no run was started, as without the model URL, so a page doesn't wait for
    // nothing. Call current() first, or a run that is about to start looks settled.
    return !run.started || run.failed || run.conversation;
}

} // namespace zorv
