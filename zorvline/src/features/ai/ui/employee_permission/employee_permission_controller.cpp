#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "moc_employee_permission_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QPointer>

#include <algorithm>

namespace zorv {

namespace {

const char *const kModeNames[] = {"exact", "regex", "all"};

pilot::DeviceClient &currentDeviceClient() { return pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()); }

QCoro::Task<> broadcastThroughClient(QString employeeUuid) {
    co_await currentDeviceClient().broadcastEmployeeToAllDevices(employeeUuid);
}

QCoro::Task<> sendThroughClient(QString employeeId, QString deviceId) {
    const bool taken = co_await currentDeviceClient().syncEmployeeToDevice(employeeId, deviceId);
    (void)taken;
}

QCoro::Task<std::optional<pilot::AiEmployeeEntity>> fetchThroughClient(QString employeeId) {
    std::optional<pilot::AiEmployeeEntity> employee = co_await currentDeviceClient().syncEmployeeFromDevice(employeeId);
    co_return employee;
}

} // namespace

std::function<QCoro::Task<>(QString)> EmployeeDeviceSync::broadcastEmployeeToAllDevices = broadcastThroughClient;
std::function<QCoro::Task<>(QString, QString)> EmployeeDeviceSync::syncEmployeeToDevice = sendThroughClient;
std::function<QCoro::Task<std::optional<pilot::AiEmployeeEntity>>(QString)> EmployeeDeviceSync::syncEmployeeFromDevice =
    fetchThroughClient;

namespace {

// Removes the rule that `target` is in `held`: the same position among the rules with equal fields.
void removeMatching(QList<EmployeeRulePtr> &fresh, const QList<EmployeeRulePtr> &held, const EmployeeRulePtr &target) {
    int nth = 0;
    bool found = false;
    for (const EmployeeRulePtr &r : held) {
        if (r == target) {
            found = true;
            break;
        }
        if (r->sameFields(*target))
            ++nth;
    }
    if (!found)
        return;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        if (fresh[i] == target || fresh[i]->sameFields(*target)) {
            if (nth-- == 0) {
                fresh.removeAt(i);
                return;
            }
        }
    }
}

} // namespace

QString permissionRuleModeName(PermissionRuleMode mode) { return QString::fromLatin1(kModeNames[int(mode)]); }
QString toString(PermissionRuleMode mode) { return QStringLiteral("PermissionRuleMode.") + permissionRuleModeName(mode); }
QString permissionRuleModeLabel(PermissionRuleMode mode) {
    static const char *const labels[] = {"精确匹配", "正则匹配", "全部允许"};
    return QString::fromUtf8(labels[int(mode)]);
}
QString permissionRuleModeDescription(PermissionRuleMode mode) {
    static const char *const texts[] = {"匹配完整的参数值", "使用正则表达式匹配参数值", "匹配该类型所有操作，不检查参数"};
    return QString::fromUtf8(texts[int(mode)]);
}
PermissionRuleMode permissionRuleModeFromString(const QString &name) {
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(kModeNames[i]))
            return PermissionRuleMode(i);
    return PermissionRuleMode::regex;
}

EmployeePermissionRule EmployeePermissionRule::fromJson(const Json &map) {
    if (!map.is_object() || !map.contains("tool") || !map.at("tool").is_string())
        throw std::runtime_error("a rule without \"tool\"");
    EmployeePermissionRule rule;
    rule.tool = map.at("tool").get<QString>();
    if (map.contains("arg") && !map.at("arg").is_null())
        rule.arg = map.at("arg").get<QString>();
    if (map.contains("pattern") && !map.at("pattern").is_null())
        rule.pattern = map.at("pattern").get<QString>();
    if (map.contains("mode") && map.at("mode").is_string())
        rule.mode = permissionRuleModeFromString(map.at("mode").get<QString>());
    if (map.contains("createTime") && map.at("createTime").is_string())
        rule.createTime = Moment::tryParse(map.at("createTime").get<QString>());
    return rule;
}

Json EmployeePermissionRule::toJson() const {
    Json map = Json::object();
    map["tool"] = tool;
    if (arg)
        map["arg"] = *arg;
    map["pattern"] = pattern;
    map["mode"] = permissionRuleModeName(mode);
    if (createTime)
        map["createTime"] = createTime->toLocal().toIso8601String();
    return map;
}

bool EmployeePermissionRule::sameFields(const EmployeePermissionRule &o) const {
    return tool == o.tool && arg == o.arg && pattern == o.pattern && mode == o.mode && createTime == o.createTime;
}

EmployeePermissionController::EmployeePermissionController(QString employeeId, QObject *parent)
    : MvcController(parent), _employeeId(std::move(employeeId)) {}

void EmployeePermissionController::showRecord(pilot::AiEmployeeEntity employee) {
    takeSaved(employee);
    loadPermissions();
}

void EmployeePermissionController::onInitState(QWidget *context, ui::MvcView *view) {
    MvcController::onInitState(context, view);
    fireAndForget(refreshData());
}

void EmployeePermissionController::takeListsOf(const EmployeePermissionController &other) {
    _whitelist = other._whitelist;
    _blacklist = other._blacklist;
    _expanded.unite(other._expanded);
}

void EmployeePermissionController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    MvcController::onDidUpdateWidget(context, oldController);
    if (auto *old = dynamic_cast<EmployeePermissionController *>(oldController)) {
        _employeeId = old->_employeeId;
        _employee = old->_employee;
        takeListsOf(*old);
    }
}

QCoro::Task<> EmployeePermissionController::reloadAfterFailure() { co_await refreshData(); }

std::optional<QString> EmployeePermissionController::getArgKey(GlobalPermissionType kind) {
    switch (kind) {
    case GlobalPermissionType::fileRead:
    case GlobalPermissionType::fileWrite:
    case GlobalPermissionType::fileDelete:
    case GlobalPermissionType::filePatch:
    case GlobalPermissionType::directoryCreate:
        return QStringLiteral("path");
    case GlobalPermissionType::commandExecute:
    case GlobalPermissionType::bgCommand:
        return QStringLiteral("command");
    case GlobalPermissionType::gitOperations:
        return QStringLiteral("action");
    default:
        return std::nullopt;
    }
}

QCoro::Task<> EmployeePermissionController::loadEmployeeInfo() {
    const QPointer<EmployeePermissionController> self(this);
    const QString id = heldEmployeeId();
    try {
        pilot::DeviceClient &client = currentDeviceClient();
        std::optional<pilot::AiEmployeeEntity> found = co_await client.employeeManager().getEmployee(id);
        if (!self)
            co_return;
        if (found)
            _employee = found;
        if (client.isConnected() && EmployeeDeviceSync::syncEmployeeFromDevice) {
            std::optional<pilot::AiEmployeeEntity> merged = co_await EmployeeDeviceSync::syncEmployeeFromDevice(id);
            if (self && merged)
                _employee = merged;
        }
    } catch (...) {
    }
}

QCoro::Task<> EmployeePermissionController::refreshData() {
    const QPointer<EmployeePermissionController> self(this);
    co_await loadEmployeeInfo();
    if (self)
        loadPermissions();
}

EmployeePermissionController::Lists EmployeePermissionController::decode(const std::optional<QString> &text,
                                                                        bool *failed) {
    Lists lists;
    if (!text || text->isEmpty())
        return lists;
    const Json map = parseOutsideJson(*text);
    if (!map.is_object())
        throw std::runtime_error("the permission configuration is not a JSON object");
    const auto read = [&map](const char *key) {
        QList<EmployeeRulePtr> rules;
        if (!map.contains(key) || map.at(key).is_null())
            return rules;
        if (!map.at(key).is_array())
            throw std::runtime_error(std::string("\"") + key + "\" is not a list");
        for (const Json &element : map.at(key))
            rules.append(std::make_shared<const EmployeePermissionRule>(EmployeePermissionRule::fromJson(element)));
        return rules;
    };
    lists.whitelist = read("whitelist");
    lists.blacklist = read("blacklist");
    if (failed)
        *failed = false;
    return lists;
}

void EmployeePermissionController::loadPermissions() {
    _whitelist = {};
    _blacklist = {};
    const std::optional<pilot::AiEmployeeEntity> employee = heldEmployee();
    if (!employee || !employee->permissionConfig || employee->permissionConfig->isEmpty())
        return;
    try {
        const Lists lists = decode(employee->permissionConfig);
        _whitelist = lists.whitelist;
        _blacklist = lists.blacklist;
    } catch (const std::exception &e) {
        Json extra = Json::object();
        extra["error"] = QString::fromUtf8(e.what());
        AILogger::warning(QStringLiteral("解析员工权限配置失败"), extra);
        _whitelist = {};
        _blacklist = {};
    }
    updateView();
}

QList<EmployeeRulePtr> EmployeePermissionController::getWhitelistRules(GlobalPermissionType kind) const {
    QList<EmployeeRulePtr> out;
    for (const EmployeeRulePtr &r : _whitelist)
        if (r->tool == GlobalPermissionTypes::code(kind))
            out.append(r);
    return out;
}

QList<EmployeeRulePtr> EmployeePermissionController::getBlacklistRules(GlobalPermissionType kind) const {
    QList<EmployeeRulePtr> out;
    for (const EmployeeRulePtr &r : _blacklist)
        if (r->tool == GlobalPermissionTypes::code(kind))
            out.append(r);
    return out;
}

void EmployeePermissionController::togglePermissionExpanded(const QString &code) {
    if (!_expanded.remove(code))
        _expanded.insert(code);
    updateView();
}

QString EmployeePermissionController::encode(const QList<EmployeeRulePtr> &whitelist,
                                             const QList<EmployeeRulePtr> &blacklist) {
    Json white = Json::array();
    for (const EmployeeRulePtr &r : whitelist)
        white.push_back(r->toJson());
    Json black = Json::array();
    for (const EmployeeRulePtr &r : blacklist)
        black.push_back(r->toJson());
    Json map = Json::object();
    map["whitelist"] = white;
    map["blacklist"] = black;
    return QString::fromStdString(map.dump());
}

QCoro::Task<> EmployeePermissionController::change(Change apply) {
    const QPointer<EmployeePermissionController> self(this);
    // At once in memory, so that changes issued one after another build on each other.
    Lists shown;
    shown.whitelist = _whitelist;
    shown.blacklist = _blacklist;
    Lists next = shown;
    apply(next, shown);
    _whitelist = next.whitelist;
    _blacklist = next.blacklist;
    const std::optional<pilot::AiEmployeeEntity> held = heldEmployee();
    if (!held) {
        updateView();
        co_return;
    }
    const QString id = held->uuid.isEmpty() ? heldEmployeeId() : held->uuid;
    auto guard = co_await _saving.lock();
    if (!self)
        co_return;
    QString failure;
    std::optional<pilot::AiEmployeeEntity> saved;
    try {
        pilot::DeviceClient &client = currentDeviceClient();
        pilot::EmployeeManager &manager = client.employeeManager();
        // The stored record as it is now: other tabs' fields and rules the agent added stay.
        std::optional<pilot::AiEmployeeEntity> fresh = co_await manager.getEmployee(id);
        if (!self)
            co_return;
        pilot::AiEmployeeEntity base = fresh ? *fresh : *held;
        Lists stored;
        try {
            stored = decode(base.permissionConfig);
        } catch (const std::exception &) {
            stored = {};
        }
        apply(stored, shown);
        pilot::AiEmployeeChanges changes;
        changes.permissionConfig = encode(stored.whitelist, stored.blacklist);
        // Strictly later than the stored copy, so that every peer takes this one.
        Moment now = Moment::now();
        if (now.microsecondsSinceEpoch() <= base.updateTime.microsecondsSinceEpoch())
            now = Moment::fromMicrosecondsSinceEpoch(base.updateTime.microsecondsSinceEpoch() + 1000);
        changes.updateTime = now;
        const pilot::AiEmployeeEntity copy = base.copyWith(changes);
        co_await manager.updateEmployee(copy);
        if (!self)
            co_return;
        saved = copy;
        if (EmployeeDeviceSync::broadcastEmployeeToAllDevices) {
            try {
                co_await EmployeeDeviceSync::broadcastEmployeeToAllDevices(copy.uuid);
            } catch (...) {
                AILogger::error(QStringLiteral("广播员工变更失败"), std::current_exception());
            }
        }
        if (!self)
            co_return;
        const QString device = copy.currentDeviceId.value_or(QString());
        if (!device.isEmpty() && EmployeeDeviceSync::syncEmployeeToDevice)
            co_await EmployeeDeviceSync::syncEmployeeToDevice(id, device);
    } catch (...) {
        AILogger::error(QStringLiteral("同步权限配置到远程agent失败"), std::current_exception());
        failure = AILogger::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (saved) {
        takeSaved(*saved);
        if (onEmployeeUpdated)
            onEmployeeUpdated(*saved);
        loadPermissions();
    } else if (!failure.isNull()) {
        // Show what is really stored, not the change that was lost.
        co_await reloadAfterFailure();
        if (!self)
            co_return;
        if (onToast)
            onToast(QStringLiteral("操作失败: ") + failure);
    }
    updateView();
}

QCoro::Task<> EmployeePermissionController::addWhitelistRule(EmployeePermissionRule rule) {
    auto added = std::make_shared<const EmployeePermissionRule>(std::move(rule));
    Change apply = [added](Lists &lists, const Lists &) { lists.whitelist.append(added); };
    co_await change(std::move(apply));
}

QCoro::Task<> EmployeePermissionController::addBlacklistRule(EmployeePermissionRule rule) {
    auto added = std::make_shared<const EmployeePermissionRule>(std::move(rule));
    Change apply = [added](Lists &lists, const Lists &) { lists.blacklist.append(added); };
    co_await change(std::move(apply));
}

QCoro::Task<> EmployeePermissionController::removeWhitelistRule(EmployeeRulePtr rule) {
    Change apply = [rule](Lists &lists, const Lists &held) { removeMatching(lists.whitelist, held.whitelist, rule); };
    co_await change(std::move(apply));
}

QCoro::Task<> EmployeePermissionController::removeBlacklistRule(EmployeeRulePtr rule) {
    Change apply = [rule](Lists &lists, const Lists &held) { removeMatching(lists.blacklist, held.blacklist, rule); };
    co_await change(std::move(apply));
}

QCoro::Task<> EmployeePermissionController::replaceWhitelistRule(EmployeeRulePtr old, EmployeePermissionRule rule) {
    auto added = std::make_shared<const EmployeePermissionRule>(std::move(rule));
    Change apply = [old, added](Lists &lists, const Lists &held) {
        removeMatching(lists.whitelist, held.whitelist, old);
        lists.whitelist.append(added);
    };
    co_await change(std::move(apply));
}

QCoro::Task<> EmployeePermissionController::replaceBlacklistRule(EmployeeRulePtr old, EmployeePermissionRule rule) {
    auto added = std::make_shared<const EmployeePermissionRule>(std::move(rule));
    Change apply = [old, added](Lists &lists, const Lists &held) {
        removeMatching(lists.blacklist, held.blacklist, old);
        lists.blacklist.append(added);
    };
    co_await change(std::move(apply));
}

QCoro::Task<> EmployeePermissionController::clearAll() {
    Change apply = [](Lists &lists, const Lists &) { lists = {}; };
    co_await change(std::move(apply));
}

QCoro::Task<> EmployeePermissionController::allowAll() {
    QList<EmployeeRulePtr> all;
    const Moment now = Moment::now();
    for (GlobalPermissionType kind : GlobalPermissionTypes::all()) {
        EmployeePermissionRule rule;
        rule.tool = GlobalPermissionTypes::code(kind);
        rule.mode = PermissionRuleMode::all;
        rule.createTime = now;
        all.append(std::make_shared<const EmployeePermissionRule>(rule));
    }
    Change apply = [all](Lists &lists, const Lists &) {
        lists.whitelist = all;
        lists.blacklist = {};
    };
    co_await change(std::move(apply));
}

} // namespace zorv
