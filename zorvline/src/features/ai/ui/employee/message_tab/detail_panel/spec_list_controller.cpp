/*
 * Shows an employee's specs, writes status changes and deletions back to the agent, and saves a
 * spec as a note. onInit() subscribes and starts the first load; a spec event runs loadData()
 * again, which replaces the whole list. toggleSpecStatus() and deleteSpec() hand their request to
 * callAgent() and change the local list without waiting for the answer, so the list can be ahead
 * of the agent until the next load. The requests go through the proxy that a load, or a replaced
 * controller, left in agentProxy.
 */
#include "features/ai/ui/employee/message_tab/detail_panel/spec_list_controller.h"
#include "moc_spec_list_controller.cpp"

#include "features/ai/ui/employee/message_tab/detail_panel/detail_agent_events.h"
#include "features/ai/service/ai_logger.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"

#include <QPointer>

namespace zorv {

// One static function behind a reference: assigning to it changes the toast for all callers. The
// default ignores a null context.
SpecNotes::Toast &SpecNotes::toast() {
    static Toast show = [](QWidget *context, const QString &text) {
        if (context)
            showShellToast(context, text);
    };
    return show;
}

QCoro::Task<> SpecNotes::saveToNote(SpecItemData spec, QWidget *context) {
    // The widget may be destroyed during the awaits; the pointer then turns null and the default
    // toast shows nothing.
    QPointer<QWidget> guard(context);
    if (spec.content.isEmpty()) {
        toast()(guard, QStringLiteral("内容为空，无法保存"));
        co_return;
    }
    try {
        // Read once before the first await, so the note is built for and created in the same space
        // even if the current one changes meanwhile.
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        auto building = BubbleActionButtons::buildNote(spec.content, spaceId);
        std::optional<ZorvNote> note = co_await std::move(building);
        if (!note) {
            toast()(guard, QStringLiteral("保存失败"));
            co_return;
        }
        // The title comes from the spec, whatever the built note carries.
        note->title = spec.title;
        auto creating = NoteServiceImpl::getInstance(spaceId).createNote(std::move(*note));
        const std::optional<ZorvNote> created = co_await std::move(creating);
        toast()(guard, created ? QStringLiteral("已保存到笔记") : QStringLiteral("保存失败"));
    } catch (const std::exception &e) {
        toast()(guard, QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        toast()(guard, QStringLiteral("保存失败: ") + AILogger::errorText(std::current_exception()));
    }
}

// The change is at 7 * 86400 = 604800 seconds: 604799 still gives a relative text, 604800 the full
// local date. A time after `now` gives a negative difference and is relative too.
QString SpecNotes::formatDateTime(const QDateTime &time, const QDateTime &now) {
    const qint64 seconds = time.secsTo(now);
    if (seconds < 7 * 86400)
        return workItemRelativeTime(time, now);
    return time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

SpecListController::SpecListController(QObject *parent) : ui::MvcContextController(parent) {}

SpecListController::~SpecListController() = default;

void SpecListController::onInit(QWidget *, ui::MvcView *) {
    // Subscribed before the load starts, so a change made during the load brings another one.
    subscribeAgentEvents();
    fireAndForget(loadData());
}

// Takes over the state of a previous controller of the same type; one of another type is ignored.
// The subscription is not taken over but made anew, last, because it reads the employeeId just
// copied.
void SpecListController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<SpecListController *>(previous);
    if (!old)
        return;
    specs = old->specs;
    agentProxy = old->agentProxy;
    employeeId = old->employeeId;
    onSpecTap = old->onSpecTap;
    setIsLoading(old->isLoading());
    subscribeAgentEvents();
}

void SpecListController::onDispose() {
    _events.cancel();
    ui::MvcContextController::onDispose();
}

void SpecListController::subscribeAgentEvents() {
    // Cancelling first leaves one subscription however often this runs.
    _events.cancel();
    QPointer<SpecListController> self(this);
    _events = DetailAgentEvents::subscribe(QStringLiteral("SpecListController"), this, employeeId, {pilot::AgentEventType::specChanged}, [self] {
        if (self)
            fireAndForget(self->loadData());
    });
}

QCoro::Task<> SpecListController::loadData() {
    if (!employeeId || employeeId->isEmpty())
        co_return;
    QPointer<SpecListController> self(this);
    // Copied, since the member can change while the proxy is awaited.
    const QString id = *employeeId;
    std::shared_ptr<pilot::CachedAgentProxy> proxy;
    try {
        auto getting = pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getOrCreateAgentProxy(id);
        proxy = co_await std::move(getting);
    } catch (...) {
        co_return; // the list stays as it is
    }
    if (!self || !proxy)
        co_return;
    // Stored before the lists are read, so callAgent() can already use it during the load.
    agentProxy = proxy;
    // Set only once a proxy is there; the earlier returns therefore have no flag to reset.
    setIsLoading(true);
    updateView();
    try {
        auto active = proxy->getActiveSpecs();
        const QList<Json> first = co_await std::move(active);
        auto completed = proxy->getCompletedSpecs();
        const QList<Json> second = co_await std::move(completed);
        // Filled aside and moved in whole: if either request or a conversion throws, the old list
        // stays.
        QList<SpecItemData> next;
        for (const Json &m : first)
            next << SpecItemData::fromMap(m);
        for (const Json &m : second)
            next << SpecItemData::fromMap(m);
        if (self)
            self->specs = std::move(next);
    } catch (...) {
        AILogger::error(QStringLiteral("加载 Spec 列表数据失败"), std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after a failure as well, so the loading ends and completedLoads() counts failed
    // loads too, but not those that got no proxy.
    setIsLoading(false);
    ++_completedLoads;
    updateView();
}

void SpecListController::callAgent(std::function<QCoro::Task<>(std::shared_ptr<pilot::CachedAgentProxy>)> call) {
    if (!agentProxy)
        return;
    // Proxy and call are parameters, not captures: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the end of this statement. Failures
    // are only logged; the local change is not taken back.
    fireAndForget([](std::shared_ptr<pilot::CachedAgentProxy> proxy,
                     std::function<QCoro::Task<>(std::shared_ptr<pilot::CachedAgentProxy>)> run) -> QCoro::Task<> {
        try {
            auto calling = run(proxy);
            co_await std::move(calling);
        } catch (...) {
            AILogger::error(QStringLiteral("SpecList RPC 调用失败"), std::current_exception());
        }
    }(agentProxy, std::move(call)));
}

void SpecListController::toggleSpecStatus(const SpecItemData &spec) {
    const QString next = ItemStatusConfig::nextStatus(spec.status);
    // Copied first, because `spec` may refer to an element of `specs` that the loop overwrites.
    const QString id = spec.id;
    callAgent([id, next](std::shared_ptr<pilot::CachedAgentProxy> proxy) { return proxy->updateSpecStatus(id, next); });
    const QDateTime now = QDateTime::currentDateTime();
    for (SpecItemData &s : specs)
        if (s.id == id)
            s = s.copyWith(next, now);
    updateView();
}

void SpecListController::deleteSpec(const SpecItemData &spec) {
    // Copied before the erase, which may move other elements over the one `spec` refers to.
    const QString id = spec.id;
    callAgent([id](std::shared_ptr<pilot::CachedAgentProxy> proxy) { return proxy->deleteSpec(id); });
    specs.erase(std::remove_if(specs.begin(), specs.end(), [&id](const SpecItemData &s) { return s.id == id; }), specs.end());
    updateView();
}

QCoro::Task<> SpecListController::saveToNote(SpecItemData spec) {
    auto saving = SpecNotes::saveToNote(std::move(spec), context);
    co_await std::move(saving);
}

} // namespace zorv
