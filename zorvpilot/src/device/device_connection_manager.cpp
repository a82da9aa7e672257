#include "zorvpilot/device/device_connection_manager.h"

#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_rpc_handler.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/device/app_context.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_message_handler.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/device/employee_online_tracker.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QNetworkInterface>

namespace zorv::pilot {
namespace {

const Logger &connectionLog() {
    static const Logger log(QStringLiteral("DeviceConnectionManager"));
    return log;
}


} // namespace

DeviceConnectionManager &DeviceConnectionManager::getInstance(const QString &deviceId) {
    if (const AppContext *context = AppContext::get(deviceId))
        return *context->connectionManager;
    static InstanceMap<DeviceConnectionManager> instances;
    return instances.get(deviceId, [&] { return new DeviceConnectionManager(deviceId); });
}

DeviceConnectionManager::DeviceConnectionManager(QString deviceId)
    : _deviceId(std::move(deviceId)), _clock(AgentClock::system()) {}

DeviceConnectionManager::~DeviceConnectionManager() { releaseConnection(); }

void DeviceConnectionManager::setClock(std::shared_ptr<AgentClock> clock) {
    _clock = clock ? std::move(clock) : AgentClock::system();
}

QCoro::Task<> DeviceConnectionManager::connect() {
    auto guard = co_await _lock.lock();
    co_await connectInternal();
}

QCoro::Task<> DeviceConnectionManager::disconnect() {
    auto guard = co_await _lock.lock();
    co_await disconnectInternal();
}

QCoro::Task<> DeviceConnectionManager::reconnect(std::optional<QString> newHost, std::optional<int> newPort) {
    auto guard = co_await _lock.lock();
    if (newHost)
        _host = *newHost;
    if (newPort)
        _port = *newPort;
    // The LAN client may be trying again on its own (to the address of an earlier join):
    // that attempt ends before the new one.
    if (_state == DeviceConnectionState::connected || _state == DeviceConnectionState::connecting ||
        (_lanClient && _lanClient->isConnecting()))
        co_await disconnectInternal();
    co_await connectInternal();
}

void DeviceConnectionManager::updateConfig(const QString &host, int port, const std::optional<QString> &topic) {
    _host = host;
    _port = port;
    if (topic)
        _topic = topic;
}

QCoro::Task<> DeviceConnectionManager::connectInternal() {
    // "connecting" without an RPC pair is the monitor's report of the LAN client's own retry
    // after a failed first opening: this connect goes on.
    if (_state == DeviceConnectionState::connected || (_state == DeviceConnectionState::connecting && _rpcClient))
        co_return;
    updateState(DeviceConnectionState::connecting);
    try {
        LanClientServiceImpl &client =
            _lanClientSource ? _lanClientSource(_deviceId, _topic) : LanClientServiceImpl::forDevice(_deviceId, _topic);
        _lanClient = &client;
        DeviceRegistry::getInstance(_deviceId).setLanClient(&client);
        const QString host = _host;
        const int port = _port;
        co_await client.connect(host, port);
        // The client was already opening a connection of its own; the monitor takes it over
        // once it is open.
        if (!client.isConnected())
            throw LanClientError(QStringLiteral("正在连接 ") + host + u':' + QString::number(port));
        attach(client);
    } catch (...) {
        updateState(DeviceConnectionState::disconnected);
        // The LAN client tries a hub that could not be reached again every 5 s: the monitor
        // takes over the connection it opens.
        startConnectionMonitor();
        throw;
    }
    updateState(DeviceConnectionState::connected);
    startConnectionMonitor();
}

void DeviceConnectionManager::attach(LanClientServiceImpl &client) {
    // A connection the monitor saw drop still holds its subscription and RPC pair: every
    // message would be handled twice beside the new ones.
    releaseConnection();
    _rpcClient = std::make_unique<RemoteCallManager>(client, _deviceId, _clock);
    _rpcServer = std::make_unique<RemoteCallServer>(client, _deviceId, _clock);
    // Every connection serves the whole method set anew.
    DeviceRpcHandler::getInstance(_deviceId).registerAll(*_rpcServer);
    DeviceMessageHandler &handler = DeviceMessageHandler::getInstance(_deviceId);
    _messageSubscription =
        client.messageStream().subscribe([&handler](const LanMessage &message) { handler.handleMessage(message); });
    _localIp = findLocalIp();
}

QCoro::Task<> DeviceConnectionManager::adoptConnection() {
    auto guard = co_await _lock.lock();
    _adopting = false;
    if (!_lanClient || !_lanClient->isConnected() || _rpcClient)
        co_return;
    attach(*_lanClient);
    updateState(DeviceConnectionState::connected);
}

void DeviceConnectionManager::releaseConnection() {
    _messageSubscription.cancel();
    if (_rpcClient)
        _rpcClient->dispose();
    if (_rpcServer)
        _rpcServer->dispose();
    _rpcClient.reset();
    _rpcServer.reset();
}

QCoro::Task<> DeviceConnectionManager::disconnectInternal() {
    _monitorTimer.reset();
    _messageSubscription.cancel();
    if (_lanClient) {
        LanClientServiceImpl *client = _lanClient;
        co_await client->disconnect();
    }
    releaseConnection();
    updateState(DeviceConnectionState::disconnected);
}

namespace {
// Each new connection brings this device's agent data up to date with the other devices'.
QCoro::Task<> pullAllAfterConnecting(QString deviceId) {
    try {
        co_await DataSyncManager::getInstance(deviceId).syncAllFromDevices();
    } catch (...) {
        connectionLog().debug(QStringLiteral("syncAllFromDevices after connecting failed: ") +
                              rpcErrorText(std::current_exception()));
    }
}
} // namespace

void DeviceConnectionManager::updateState(DeviceConnectionState state) {
    _state = state;
    DeviceStateHolder::getInstance(_deviceId).onConnectionStateChanged().send(state);
    switch (state) {
    case DeviceConnectionState::connected:
        DeviceBackgroundWork::start(_deviceId, DeviceRegistry::getInstance(_deviceId).sendDeviceRegistration());
        refreshOnlineStateAfterDeviceList();
        DeviceBackgroundWork::start(_deviceId, pullAllAfterConnecting(_deviceId));
        break;
    case DeviceConnectionState::disconnected:
        // What waits on the hub for this link (the device list of a pull under way) ends with it.
        DeviceRegistry::getInstance(_deviceId).endHubRequests();
        DeviceBackgroundWork::start(_deviceId, EmployeeOnlineTracker::getInstance(_deviceId).markAllRemoteEmployeesOffline());
        break;
    default:
        break;
    }
}

void DeviceConnectionManager::refreshOnlineStateAfterDeviceList() {
    DeviceRegistry::refreshDevicesThenOnlineStates(_deviceId, QStringLiteral("refreshDeviceList failed, falling back: "),
                                                   connectionLog());
}

void DeviceConnectionManager::startConnectionMonitor() {
    _monitorTimer.reset();
    _monitorTimer = _clock->startTimer(kMonitorInterval, true, [this] { monitorTick(); });
}

void DeviceConnectionManager::monitorTick() {
    if (!_lanClient)
        return;
    // The LAN client opened on its own a connection this manager never had: it gets its RPC
    // pair and message handling as a connect gives them.
    if (_lanClient->isConnected() && !_rpcClient) {
        if (!_adopting) {
            _adopting = true;
            fireAndForget(adoptConnection());
        }
        return;
    }
    if (_lanClient->isConnecting() && _state != DeviceConnectionState::connecting &&
        _state != DeviceConnectionState::connected) {
        updateState(DeviceConnectionState::connecting);
        return;
    }
    if (_lanClient->isConnected() && _state != DeviceConnectionState::connected)
        updateState(DeviceConnectionState::connected);
    else if (!_lanClient->isConnected() && !_lanClient->isConnecting() && _state != DeviceConnectionState::disconnected)
        updateState(DeviceConnectionState::disconnected);
}

std::optional<QString> DeviceConnectionManager::findLocalIp() {
    for (const QNetworkInterface &networkInterface : QNetworkInterface::allInterfaces()) {
        if (networkInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : networkInterface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() && !address.isLinkLocal())
                return address.toString();
        }
    }
    return std::nullopt;
}

void DeviceConnectionManager::requireConnected() const {
    if (!_lanClient || !_lanClient->isConnected())
        throw StateError(kDeviceNotConnected);
}

void DeviceConnectionManager::requireRpcConnected() const {
    if (!_rpcClient || _state != DeviceConnectionState::connected)
        throw StateError(kDeviceNotConnected);
}

QCoro::Task<bool> DeviceConnectionManager::sendLanMessage(LanMessage message) {
    requireConnected();
    co_return _lanClient->sendLanMessage(message);
}

QCoro::Task<QString> DeviceConnectionManager::uploadFile(QString filePath) {
    requireConnected();
    LanClientServiceImpl *client = _lanClient;
    const QString id = co_await client->uploadFile(filePath);
    co_return id;
}

QCoro::Task<Json> DeviceConnectionManager::invokeRemote(QString deviceId, QString method, Json params) {
    requireRpcConnected();
    RemoteCallManager *rpc = _rpcClient.get();
    Json answer = co_await rpc->invoke(method, std::move(params), deviceId);
    co_return answer;
}

std::pair<QString, RpcEventStream> DeviceConnectionManager::invokeRemoteStreamWithId(const QString &deviceId,
                                                                                     const QString &method,
                                                                                     const Json &params) {
    requireRpcConnected();
    return _rpcClient->invokeStreamWithId(method, params, deviceId);
}

QCoro::Task<> DeviceConnectionManager::remoteUpdateDeviceInfo(Json deviceInfo, QString deviceId) {
    if (!_rpcClient || _state != DeviceConnectionState::connected)
        throw StateError(kDeviceNotConnected);
    Json params = Json::object();
    params["deviceInfo"] = std::move(deviceInfo);
    RemoteCallManager *rpc = _rpcClient.get();
    const Json ignored = co_await rpc->invoke(QStringLiteral("updateDeviceInfo"), std::move(params), deviceId);
    (void)ignored;
}

Broadcast<BinaryChunkEvent> &DeviceConnectionManager::binaryChunkStream() {
    return _lanClient ? _lanClient->binaryChunkStream() : _noChunks;
}

} // namespace zorv::pilot
