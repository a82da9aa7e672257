/*
 * Holds the current space's global skills as a full list and a filtered copy, and carries out
 * changes to them. start() looks up the manager, takes the event subscriptions and begins the
 * first load, so it has to run before an edit can succeed. Adding, editing and deleting share one
 * path: the manager stores, the other devices are told, the list is loaded again and a toast
 * reports the result. Events do not touch the lists themselves; they start timers that lead to a
 * reload or a pull. Coroutines check after a wait that the controller still exists before using
 * its members.
 */
#include "features/ai/ui/employee/skill_tab/global_skill_list_controller.h"
#include "moc_global_skill_list_controller.cpp"

#include "features/ai/service/skill_package/skill_device_sync.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/service/global_skill_manager.h"

#include <QPointer>

namespace zorv {

namespace {

QString globalSkillListError(std::exception_ptr e) { return describeException(e).text; }

} // namespace

GlobalSkillListController::GlobalSkillListController(GlobalSkillListTexts texts, bool pullBeforeLoad,
                                                     std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : ui::MvcController(parent), _texts(std::move(texts)), _pullBeforeLoad(pullBeforeLoad),
      _clock(clock ? std::move(clock) : pilot::AgentClock::system()) {
    GlobalSkillDeviceSync::ensure();
}

GlobalSkillListController::~GlobalSkillListController() { *_alive = false; }

void GlobalSkillListController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
}

// Asked again for each use instead of being kept, because the current space can change and a
// client can finish its set-up later. Null covers both "no space" and "not set up yet".
pilot::DeviceClient *GlobalSkillListController::deviceClient() const {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

void GlobalSkillListController::onInit(QWidget *, ui::MvcView *) { start(); }

void GlobalSkillListController::start() {
    // The manager.
    try {
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        if (spaceId.isEmpty() || !deviceClient())
            throw std::runtime_error("当前空间的设备未初始化");
        // Unlike the device client, the manager is kept: it stays that of the space current at
        // this moment until start() or onReplace sets it again.
        _skillManager = &pilot::GlobalSkillManager::getInstance(spaceId);
    } catch (...) {
        LogUtil::print(QStringLiteral("初始化 GlobalSkillManager 失败: ") + globalSkillListError(std::current_exception()));
        // With a null manager a load ends with an empty list, and the edits toast kNoSkillManager.
        _skillManager = nullptr;
    }
    // Change events: one reload 300 ms after the last.
    _skillSub.cancel();
    // Without a ready client no skill events are taken until start() runs again.
    if (pilot::DeviceClient *client = deviceClient())
        _skillSub = client->onGlobalSkillEvent().subscribe([this](const pilot::GlobalSkillChangeEvent &) { scheduleRefresh(); });
    // A device online: one pull a second after the last.
    _deviceSub.cancel();
    // Taken even without a client, since pull() looks for one only when the timer fires.
    _deviceSub = DeviceManagerService::instance().onDeviceEvent().subscribe([this](const pilot::DeviceEvent &event) {
        if (event.type != pilot::DeviceEventType::online)
            return;
        const std::weak_ptr<bool> alive = _alive;
        // The new timer takes the place of the one before: devices online at 0 and 600 ms give one
        // pull at 1600 ms. The pull does not read the list again by itself.
        _deviceTimer = _clock->startTimer(std::chrono::milliseconds(kDeviceOnlineDelayMs), false, [this, alive] {
            if (!alive.expired())
                fireAndForget(pull(true));
        });
    });
    // Begun after the subscriptions, so a change arriving during this load still schedules another
    // one.
    fireAndForget(loadSkills());
}

void GlobalSkillListController::onReplace(QWidget *, ui::MvcController *previous) {
    // A previous controller of another class gives null, and this one keeps its own state.
    auto *old = qobject_cast<GlobalSkillListController *>(previous);
    if (!old)
        return;
    _allSkills = old->_allSkills;
    _shownSkills = old->_shownSkills;
    _loading = old->_loading;
    _searchText = old->_searchText;
    _searchKeyword = keepsKeywordOnReplace() ? old->_searchKeyword : QString();
    _skillManager = old->_skillManager;
}

// Loads already waiting are not stopped here; they end by their own check once the object is
// destroyed.
void GlobalSkillListController::onDispose() {
    _skillSub.cancel();
    _deviceSub.cancel();
    _refreshTimer.reset();
    _deviceTimer.reset();
    ui::MvcController::onDispose();
}

// Ranges from 0 to 2; it is 1 after a start() without a device client.
int GlobalSkillListController::activeSubscriptions() const {
    return (_skillSub.isActive() ? 1 : 0) + (_deviceSub.isActive() ? 1 : 0);
}

void GlobalSkillListController::scheduleRefresh() {
    // Counts events, not reloads: events at 0, 100 and 200 ms make this 3 but give one reload, at
    // 500 ms.
    ++_scheduledRefreshes;
    const std::weak_ptr<bool> alive = _alive;
    _refreshTimer = _clock->startTimer(std::chrono::milliseconds(kRefreshDebounceMs), false, [this, alive] {
        // The weak pointer expires with the controller's members, so the callback tests whether
        // the flag still exists and not its value.
        if (!alive.expired())
            fireAndForget(loadSkills());
    });
}

// Returns normally when not connected or when the sync fails, so callers can go on to load what is
// stored here. No member is used after the wait; callers that need theirs must check for
// themselves.
QCoro::Task<> GlobalSkillListController::pull(bool logFailure) {
    pilot::DeviceClient *client = deviceClient();
    if (!client || !client->isConnected())
        co_return;
    ++_pulls;
    try {
        co_await GlobalSkillDeviceSync::syncSkillsFromDevices(*client);
    } catch (...) {
        if (logFailure)
            LogUtil::print(QStringLiteral("同步全局技能失败: ") + globalSkillListError(std::current_exception()));
    }
}

// A failure ends in the log: the change is already stored by then, and the edit that called this
// should still reload and report success.
QCoro::Task<> GlobalSkillListController::broadcast() {
    pilot::DeviceClient *client = deviceClient();
    if (!client || !client->isConnected())
        co_return;
    try {
        co_await GlobalSkillDeviceSync::broadcastGlobalSkillsToAllDevices(*client);
    } catch (...) {
        LogUtil::print(QStringLiteral("广播全局技能失败: ") + globalSkillListError(std::current_exception()));
    }
}

QCoro::Task<> GlobalSkillListController::loadSkills() {
    QPointer<GlobalSkillListController> self(this);
    if (_pullBeforeLoad) {
        // Waiting for the pull first lets the load below include what the other devices sent. Its
        // failure is silent, and _loading is not set until it ends.
        co_await pull(false);
        if (!self)
            co_return;
    }
    _loading = true;
    updateView();
    QList<pilot::GlobalSkillEntity> loaded;
    try {
        if (_skillManager) {
            pilot::GlobalSkillManager *manager = _skillManager;
            loaded = co_await manager->getAllSkills();
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("加载技能列表失败: ") + globalSkillListError(std::current_exception()));
        // A failed load shows an empty list, not the previous one, and still counts as completed
        // below.
        loaded.clear();
    }
    if (!self)
        co_return;
    _allSkills = std::move(loaded);
    _loading = false;
    ++_completedLoads;
    // applyFilter also updates the view, which is why _loading must be false before this call.
    applyFilter();
}

QCoro::Task<> GlobalSkillListController::syncAndRefresh() {
    QPointer<GlobalSkillListController> self(this);
    co_await pull(false);
    if (!self)
        co_return;
    co_await loadSkills();
}

void GlobalSkillListController::applyFilter() {
    if (_searchKeyword.isEmpty()) {
        _shownSkills = _allSkills;
    } else {
        const QString keyword = _searchKeyword.toLower();
        _shownSkills.clear();
        for (const pilot::GlobalSkillEntity &skill : _allSkills) {
            // Either text may match, ignoring case: the keyword "PDF" finds a skill named "Pdf
            // tools". A skill without a description is judged by its name alone.
            if (skill.name.toLower().contains(keyword) || (skill.description && skill.description->toLower().contains(keyword)))
                _shownSkills.append(skill);
        }
    }
    updateView();
}

void GlobalSkillListController::setSearchKeyword(const QString &text) {
    // Only the applied keyword changes here; _searchText is kept separately, and clearSearch
    // empties both.
    _searchKeyword = text;
    applyFilter();
}

void GlobalSkillListController::clearSearch() {
    _searchKeyword.clear();
    _searchText.clear();
    applyFilter();
}

QCoro::Task<> GlobalSkillListController::addFolderSkill(std::optional<QString> description, QString folderPath, QString name) {
    QPointer<GlobalSkillListController> self(this);
    try {
        // Nothing is stored without a manager: that is a failure, not a success.
        if (!_skillManager)
            throw std::runtime_error(kNoSkillManager.toStdString());
        pilot::GlobalSkillManager *manager = _skillManager;
        const pilot::GlobalSkillEntity record = SkillPackage::folderSkillRecord(name, description, folderPath);
        co_await manager->createSkill(record);
        // The controller may be destroyed during any wait, and the next step is a member call, so
        // the check is repeated after each one.
        if (!self)
            co_return;
        co_await broadcast();
        if (!self)
            co_return;
        co_await loadSkills();
        if (!self)
            co_return;
        toast(_texts.added);
    } catch (...) {
        if (self)
            toast(_texts.addFailed + globalSkillListError(std::current_exception()));
    }
}

QCoro::Task<> GlobalSkillListController::updateFolderSkill(std::optional<QString> description, QString folderPath,
                                                           QString name, QString uuid) {
    QPointer<GlobalSkillListController> self(this);
    std::optional<pilot::GlobalSkillEntity> found;
    for (const pilot::GlobalSkillEntity &skill : _allSkills) {
        // Copies the entry, because a reload during the waits below replaces _allSkills. If a uuid
        // occurred twice, the last entry would be taken.
        if (skill.uuid == uuid)
            found = skill;
    }
    if (!found)
        co_return;
    try {
        if (!_skillManager)
            throw std::runtime_error(kNoSkillManager.toStdString());
        pilot::GlobalSkillManager *manager = _skillManager;
        pilot::GlobalSkillEntity updated = *found;
        updated.name = name;
        // No description leaves the old one in place; one that is present but empty replaces it.
        if (description)
            updated.description = description;
        // The config is built anew from the folder, so what shopIdOf reads from the old config has
        // to be handed over or it would be lost.
        updated.config = SkillPackage::folderSkillConfig(folderPath, SkillPackage::shopIdOf(found->config));
        updated.updateTime = Moment::now();
        co_await manager->updateSkill(updated);
        if (!self)
            co_return;
        co_await broadcast();
        if (!self)
            co_return;
        co_await loadSkills();
        if (!self)
            co_return;
        toast(_texts.updated);
    } catch (...) {
        if (self)
            toast(_texts.updateFailed + globalSkillListError(std::current_exception()));
    }
}

QCoro::Task<> GlobalSkillListController::deleteSkill(QString uuid) {
    QPointer<GlobalSkillListController> self(this);
    try {
        if (!_skillManager)
            throw std::runtime_error(kNoSkillManager.toStdString());
        pilot::GlobalSkillManager *manager = _skillManager;
        // The uuid is not looked up in the loaded list first; the manager decides about an unknown
        // one.
        co_await manager->deleteSkill(uuid);
        if (!self)
            co_return;
        co_await broadcast();
        if (!self)
            co_return;
        co_await loadSkills();
        if (!self)
            co_return;
        toast(QStringLiteral("技能已删除"));
    } catch (...) {
        if (self)
            toast(QStringLiteral("删除技能失败: ") + globalSkillListError(std::current_exception()));
    }
}

QCoro::Task<> GlobalSkillListController::toggleSkill(QString uuid, bool enabled) {
    QPointer<GlobalSkillListController> self(this);
    try {
        if (!_skillManager)
            throw std::runtime_error(kNoSkillManager.toStdString());
        pilot::GlobalSkillManager *manager = _skillManager;
        // The list is not changed ahead of the manager's answer, so a failed switch leaves it as
        // it was.
        co_await manager->setSkillEnabled(uuid, enabled);
        if (!self)
            co_return;
        // The switch is not sent to the other devices.
        co_await loadSkills();
    } catch (...) {
        if (self)
            toast(QStringLiteral("切换技能状态失败: ") + globalSkillListError(std::current_exception()));
    }
}

QCoro::Task<std::optional<ExtractedSkill>> GlobalSkillListController::extractSkillZip(QString zipPath) {
    QPointer<GlobalSkillListController> self(this);
    pilot::DeviceClient *client = deviceClient();
    const QString skillsDir = client ? client->skillsDir() : QString();
    // Captures the guarded pointer and not this, so an error reported after the controller is gone
    // is dropped. Nothing is added to the manager here; the caller gets the extracted result.
    std::function<void(QString)> onError = [self](QString error) {
        if (self)
            self->toast(QStringLiteral("解压 ZIP 失败: ") + error);
    };
    std::optional<ExtractedSkill> result = co_await SkillPackage::extractPicked(zipPath, skillsDir, onError);
    co_return result;
}

} // namespace zorv
