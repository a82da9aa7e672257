#pragma once
// One device's connection to the LAN hub: the LAN client, the RPC caller and server over
// it, and the connection state every remote operation of the device tests. A monitor
// looks at the LAN client every 3 s and reports drops and its own reconnects, and takes over
// a connection the client opened on its own after a failed connect.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/entity/lan_message.h"
#include "zorvpilot/rpc/rpc_event_stream.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zorv::pilot {

class AgentClock;
class AgentTimer;
class LanClientServiceImpl;
class RemoteCallManager;
class RemoteCallServer;

class DeviceConnectionManager {
public:
    static constexpr std::chrono::milliseconds kMonitorInterval{3'000};

    // The LAN client a connect uses for (device id, topic); the process's client of the
    // device when unset.
    using LanClientSource = std::function<LanClientServiceImpl &(const QString &, const std::optional<QString> &)>;

    // The device context's manager when there is one, else the device's own.
    static DeviceConnectionManager &getInstance(const QString &deviceId);

    explicit DeviceConnectionManager(QString deviceId);
    ~DeviceConnectionManager();
    DeviceConnectionManager(const DeviceConnectionManager &) = delete;
    DeviceConnectionManager &operator=(const DeviceConnectionManager &) = delete;

    // The clock of the monitor and of the RPC time-outs (the system clock by default).
    void setClock(std::shared_ptr<AgentClock> clock);
    // Where the next connect takes its LAN client; set while disconnected. The client the old
    // source gave is forgotten (it may go with the source), so late work of this device finds
    // no client instead of a deleted one.
    void setLanClientSource(LanClientSource source) {
        _lanClientSource = std::move(source);
        _lanClient = nullptr;
    }

    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    // Takes the given host and port, closes an open or opening connection, then connects.
    QCoro::Task<> reconnect(std::optional<QString> newHost = std::nullopt, std::optional<int> newPort = std::nullopt);
    // The next connect uses these; nothing reconnects.
    void updateConfig(const QString &host, int port, const std::optional<QString> &topic = std::nullopt);

    // StateError "未连接到服务器" unless the LAN client is connected.
    QCoro::Task<bool> sendLanMessage(LanMessage message);
    QCoro::Task<QString> uploadFile(QString filePath);
    // StateError "未连接到服务器" unless connected with an RPC client.
    QCoro::Task<Json> invokeRemote(QString deviceId, QString method, Json params);
    std::pair<QString, RpcEventStream> invokeRemoteStreamWithId(const QString &deviceId, const QString &method,
                                                                const Json &params);
    // "updateDeviceInfo" on that device; its result is not read.
    QCoro::Task<> remoteUpdateDeviceInfo(Json deviceInfo, QString deviceId);
    Broadcast<BinaryChunkEvent> &binaryChunkStream();

    const QString &deviceId() const { return _deviceId; }
    const QString &host() const { return _host; }
    int port() const { return _port; }
    const std::optional<QString> &topic() const { return _topic; }
    DeviceConnectionState state() const { return _state; }
    const std::optional<QString> &localIp() const { return _localIp; }
    LanClientServiceImpl *lanClient() const { return _lanClient; }
    RemoteCallManager *rpcClient() const { return _rpcClient.get(); }
    RemoteCallServer *rpcServer() const { return _rpcServer.get(); }
    bool monitorRunning() const { return bool(_monitorTimer); }

    // This machine's first IPv4 address that is neither loopback nor link-local.
    static std::optional<QString> findLocalIp();

private:
    QCoro::Task<> connectInternal();
    QCoro::Task<> disconnectInternal();
    // Builds the RPC pair and the message handling on an open LAN client.
    void attach(LanClientServiceImpl &client);
    QCoro::Task<> adoptConnection();
    // Cancels the message subscription and disposes the RPC pair of the last connection.
    void releaseConnection();
    void updateState(DeviceConnectionState state);
    void refreshOnlineStateAfterDeviceList();
    void startConnectionMonitor();
    void monitorTick();
    void requireConnected() const;
    void requireRpcConnected() const;

    QString _deviceId;
    QString _host;
    int _port = 9090;
    std::optional<QString> _topic;
    LanClientServiceImpl *_lanClient = nullptr;
    std::unique_ptr<RemoteCallManager> _rpcClient;
    std::unique_ptr<RemoteCallServer> _rpcServer;
    Subscription _messageSubscription;
    DeviceConnectionState _state = DeviceConnectionState::disconnected;
    AsyncMutex _lock;
    std::unique_ptr<AgentTimer> _monitorTimer;
    bool _adopting = false;
    std::optional<QString> _localIp;
    std::shared_ptr<AgentClock> _clock;
    LanClientSource _lanClientSource;
    Broadcast<BinaryChunkEvent> _noChunks;
};

} // namespace zorv::pilot
