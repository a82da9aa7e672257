/*
 * Runs both sides of the LAN page: hosting a hub in this process and joining one as a device of
 * the current space. Hub messages and connection changes arrive through two subscriptions, are
 * copied into plain fields and are followed by updateView, so the view reads fields and does not
 * query the services. The actions are coroutines that store the configuration, await the service
 * and then refresh those fields. The page can go away during an await, so they check that the
 * controller still exists before touching its members again. The derived controller adds the
 * storage directory and the shared folders.
 */
#include "features/settings/ui/lan/lan_settings_controller.h"
#include "moc_lan_settings_controller.cpp"
#include "features/lan/service/lan_sync_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_tabs.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/file_dialogs.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace zorv {

// Hands out the function itself by reference, so a caller can replace it. onInit keeps the hub it
// returns, so a replacement has to be in place before then.
std::function<pilot::LanHostServiceImpl &()> &LanSettingsControllerBase::hubSource() {
    static std::function<pilot::LanHostServiceImpl &()> f = []() -> pilot::LanHostServiceImpl & {
        return pilot::LanHostServiceImpl::instance();
    };
    return f;
}

QHostAddress &LanSettingsControllerBase::hubAddress() {
    static QHostAddress address(QHostAddress::AnyIPv4);
    return address;
}

LanSettingsControllerBase::LanSettingsControllerBase()
    : hostIpInput(new DesktopTextController(this)), joinPortInput(new DesktopTextController(this)),
      topicInput(new DesktopTextController(this)), hostPortInput(new DesktopTextController(this)),
      lanKeyInput(new DesktopTextController(this)) {
    // Matches the fallback in parsePort; a saved configuration overwrites it in _loadConfig.
    joinPortInput->setText(QStringLiteral("9090"));
    hostPortInput->setText(QStringLiteral("9090"));
}

LanSettingsControllerBase::~LanSettingsControllerBase() { *_alive = false; }

// Text that is not a decimal int falls back to the default: "8080" gives 8080, while "" and "80a"
// give 9090.
int LanSettingsControllerBase::parsePort(const QString &text) {
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok ? port : 9090;
}

QString LanSettingsControllerBase::joinStatusFor(pilot::DeviceConnectionState state) {
    switch (state) {
    case pilot::DeviceConnectionState::connecting:
        return QStringLiteral("正在连接...");
    case pilot::DeviceConnectionState::connected:
        return QStringLiteral("已连接");
    case pilot::DeviceConnectionState::reconnecting:
        return QStringLiteral("正在重连...");
    // Leaves the switch for the return below, which also answers for a value outside the listed
    // states.
    case pilot::DeviceConnectionState::disconnected:
        break;
    }
    return QStringLiteral("未连接");
}

QString LanSettingsControllerBase::joinButtonLabel(pilot::DeviceConnectionState state) {
    switch (state) {
    case pilot::DeviceConnectionState::connected:
        return QStringLiteral("已加入");
    case pilot::DeviceConnectionState::connecting:
    case pilot::DeviceConnectionState::reconnecting:
        return QStringLiteral("连接中...");
    case pilot::DeviceConnectionState::disconnected:
        break;
    }
    return QStringLiteral("加入");
}

QString LanSettingsControllerBase::currentSpaceId() const { return SettingsPages::currentSpaceId(); }

// Until onInit or onReplace has set _hostService, the hub is asked from hubSource on each call.
pilot::LanHostServiceImpl &LanSettingsControllerBase::hostService() const {
    return _hostService ? *_hostService : hubSource()();
}

void LanSettingsControllerBase::toast(const QString &text) const {
    SettingsToast::show(isActive ? context.data() : nullptr, text);
}

// The order matters: _hostService must be set before the message subscription, which goes through
// hostService(), and _loadConfig comes last because it already reads hub state. A tab controller
// from an earlier run is deleted first, so its signal cannot fire beside the new one's.
void LanSettingsControllerBase::onInit(QWidget *, ui::MvcView *) {
    delete tabController;
    tabController = new SettingsTabController(2, this);
    connect(tabController, &SettingsTabController::indexChanged, this, [this] { updateView(); });
    _hostService = &hubSource()();
    _configService = LanConfigService();
    // The message's content is not used; its arrival is the cue to copy the hub's state again. The
    // handler holds a bare this, so onDispose has to cancel it.
    _messageSubscription = hostService().messageStream().subscribe([this](const pilot::LanMessage &) {
        _syncHostState();
        updateView();
    });
    _loadConfig();
}

// Inputs are overwritten just where something was saved; otherwise the constructor's ports stay.
// The host configuration is one for the program, the client configuration is looked up by space.
void LanSettingsControllerBase::_loadConfig() {
    if (const std::optional<HostConfig> host = _configService.loadHostConfig()) {
        savedHostPort = host->port;
        hostPortInput->setText(QString::number(host->port));
        loadStorage(host->storageDir);
    }
    const QString spaceId = currentSpaceId();
    if (const std::optional<ClientConfig> join = _configService.loadClientConfig(spaceId)) {
        hostIpInput->setText(join->hostIp);
        joinPortInput->setText(QString::number(join->port));
        if (join->topic)
            topicInput->setText(*join->topic);
    }
    _syncHostState();
    _subscribeConnectionState();
    // Not awaited, so the page appears without waiting for the key store; refreshStoredKey redraws
    // it when the answer is there.
    fireAndForget(refreshStoredKey());
    updateView();
}

namespace {
// An exception_ptr can be examined only by rethrowing it. It must not be null, which
// std::rethrow_exception does not allow.
bool lanSettingsStoreAway(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const SecretStoreError &) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

// Looks up whether a client key is kept for the space and holds on to that fact, not to the key. A
// SecretStoreError sets the notice, while any other error counts as no key and clears it.
QCoro::Task<> LanSettingsControllerBase::refreshStoredKey() {
    std::weak_ptr<bool> alive = _alive;
    const QString name = pilot::LanClientServiceImpl::clientKeyName(currentSpaceId());
    std::optional<QString> stored;
    bool storeAway = false;
    try {
        stored = co_await SecretStore::instance().read(name);
    } catch (const SecretStoreError &e) {
        // The page says so instead of showing an empty field as if no key were kept.
        LogUtil::print(QStringLiteral("读取局域网密钥失败: ") + QString::fromUtf8(e.what()));
        // Goes into a local for now, because the controller may have been destroyed during the
        // read; members are touched after the alive check.
        storeAway = true;
    } catch (...) {
        stored.reset();
    }
    if (alive.expired())
        co_return;
    hasStoredClientKey = stored && !stored->isEmpty();
    if (storeAway)
        keyNotice = kKeyStoreProblem;
    else
        keyNotice.reset();
    updateView();
}

// A kept key takes precedence over a notice, so the unreadable text appears only when no key is
// known.
QString LanSettingsControllerBase::lanKeyPlaceholder() const {
    if (hasStoredClientKey)
        return QStringLiteral("已保存，留空则沿用");
    return keyNotice ? QStringLiteral("无法读取已保存的密钥") : QString();
}

// Copies the hub's state into the fields the view shows. A running hub on port 9090 gives "运行中 ·
// ", the host address and ":9090"; with no address known, that part is empty.
void LanSettingsControllerBase::_syncHostState() {
    pilot::LanHostServiceImpl &hub = hostService();
    isHostRunning = hub.isRunning();
    localIp = hub.hostIp().value_or(QString());
    clients = hub.clients();
    hostStatusText = isHostRunning ? QStringLiteral("运行中 · ") + localIp + QStringLiteral(":") + QString::number(hub.hostPort())
                                   : QStringLiteral("未创建");
    // A stopped hub leaves no key on the page, and the revealed flag is reset so that the next
    // run's key starts hidden.
    hostLanKey = isHostRunning ? hub.lanKey() : QString();
    if (!isHostRunning)
        hostLanKeyRevealed = false;
}

void LanSettingsControllerBase::_subscribeConnectionState() {
    // Cancelling first keeps it at one subscription, since loading, replacing and joining all come
    // through here. The state is then read directly, so the text is right before any change is
    // reported.
    _connectionSubscription.cancel();
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(currentSpaceId());
    connectionState = client.connectionState();
    _updateJoinStatusText();
    _connectionSubscription = client.onConnectionStateChanged().subscribe([this](const pilot::DeviceConnectionState &state) {
        connectionState = state;
        _updateJoinStatusText();
        updateView();
    });
}

void LanSettingsControllerBase::_updateJoinStatusText() { joinStatusText = joinStatusFor(connectionState); }

// Carries the running state and the chosen tab over from the previous controller, so the page does
// not start afresh. A null or foreign previous skips the copying, but the tab controller and
// subscriptions are still set up.
void LanSettingsControllerBase::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<LanSettingsControllerBase *>(previous);
    if (!tabController) {
        tabController = new SettingsTabController(2, this);
        connect(tabController, &SettingsTabController::indexChanged, this, [this] { updateView(); });
    }
    if (old && old != this) {
        tabController->setIndex(old->tabController ? old->tabController->index() : 0);
        // Has to precede the subscription below, which uses hostService() and would otherwise ask
        // hubSource for a hub.
        _hostService = old->_hostService;
        _configService = old->_configService;
        isHostRunning = old->isHostRunning;
        connectionState = old->connectionState;
        localIp = old->localIp;
        savedHostPort = old->savedHostPort;
        clients = old->clients;
        hostStatusText = old->hostStatusText;
        joinStatusText = old->joinStatusText;
        hostLanKey = old->hostLanKey;
        keyNotice = old->keyNotice;
        topicInput->setText(old->topicInput->text());
        takeOverStorage(old);
    }
    _messageSubscription.cancel();
    _messageSubscription = hostService().messageStream().subscribe([this](const pilot::LanMessage &) {
        _syncHostState();
        updateView();
    });
    _subscribeConnectionState();
}

// Both handlers capture this, so they are cancelled before the base class disposes of the
// controller.
void LanSettingsControllerBase::onDispose() {
    _messageSubscription.cancel();
    _connectionSubscription.cancel();
    ui::MvcContextController::onDispose();
}

// Port and folder are stored before the start is tried, so they are kept even if the hub fails to
// come up. An empty directory is stored and passed on as no directory.
QCoro::Task<> LanSettingsControllerBase::createLan() {
    QPointer<LanSettingsControllerBase> self(this);
    const int port = parsePort(hostPortInput->text());
    savedHostPort = port;
    const std::optional<QString> dir = hostStorageDir();
    const std::optional<QString> folder = dir && !dir->isEmpty() ? dir : std::nullopt;
    _configService.saveHostConfig(true, port, folder);
    pilot::LanHostServiceImpl &hub = hostService();
    const QHostAddress address = hubAddress();
    std::exception_ptr failure;
    try {
        co_await hub.start(port, folder, address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No hub runs (its port is taken, or without the key store its key can be neither
        // read nor made): the page says why.
        const QString text = describeException(failure).text;
        // The log line uses nothing of a shown page except logTag(), while the notice and the
        // toast wait for the check that the controller still exists.
        LogUtil::print(logTag() + QStringLiteral(" LanHost start failed: ") + text);
        if (!self)
            co_return;
        if (lanSettingsStoreAway(failure))
            keyNotice = kKeyStoreProblem;
        toast(QStringLiteral("创建失败: ") + text);
    }
    if (!self)
        co_return;
    // Reached after a failure too: the fields then show what the hub itself reports.
    _syncHostState();
    updateView();
}

QCoro::Task<> LanSettingsControllerBase::stopLan() {
    QPointer<LanSettingsControllerBase> self(this);
    const std::optional<QString> dir = hostStorageDir();
    // Uses the port last loaded or used for a start, not the input's text, so an edit that was
    // never applied is not stored by stopping.
    _configService.saveHostConfig(false, savedHostPort, dir && !dir->isEmpty() ? dir : std::nullopt);
    pilot::LanHostServiceImpl &hub = hostService();
    co_await hub.stop();
    if (!self)
        co_return;
    _syncHostState();
    updateView();
}

// A hook for derived controllers. joinLan awaits it after storing the configuration and before
// connecting, and an exception from it ends the join like a failed connection.
QCoro::Task<> LanSettingsControllerBase::beforeJoin(QString, QString, int, std::optional<QString>) { co_return; }

// Goes in a fixed order: make sure of a key, store the configuration, run the beforeJoin hook,
// connect, subscribe to sync. The inputs are read into locals before the first await, so typing
// meanwhile does not change the join under way.
QCoro::Task<> LanSettingsControllerBase::joinLan() {
    QPointer<LanSettingsControllerBase> self(this);
    const QString host = hostIpInput->text().trimmed();
    if (host.isEmpty())
        co_return;
    const int port = parsePort(joinPortInput->text());
    const QString topicText = topicInput->text().trimmed();
    const std::optional<QString> topic = topicText.isEmpty() ? std::nullopt : std::optional<QString>(topicText);
    const QString spaceId = currentSpaceId();
    const QString tag = logTag();

    // The key comes first: without one nothing is stored and nothing connects.
    const QString typedKey = lanKeyInput->text();
    try {
        // Trimming only decides whether the field counts as blank; the key is handed on as typed.
        // A blank field means the stored key is to be used.
        if (!typedKey.trimmed().isEmpty()) {
            co_await _configService.saveClientKey(spaceId, typedKey);
            if (!self)
                co_return;
            // Once saved, the key leaves the input, and lanKeyPlaceholder tells that one is kept.
            lanKeyInput->clear();
            hasStoredClientKey = true;
        } else {
            const std::optional<QString> stored =
                co_await SecretStore::instance().read(pilot::LanClientServiceImpl::clientKeyName(spaceId));
            if (!self)
                co_return;
            hasStoredClientKey = stored && !stored->isEmpty();
            // A device that runs the process's hub joins with the hub's own key.
            if (!hasStoredClientKey && !pilot::LanHostServiceImpl::instance().isRunning())
                throw pilot::LanClientError(pilot::lanKeyMissingText());
        }
    } catch (...) {
        if (!self)
            co_return;
        const ErrorDescription error = describeException(std::current_exception());
        LogUtil::print(tag + QStringLiteral(" DeviceClient reconnect failed: ") + error.text);
        // Neither the typed key was kept nor the stored one read: nothing was stored.
        if (lanSettingsStoreAway(std::current_exception()))
            keyNotice = kKeyStoreProblem;
        toast(error.text);
        updateView();
        co_return;
    }

    // Stored before the connection is tried, so host, port and topic are there at the next load
    // even if this attempt fails.
    _configService.saveClientConfig(spaceId, true, host, port, topic);
    try {
        co_await beforeJoin(spaceId, host, port, topic);
        if (!self)
            co_return;
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        // Subscribing ahead of reconnect lets the page follow the state changes that happen while
        // it is awaited.
        _subscribeConnectionState();
        updateView();
        co_await client.reconnect(host, port);
        // From here to the end of the try block only locals are used, so sync is subscribed even
        // if the page has gone meanwhile.
        LogUtil::print(tag + QStringLiteral(" DeviceClient reconnected to ") + host + QStringLiteral(":") + QString::number(port));
        // What the other devices send from now on is taken in, as after the start's own join.
        LanSyncService::instance().subscribe(spaceId);
    } catch (...) {
        const ErrorDescription error = describeException(std::current_exception());
        LogUtil::print(tag + QStringLiteral(" DeviceClient reconnect failed: ") + error.text);
        if (!self)
            co_return;
        // Set by hand, so the page leaves the connecting state without depending on a report from
        // the client.
        connectionState = pilot::DeviceConnectionState::disconnected;
        _updateJoinStatusText();
        // The connecting banner goes away: the reason is said, not only written to the log (a host
        // that does not answer, a wrong address or port, a refused key).
        toast(error.text == pilot::lanKeyRejectedText() ? error.text : QStringLiteral("连接失败: ") + error.text);
        updateView();
    }
}

// The configuration is stored with false but keeps host, port and topic, so _loadConfig can fill
// the inputs again later. A failed disconnect is only logged, and the page shows disconnected
// either way.
QCoro::Task<> LanSettingsControllerBase::leaveLan() {
    QPointer<LanSettingsControllerBase> self(this);
    const QString spaceId = currentSpaceId();
    const QString topicText = topicInput->text().trimmed();
    _configService.saveClientConfig(spaceId, false, hostIpInput->text(), parsePort(joinPortInput->text()),
                                    topicText.isEmpty() ? std::nullopt : std::optional<QString>(topicText));
    const QString tag = logTag();
    try {
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        co_await client.disconnect();
        LogUtil::print(tag + QStringLiteral(" DeviceClient disconnected"));
    } catch (...) {
        LogUtil::print(tag + QStringLiteral(" DeviceClient disconnect failed: ") + describeException(std::current_exception()).text);
    }
    if (!self)
        co_return;
    connectionState = pilot::DeviceConnectionState::disconnected;
    _updateJoinStatusText();
    updateView();
}

void LanSettingsControllerBase::toggleHostLanKey() {
    hostLanKeyRevealed = !hostLanKeyRevealed;
    updateView();
}

// Works while the key is hidden as well. With no running hub the key is empty and the clipboard
// keeps its content.
void LanSettingsControllerBase::copyHostLanKey() {
    if (hostLanKey.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(hostLanKey);
    toast(QStringLiteral("已复制"));
}

std::function<QString(QWidget *)> &LanSettingsController::directoryPicker() {
    static std::function<QString(QWidget *)> f = [](QWidget *context) { return ui::existingDirectory(context); };
    return f;
}

void LanSettingsController::pickStorageDir() {
    // An empty picker function is treated like a cancelled dialog: no path, no change.
    const QString picked = directoryPicker() ? directoryPicker()(context) : QString();
    if (picked.isEmpty())
        return;
    storageDir = picked;
    updateView();
}

// Called from the base's onReplace. A previous controller of another kind has no such fields, so
// the present values stay.
void LanSettingsController::takeOverStorage(LanSettingsControllerBase *previous) {
    if (auto *old = qobject_cast<LanSettingsController *>(previous)) {
        storageDir = old->storageDir;
        sharedFolders = old->sharedFolders;
    }
}

void LanSettingsController::onInit(QWidget *context, ui::MvcView *view) {
    LanSettingsControllerBase::onInit(context, view);
    fireAndForget(loadSharedFolders());
}

// A failed read is logged and leaves the local list empty, which then replaces the one shown.
// Without a space id the list stays untouched.
QCoro::Task<> LanSettingsController::loadSharedFolders() {
    const std::weak_ptr<bool> alive = _alive;
    const QString spaceId = currentSpaceId();
    if (spaceId.isEmpty())
        co_return;
    QStringList stored;
    try {
        stored = co_await pilot::DeviceFileMethods::forDevice(spaceId).storedSharedFolders();
    } catch (...) {
        LogUtil::print(logTag() + QStringLiteral(" shared folders not readable: ") +
                       describeException(std::current_exception()).text);
    }
    if (alive.expired())
        co_return;
    sharedFolders = stored;
    updateView();
}

QCoro::Task<> LanSettingsController::addSharedFolder() {
    const QString picked = directoryPicker() ? directoryPicker()(context) : QString();
    // The canonical path resolves links and "..", so one folder reached by two routes is
    // recognised as already listed. It is empty for a path that does not exist, which also covers
    // a cancelled dialog.
    const QString folder = QFileInfo(picked).canonicalFilePath();
    if (folder.isEmpty() || sharedFolders.contains(folder))
        co_return;
    QStringList folders = sharedFolders;
    folders << folder;
    co_await storeSharedFolders(folders);
}

QCoro::Task<> LanSettingsController::removeSharedFolder(QString folder) {
    QStringList folders = sharedFolders;
    // Zero removals means the folder was not listed, so there is nothing to store.
    if (folders.removeAll(folder) == 0)
        co_return;
    co_await storeSharedFolders(folders);
}

QCoro::Task<> LanSettingsController::storeSharedFolders(QStringList folders) {
    const std::weak_ptr<bool> alive = _alive;
    const QString spaceId = currentSpaceId();
    if (spaceId.isEmpty())
        co_return;
    // The list shown is the one asked for at once, so that a second add or removal while this
    // one is stored builds on it instead of on the list before it.
    sharedFolders = folders;
    updateView();
    QString why;
    try {
        co_await pilot::DeviceFileMethods::forDevice(spaceId).storeSharedFolders(folders);
        // Success ends here without touching members, so no alive check is needed on this path.
        co_return;
    } catch (...) {
        // Only the text is kept, because co_await is not allowed inside a catch block and the
        // reload below needs it.
        why = describeException(std::current_exception()).text;
    }
    LogUtil::print(logTag() + QStringLiteral(" shared folders not saved: ") + why);
    if (alive.expired())
        co_return;
    toast(QStringLiteral("保存共享文件夹失败: ") + why);
    // Replaces the list shown early with the stored one: if adding B to A fails, the page goes
    // from A and B back to A, provided the store can be read.
    co_await loadSharedFolders();
}

} // namespace zorv
