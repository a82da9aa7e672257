#pragma once
// The LAN hub: one per process. Every connection, WebSocket and HTTP alike, proves the LAN
// key with TLS-PSK on the hub's port before anything it sends is read. The hub keeps one
// record per connection, relays and addresses messages between connections of a topic,
// forwards binary chunk frames to their target device, times out silent devices and
// announces devices coming and going.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/entity/lan_client.h"
#include "zorvpilot/entity/lan_message.h"
#include "zorvpilot/lan/lan_handshake_limits.h"
#include "zorvpilot/lan/lan_file_cache_service.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QAbstractHttpServer;
class QWebSocket;

namespace zorv {
class SecretStore;
}

namespace zorv::pilot {

class AgentClock;
class AgentTimer;
class FileTransferTokenManager;
class LanHubEndpoints;
class LanTlsServer;
class Logger;
struct LanDeviceInfo;

class LanHostServiceImpl : public QObject {
    Q_OBJECT
public:
    // The secret store key of the hub's LAN key.
    static QString hubKeyName() { return QStringLiteral("zorvline.lan.hubKey"); }

    // The process's hub, on the system clock and secret store.
    static LanHostServiceImpl &instance();
    // A hub of its own (tests): `secrets` null means the process's store.
    explicit LanHostServiceImpl(std::shared_ptr<AgentClock> clock, SecretStore *secrets = nullptr,
                                QObject *parent = nullptr);
    ~LanHostServiceImpl() override;

    // Listens on `address` (all IPv4 addresses for the user's hub) at `port` (0: any). The
    // LAN key is read from the secret store, made and stored there at the first start; without
    // a usable store the hub does not start. Does nothing while running; a start while another
    // one waits for the key store ends with it (its failure too).
    QCoro::Task<> start(int port = 9090, std::optional<QString> storageDir = std::nullopt,
                        QHostAddress address = QHostAddress(QHostAddress::AnyIPv4));
    QCoro::Task<> stop();

    void broadcast(const LanMessage &message);
    Broadcast<LanMessage> &messageStream() { return _messages; }
    std::vector<LanClient> clients() const;

    // Listening: false while a start waits for the key store.
    bool isRunning() const { return _isRunning; }
    std::optional<QString> hostIp() const { return _hostIp; }
    std::int64_t hostPort() const { return _hostPort; }
    std::optional<QString> hostId() const { return _hostId; }
    // The running hub's key for display ("XXXX-XXXX-..."), empty while none was loaded.
    QString lanKey() const;

    // A message for a device that has no named connection (gone for a moment, or connected but
    // its client info not read yet) waits this long for one, within these bounds in all; then it
    // is dropped with a warning.
    static constexpr std::chrono::milliseconds kHoldTime{10'000};
    static constexpr std::size_t kHeldMessageLimit = 256;
    static constexpr std::int64_t kHeldByteLimit = std::int64_t(16) << 20;
    std::size_t heldMessageCount() const { return _held.size(); }

    // Bounds of connections that have not proved the key yet; taken at the next start.
    void setHandshakeLimits(const LanHandshakeLimits &limits) { _handshakeLimits = limits; }
    // Bounds of connections that proved it; taken at the next start.
    void setPeerLimits(const LanPeerLimits &limits) { _peerLimits = limits; }
    // Connections that have not proved the key: those that sent nothing yet, and those in
    // their TLS handshake.
    struct PendingHandshakes {
        int silent = 0;
        int handshaking = 0;
    };
    PendingHandshakes pendingHandshakes() const;

    LanFileCacheService &fileCache() { return _cache; }
    // Bytes that wait to go to the first connection of the device (0 when it has none).
    std::int64_t unsentTo(const QString &deviceId) const;

Q_SIGNALS:
    // A start ended (listening, failed, or overtaken by a stop).
    void startSettled();

public:
    // The tokens the file endpoints accept; the process's table when null.
    void setFileTransferTokens(FileTransferTokenManager *tokens) { _tokens = tokens; }

private:
    struct Connection;
    class Flow;
    void acceptWebSockets();
    void onText(const QString &connectionId, const QString &text);
    void onBinary(const QString &connectionId, const QByteArray &frame);
    void deliverBinary(const QString &connectionId, const QByteArray &frame);
    Flow *flowOf(const QString &connectionId) const;
    // Reading of a sender held back while a device it forwards to has too much waiting.
    void pace(const QString &connectionId, QWebSocket *target);
    void hold(Flow &sender, Flow &target);
    void checkHold(Flow &sender);
    void release(Flow &sender, bool deliver);
    void releaseHold(QWebSocket *socket);
    void onClosed(const QString &connectionId);
    void handleMessage(const QString &connectionId, LanMessage message);
    void forward(const QString &connectionId, const std::optional<QString> &senderTopic, const LanMessage &message,
                 const QByteArray &text);
    void hold(const QString &target, const QByteArray &text);
    void releaseHeld(const QString &connectionId, const QString &deviceId);
    void expireHeld();
    void replaceOtherConnections(const QString &deviceId, const QString &keep);
    void dropConnection(qsizetype index, const QString &reason);
    void heartbeat();
    void announceOnline(const LanClient &record);
    void announceOffline(const LanDeviceInfo &info);
    void note(const QString &text);
    bool sendTo(QWebSocket *socket, const QByteArray &text, QString *error = nullptr);
    qsizetype indexOf(const QString &connectionId) const;

    std::shared_ptr<AgentClock> _clock;
    SecretStore *_secrets;
    std::unique_ptr<Logger> _log;
    Broadcast<LanMessage> _messages{Delivery::Synchronous};
    LanFileCacheService _cache;
    FileTransferTokenManager *_tokens = nullptr;
    std::unique_ptr<LanHubEndpoints> _endpoints;
    std::unique_ptr<QAbstractHttpServer> _http;
    LanTlsServer *_tls = nullptr; // owned by _http
    std::vector<LanClient> _clients;
    std::vector<QWebSocket *> _channels; // same order as _clients
    std::unique_ptr<AgentTimer> _heartbeat;
    struct HeldMessage {
        QString target;
        QByteArray text;
        std::int64_t heldAtUs = 0;
    };
    std::deque<HeldMessage> _held; // in arrival order
    std::int64_t _heldBytes = 0;
    std::unique_ptr<AgentTimer> _heldExpiry;
    LanHandshakeLimits _handshakeLimits;
    LanPeerLimits _peerLimits;
    QByteArray _psk;
    QString _key;
    bool _isRunning = false;
    // A start awaits the key store; its failure, for the starts that waited on it.
    bool _starting = false;
    std::exception_ptr _startFailure;
    // Counts starts and stops: a start that a stop overtook while it awaited the key store
    // opens nothing.
    std::uint64_t _startGeneration = 0;
    std::optional<QString> _hostIp;
    std::int64_t _hostPort = 9090;
    std::optional<QString> _hostId;
};

} // namespace zorv::pilot
