/*
 * Shows the number of an employee's specs, active and completed together, as the badge of a
 * composer chip. The constructor, a change of employee and a specChanged event each call
 * loadData(), which asks ComposerTrayLoads for a run of load(). That fetches both lists from the
 * agent proxy, stores them and has sync() write the badge. Loads are asynchronous, so a result is
 * kept only if the widget still exists and still has the same employee.
 */
#include "features/ai/ui/spec_popup/spec_trigger_button.h"
#include "moc_spec_trigger_button.cpp"

#include "core/space/space_util.h"
#include "features/ai/ui/shared/composer_tray_chip.h"
#include "features/ai/ui/shared/composer_tray_loads.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"

#include <QHBoxLayout>

namespace zorv {

SpecTriggerButton::SpecTriggerButton(QString employeeId, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _employeeId(std::move(employeeId)) {
    setObjectName(QStringLiteral("SpecTriggerButton"));
    _face = std::make_unique<ComposerTrayChip>(this,
                                               ComposerActionChip::Settings{.icon = QStringLiteral("file-text"),
                                                                            .label = QStringLiteral("规格"),
                                                                            .badge = QStringLiteral("0"),
                                                                            .tooltip = QStringLiteral("规格说明")},
                                               std::move(onTap));
    _chip = _face->chip();
    QPointer<SpecTriggerButton> self(this);
    // The callback holds a QPointer, so a run that starts after the widget is gone loads nothing.
    _loads = std::make_unique<ComposerTrayLoads>([self]() -> QCoro::Task<> {
        if (self)
            co_await self->load();
    });
    // loadData() dereferences _loads and sync() dereferences _face, so both have to be set before
    // this first load.
    fireAndForget(loadData());
    subscribeEvents();
}

SpecTriggerButton::~SpecTriggerButton() = default;

int SpecTriggerButton::loadsRun() const { return _loads->runs(); }

void SpecTriggerButton::setEmployeeId(const QString &employeeId) {
    if (employeeId == _employeeId)
        return;
    _employeeId = employeeId;
    // The event handler reads _employeeId when an event arrives; subscribing again also moves it
    // to the client of the space that is current now.
    subscribeEvents();
    fireAndForget(loadData());
}

void SpecTriggerButton::setOnTap(std::function<void()> onTap) { _face->setOnTap(std::move(onTap)); }

void SpecTriggerButton::subscribeEvents() {
    _events = zorv::Subscription();
    const QString space = SpaceUtil::getCurrentSpaceId();
    LogUtil::print(QStringLiteral("[SpecTriggerButton] 订阅 Agent 事件: spaceId=") + space + QStringLiteral(", employeeId=") + _employeeId);
    QPointer<SpecTriggerButton> self(this);
    _events = pilot::DeviceClient::getInstance(space).onAgentEvent().subscribe([self](const pilot::AgentEvent &e) {
        if (!self)
            return;
        // An event without an employee id counts as one with an empty id, so it passes only while
        // this widget's id is empty too.
        if (e.employeeId.value_or(QString()) != self->_employeeId) {
            LogUtil::print(QStringLiteral("[SpecTriggerButton] 事件过滤: event.employeeId=") + e.employeeId.value_or(QString()) +
                           QStringLiteral(" != localEmployeeId=") + self->_employeeId);
            return;
        }
        if (e.type == pilot::AgentEventType::specChanged)
            fireAndForget(self->loadData());
    });
}

QCoro::Task<> SpecTriggerButton::loadData() { co_await _loads->request(); }

QCoro::Task<> SpecTriggerButton::load() {
    QPointer<SpecTriggerButton> self(this);
    // Copied because setEmployeeId() can change the member while the calls below are awaited.
    const QString employee = _employeeId;
    try {
        std::shared_ptr<pilot::CachedAgentProxy> proxy =
            co_await pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getOrCreateAgentProxy(employee);
        LogUtil::print(QStringLiteral("[SpecTriggerButton] 开始加载数据, employeeId=") + employee);
        // Both lists are asked for at once; the result is used when both are in.
        QCoro::Task<QList<Json>> activeCall = proxy->getActiveSpecs();
        QCoro::Task<QList<Json>> completedCall = proxy->getCompletedSpecs();
        const QList<Json> active = co_await activeCall;
        const QList<Json> completed = co_await completedCall;
        // The widget is checked first, since _employeeId is read through it. If the id goes from A
        // to B during the load, A's late answer is dropped here and cannot replace B's lists.
        if (!self || employee != _employeeId)
            co_return;
        // Both lists are parsed into locals, so an exception in fromMap() leaves the stored lists
        // and the badge as they were.
        QList<SpecItemData> a, c;
        for (const Json &m : active)
            a.append(SpecItemData::fromMap(m));
        for (const Json &m : completed)
            c.append(SpecItemData::fromMap(m));
        _active = std::move(a);
        _completed = std::move(c);
        LogUtil::print(QStringLiteral("[SpecTriggerButton] 数据加载完成: active=") + QString::number(_active.size()) +
                       QStringLiteral(", completed=") + QString::number(_completed.size()));
        sync();
    } catch (...) {
        // A failed load is only logged and keeps the last result. No member is used here, because
        // the widget may be gone by now.
        LogUtil::print(QStringLiteral("[SpecTriggerButton] ❌ _loadData 异常: ") + describeException(std::current_exception()).text);
    }
}

void SpecTriggerButton::sync() {
    // With 3 active and 2 completed specs the badge is "5". The number is passed in full, without
    // the "99+" limit of the tray tile.
    _face->setBadge(QString::number(_active.size() + _completed.size()));
    adjustSize();
}

} // namespace zorv
