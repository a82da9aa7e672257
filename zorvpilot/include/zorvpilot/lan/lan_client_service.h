#pragma once
// A device's connection to the LAN hub: one WebSocket over TLS-PSK under the LAN key, over
// which the device announces itself, sends and receives LAN messages, pings, and receives
// binary chunk frames. Queues messages while offline, reconnects on its own after a lost
// connection or a failed opening (not after a replacement by the hub, a refused key or a disconnect by hand),
// downloads files peers announce and uploads files into the hub's file cache.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/entity/lan_message.h"
#include "zorvpilot/lan/lan_chunk_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

class QWebSocket;

namespace zorv {
class SecretStore;
}

namespace zorv::pilot {

class AgentClock;
class AgentTimer;
class LanHostServiceImpl;
class Logger;

// A failed connect, upload or key lookup of the LAN client; the message is shown as is.
class LanClientError : public std::runtime_error {
public:
    explicit LanClientError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// Texts the LAN settings screen shares with the client.
inline QString lanKeyMissingText() { return QStringLiteral("请输入局域网密钥"); }
inline QString lanKeyRejectedText() { return QStringLiteral("局域网密钥错误"); }

struct LanClientOptions {
    // The system clock when null.
    std::shared_ptr<AgentClock> clock;
    // The process's secret store when null.
    SecretStore *secrets = nullptr;
    // The hub whose key a client without a key of its own uses while it runs; the
    // process's hub when null.
    LanHostServiceImpl *hub = nullptr;
    // Where announced files are downloaded; the user's private LAN folder when empty.
    QString downloadDir;
    // How long opening the connection may take before it counts as failed.
    std::chrono::milliseconds connectTimeout{15'000};
};

class LanClientServiceImpl : public QObject {
    Q_OBJECT
public:
    using Options = LanClientOptions;

    static constexpr int kMaxPendingMessages = 100;

    // The secret store key of the LAN key a device joins with.
    static QString clientKeyName(const QString &deviceId) {
        return QStringLiteral("zorvline.lan.") + deviceId + QStringLiteral(".clientKey");
    }

    // The process's client of `deviceId`, made with `topic` on first use; a later call with
    // another topic returns the existing client unchanged.
    static LanClientServiceImpl &forDevice(const QString &deviceId, const std::optional<QString> &topic);

    LanClientServiceImpl(QString deviceId, std::optional<QString> topic, Options options = {},
                         QObject *parent = nullptr);
    ~LanClientServiceImpl() override;

    // Opens and announces the connection; does nothing while connected or connecting. Fails
    // with "请输入局域网密钥" without a key, "局域网密钥错误" when the hub refuses the key
    // (no reconnect follows), or the connection's error, which names the hub's address and
    // the reason ("连接失败: " + it and "连接出错" go on the message stream); a connection
    // that could not be opened is tried again every 5 s, as a lost one is.
    QCoro::Task<> connect(QString host, std::int64_t port = 9090);
    // Closes the connection for good (no reconnect); the pending queue is kept.
    QCoro::Task<> disconnect();
    // True when the message was sent or queued, false when it was dropped or its send failed.
    // RPC envelopes are never queued: offline they are refused at once.
    bool sendLanMessage(const LanMessage &message);
    // An RPC envelope already written as text (rpcMessageText): sent as sendLanMessage sends
    // one, refused while offline.
    bool sendRpcText(const QByteArray &text);
    // Uploads into the hub's file cache and answers the id the hub gave; fails with "未连接"
    // while disconnected.
    QCoro::Task<QString> uploadFile(QString filePath);

    Broadcast<LanMessage> &messageStream() { return _messages; }
    Broadcast<BinaryChunkEvent> &binaryChunkStream() { return _chunks; }

    const QString &deviceId() const { return _deviceId; }
    const std::optional<QString> &topic() const { return _topic; }
    bool isConnected() const { return _isConnected; }
    bool isConnecting() const { return _isConnecting; }
    const std::optional<QString> &host() const { return _host; }
    std::int64_t port() const { return _port; }
    const std::optional<QString> &clientId() const { return _clientId; }
    // Frames may be written to it only while isConnected() is true.
    QWebSocket *channel() const { return _channel; }
    std::size_t pendingCount() const { return _pending.size(); }
    // The PSK of the key the current or last connection used; the device layer's HTTP calls
    // to the hub answer its TLS handshake with it.
    const QByteArray &preSharedKey() const { return _psk; }
    // "https://" + host + ":" + port + path of the current hub.
    QUrl hubHttpsUrl(const QString &path) const;

Q_SIGNALS:
    void attemptEnded();

private:
    struct Attempt;
    QCoro::Task<QByteArray> findKey();
    void listen(QWebSocket *socket);
    void onText(const QString &text);
    void onBinary(const QByteArray &frame);
    void onEnded(QWebSocket *socket, bool failed);
    void scheduleReconnect();
    QCoro::Task<> reconnect();
    void ping();
    void sendClientInfo();
    void flushQueue();
    void enqueue(const LanMessage &message);
    QCoro::Task<> download(LanMessage message);
    void note(const QString &text);
    QString downloadDirectory();

    QString _deviceId;
    std::optional<QString> _topic;
    std::shared_ptr<AgentClock> _clock;
    SecretStore *_secrets;
    LanHostServiceImpl *_hub;
    QString _downloadDir;
    std::chrono::milliseconds _connectTimeout;
    std::unique_ptr<Logger> _log;
    Broadcast<LanMessage> _messages{Delivery::Synchronous};
    Broadcast<BinaryChunkEvent> _chunks{Delivery::Synchronous};
    QWebSocket *_channel = nullptr;
    Attempt *_attempt = nullptr; // the opening in progress
    bool _isConnected = false;
    bool _isConnecting = false;
    bool _manualDisconnect = false;
    // Counts the disconnects: a connect begun before the last one has been left, and ends.
    std::uint64_t _disconnects = 0;
    bool _kicked = false;
    bool _keyRejected = false;
    std::optional<QString> _host;
    std::int64_t _port = 9090;
    std::optional<QString> _clientId;
    std::optional<QString> _localIp;
    bool _localIpLooked = false;
    std::unique_ptr<AgentTimer> _reconnectTimer;
    std::unique_ptr<AgentTimer> _pingTimer;
    QByteArray _psk;
    std::deque<LanMessage> _pending;
};

} // namespace zorv::pilot
