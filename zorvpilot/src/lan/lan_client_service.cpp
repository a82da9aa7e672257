/*
 * Keeps one WebSocket connection to a LAN hub open per device, over TLS with a pre-shared key, and
 * passes what arrives to listeners. connect() finds the key, opens a socket through an Attempt,
 * then hands it to listen() as _channel; onEnded() and scheduleReconnect() bring it back after a
 * loss. The flags _manualDisconnect, _kicked and _keyRejected each stop automatic retries.
 * Messages sent while offline wait in _pending until the next connect. File contents travel over
 * separate HTTPS requests that reuse the key and host of the connection.
 */
#include "zorvpilot/lan/lan_client_service.h"

#include "lan_local.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvline_shared/tls_back_end.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/lan/lan_key.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSslPreSharedKeyAuthenticator>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace zorv::pilot {

namespace {

constexpr std::chrono::seconds kLanPingInterval{9};
// Counted from the end of a failed attempt or a lost connection, so a slow attempt is never
// overlapped by the next one.
constexpr std::chrono::seconds kLanReconnectDelay{5};
// What a connect that was left ends with.
const QString kLanLeftText = QStringLiteral("已离开局域网");

QString lanClientUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The two LAN exception types carry a QString of their own, which is preferred; other exceptions
// are read as UTF-8 from what().
QString lanClientErrorText(const std::exception &e) {
    if (const auto *c = dynamic_cast<const LanClientError *>(&e))
        return c->message();
    if (const auto *t = dynamic_cast<const LanTransferException *>(&e))
        return t->toString();
    return QString::fromUtf8(e.what());
}

// On false, *error holds the reason, so error must not be null. A null socket is allowed and gives
// "no channel", which lets callers pass _channel unchecked.
bool lanSent(QWebSocket *socket, const QByteArray &text, QString *error) {
    if (!socket || !socket->isValid()) {
        *error = socket ? socket->errorString() : QStringLiteral("no channel");
        if (error->isEmpty())
            *error = QStringLiteral("channel closed");
        return false;
    }
    // True means that the socket took the text, not that the hub has received it.
    if (socket->sendTextMessage(QString::fromUtf8(text)) <= 0) {
        *error = socket->errorString();
        return false;
    }
    return true;
}

// QWebSocket passes the socket's error on without its text (its own reads "Unknown error"):
// the text names the hub and what went wrong.
QString lanOpeningErrorText(QAbstractSocket::SocketError error, const QString &socketText, const QString &host,
                            std::int64_t port) {
    QString reason;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        reason = QStringLiteral("连接被拒绝");
        break;
    case QAbstractSocket::HostNotFoundError:
        reason = QStringLiteral("找不到主机");
        break;
    case QAbstractSocket::SocketTimeoutError:
        reason = QStringLiteral("连接超时");
        break;
    case QAbstractSocket::NetworkError:
        reason = QStringLiteral("网络不可达");
        break;
    case QAbstractSocket::UnknownSocketError:
        // This value is also what a socket reports when it has recorded no error, as after a plain
        // close, so without a useful text it reads as a closed connection.
        reason = socketText.isEmpty() || socketText == QStringLiteral("Unknown error") ? QStringLiteral("连接已关闭")
                                                                                       : socketText;
        break;
    default:
        // The number is kept when there is no usable text: an SSL handshake failure, 13 in Qt,
        // gives "错误代码 13".
        reason = socketText.isEmpty() || socketText == QStringLiteral("Unknown error")
                     ? QStringLiteral("错误代码 ") + QString::number(int(error))
                     : socketText;
        break;
    }
    // For host "hub", port 80 and a refused connection the result is "无法连接 hub:80 (连接被拒绝)".
    return QStringLiteral("无法连接 ") + host + u':' + QString::number(port) + QStringLiteral(" (") + reason + u')';
}

} // namespace

// One opening of the WebSocket; its signal connections live as long as `context`.
struct LanClientServiceImpl::Attempt {
    QObject context;
    QWebSocket *socket = nullptr;
    std::unique_ptr<AgentTimer> timeout;
    // Set by the first outcome; signals that come later no longer change ok or error.
    bool done = false;
    bool ok = false;
    // True once the hub's TLS side has asked for the key. Together with handshakeFailed it tells a
    // refused key from a hub that is merely away.
    bool pskAnswered = false;
    // Stays true once set, even if the error that finally ends the attempt is a different one.
    bool handshakeFailed = false;
    QString error;
};

// The topic is read only inside the factory, so it has an effect only on a call for which the map
// builds the client.
LanClientServiceImpl &LanClientServiceImpl::forDevice(const QString &deviceId, const std::optional<QString> &topic) {
    static InstanceMap<LanClientServiceImpl> clients;
    return clients.get(deviceId, [&] { return new LanClientServiceImpl(deviceId, topic); });
}

// A null clock falls back to the system clock here, while null secrets or hub are resolved to the
// shared instances later, each time findKey() runs.
LanClientServiceImpl::LanClientServiceImpl(QString deviceId, std::optional<QString> topic, Options options,
                                           QObject *parent)
    : QObject(parent), _deviceId(std::move(deviceId)), _topic(std::move(topic)),
      _clock(options.clock ? std::move(options.clock) : AgentClock::system()), _secrets(options.secrets),
      _hub(options.hub), _downloadDir(std::move(options.downloadDir)), _connectTimeout(options.connectTimeout),
      _log(std::make_unique<Logger>(QStringLiteral("LanClientService"))) {}

// The timers go first so that no tick reaches a half-destroyed object. The channel is disconnected
// from this object before abort(), because abort() can emit disconnected and would otherwise call
// onEnded() during destruction.
LanClientServiceImpl::~LanClientServiceImpl() {
    _pingTimer.reset();
    _reconnectTimer.reset();
    if (_channel) {
        _channel->disconnect(this);
        _channel->abort();
        _channel->deleteLater();
    }
}

// Uses the host and port of the latest connect(), so the URL has no host before the first one.
QUrl LanClientServiceImpl::hubHttpsUrl(const QString &path) const {
    return lanHttpsUrl(_host.value_or(QString()), int(_port), path);
}

// A non-blank stored key wins over the key of a hub running in this process. An empty result means
// that there is no usable key, which connect() turns into an error.
QCoro::Task<QByteArray> LanClientServiceImpl::findKey() {
    SecretStore &secrets = _secrets ? *_secrets : SecretStore::instance();
    const std::optional<QString> stored = co_await secrets.read(clientKeyName(_deviceId));
    if (stored && !stored->trimmed().isEmpty()) {
        // A stored key that is not a LAN key at all can only be refused by the hub.
        const std::optional<QString> key = normalizeLanKey(*stored);
        // A malformed stored key yields an empty result straight away; the local hub's key is not
        // tried in its place.
        co_return key ? lanPreSharedKey(*key) : QByteArray();
    }
    LanHostServiceImpl &hub = _hub ? *_hub : LanHostServiceImpl::instance();
    // A device that hosts the hub itself can join it without having stored a client key.
    if (hub.isRunning() && !hub.lanKey().isEmpty())
        co_return lanPreSharedKey(*normalizeLanKey(hub.lanKey()));
    co_return QByteArray();
}

// Returns normally when a connection is open or being opened, so a normal return does not prove
// that this call connected; failures are thrown as LanClientError. Host and port are taken by
// value because the coroutine outlives the caller's arguments at its first wait.
QCoro::Task<> LanClientServiceImpl::connect(QString host, std::int64_t port) {
    if (_isConnected || _isConnecting)
        co_return;
    _isConnecting = true;
    // A connect by hand ends the effect of an earlier disconnect; one during this attempt
    // still cancels it, and this connect then ends, whether or not a newer one has begun.
    _manualDisconnect = false;
    // disconnect() raises the counter. If round is 3 and a disconnect makes it 4, left() stays
    // true for this attempt, even after a newer connect() has cleared _manualDisconnect. It has to
    // be asked again after each wait.
    const std::uint64_t round = _disconnects;
    const auto left = [this, round] { return round != _disconnects; };
    _host = host;
    _port = port;
    // Made once and kept, so the hub sees the same sender id after a reconnect.
    if (!_clientId)
        _clientId = lanClientUuid();
    // The flag is separate from the value so that a lookup that found no address is not repeated
    // either.
    if (!_localIpLooked) {
        _localIpLooked = true;
        _localIp = lanLocalIpv4();
    }
    QByteArray psk;
    try {
        psk = co_await findKey();
    } catch (const std::exception &e) {
        // _isConnecting is left alone here: disconnect() has already cleared it, and a newer
        // connect() may have set it again for itself.
        if (left())
            throw LanClientError(kLanLeftText);
        _isConnecting = false;
        const QString error = lanClientErrorText(e);
        note(QStringLiteral("连接失败: ") + error);
        throw LanClientError(error);
    }
    if (left())
        throw LanClientError(kLanLeftText);
    // No socket exists yet and no retry is planned here; when the call came from reconnect(), its
    // handler plans one.
    if (psk.isEmpty()) {
        _isConnecting = false;
        throw LanClientError(lanKeyMissingText());
    }
    // Kept beyond the handshake because download() and uploadFile() authenticate with the same
    // key.
    _psk = psk;
    // The socket's TLS configuration loads the TLS back end: the first time, on the pool.
    const QPointer<LanClientServiceImpl> self(this);
    co_await loadTlsBackEndAside();
    // The client may have been destroyed during the wait, so no member may be touched before this
    // check, and left() reads one.
    if (!self)
        co_return;
    if (left())
        throw LanClientError(kLanLeftText);

    // Owned by this coroutine, while the signal handlers below hold the raw pointer. They are
    // bound to its context object, so destroying the attempt also cuts them off.
    auto attempt = std::make_unique<Attempt>();
    Attempt *a = attempt.get();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    a->socket = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(kLanMaxMessageBytes));
    // Has to happen before open(), since the handshake may ask for the key as soon as it starts.
    attachLanKey(socket, psk);
    // Every way an attempt can finish goes through here, and the first one wins: an error that
    // follows a timeout is dropped. The signal wakes the wait loop below.
    const auto end = [this, a](bool ok, const QString &error) {
        if (a->done)
            return;
        a->done = true;
        a->ok = ok;
        a->error = error;
        Q_EMIT attemptEnded();
    };
    // Only records that a key was asked for; this handler gives no answer itself.
    QObject::connect(socket, &QWebSocket::preSharedKeyAuthenticationRequired, &a->context,
                     [a](QSslPreSharedKeyAuthenticator *) { a->pskAnswered = true; });
    QObject::connect(socket, &QWebSocket::connected, &a->context, [end] { end(true, QString()); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &a->context,
                     [a, end, host, port](QAbstractSocket::SocketError e) {
                         // A hub that closes the connection during the handshake counts as a
                         // broken handshake too, because a refused key can show up as a plain
                         // close.
                         a->handshakeFailed = a->handshakeFailed || e == QAbstractSocket::SslHandshakeFailedError ||
                                              e == QAbstractSocket::RemoteHostClosedError;
                         end(false, lanOpeningErrorText(e, a->socket->errorString(), host, port));
                     });
    QObject::connect(socket, &QWebSocket::disconnected, &a->context, [a, end, host, port] {
        // Set at once rather than in the deferred call, so that the error which may arrive in
        // between already finds it.
        a->handshakeFailed = true;
        // Over TLS the end comes before the error that caused it: let the error speak first.
        QTimer::singleShot(0, &a->context, [a, end, host, port] {
            end(false, lanOpeningErrorText(a->socket->error(), a->socket->errorString(), host, port));
        });
    });
    // A timeout leaves handshakeFailed as it is, so a hub that asked for the key and then went
    // silent is retried, not treated as refusing the key.
    a->timeout = _clock->startTimer(_connectTimeout, false, [end] { end(false, QStringLiteral("连接超时")); });
    // Lets disconnect() reach the socket while it is still opening, before it becomes _channel.
    _attempt = a;
    // Opened after all handlers are in place, so that an immediate failure is not missed.
    socket->open(lanWebSocketUrl(host, int(port), QStringLiteral("/ws")));
    note(QStringLiteral("正在连接 ") + host + QStringLiteral(":") + QString::number(port) + QStringLiteral("..."));
    // done is tested before waiting because the outcome may already have come during open(), and
    // no further signal would follow. The loop is needed because attemptEnded belongs to the
    // client, not to one attempt: the end of another attempt wakes this one as well.
    while (!a->done)
        co_await qCoro(this, &LanClientServiceImpl::attemptEnded);
    // A newer connect() may have registered its own attempt by now, which must stay.
    if (_attempt == a)
        _attempt = nullptr;
    a->timeout.reset();
    // A socket that opened after the user left is still given up.
    const bool ok = a->ok && !_manualDisconnect && !left();
    // The key was asked for and the handshake broke off before the connection opened.
    const bool keyRejected = !a->ok && a->pskAnswered && a->handshakeFailed;
    // An attempt that opened has no error text; if it is given up all the same, the reason is that
    // the client left.
    const QString error = a->ok ? kLanLeftText : a->error;
    // Removes the handlers before the socket is aborted below, since they use the attempt's
    // memory.
    attempt.reset();
    if (!ok) {
        // Left meanwhile: the state is the disconnect's, or a newer connect's.
        const bool wasLeft = left();
        if (!wasLeft)
            _isConnecting = false;
        socket->disconnect(this);
        socket->abort();
        // Deleted later, as control may have come here from one of the socket's own signals.
        socket->deleteLater();
        if (wasLeft) {
            note(QStringLiteral("连接失败: ") + error);
            throw LanClientError(error);
        }
        if (keyRejected) {
            // Blocks both scheduleReconnect() and reconnect(), since the same key would be refused
            // again. Only a successful connect() clears it, so someone has to call connect() anew.
            _keyRejected = true;
            _log->warn(QStringLiteral("LAN key rejected by ") + host + QStringLiteral(":") + QString::number(port));
            note(lanKeyRejectedText());
            throw LanClientError(lanKeyRejectedText());
        }
        note(QStringLiteral("连接失败: ") + error);
        if (!_manualDisconnect) {
            note(QStringLiteral("连接出错"));
            // A hub that is not up yet is tried again every 5 s, whoever asked for this
            // connection (the start-up or a join by hand).
            scheduleReconnect();
        }
        throw LanClientError(error);
    }

    // A retry planned by an earlier failed attempt is not needed any more.
    _reconnectTimer.reset();
    // Must be set before the listeners can fire: onEnded() ignores a socket that is not _channel.
    _channel = socket;
    listen(socket);
    _isConnecting = false;
    _isConnected = true;
    _manualDisconnect = false;
    _kicked = false;
    _keyRejected = false;
    note(QStringLiteral("已加入局域网 ") + host + QStringLiteral(":") + QString::number(port));
    // Goes out ahead of flushQueue(), so the hub learns who this client is before it gets the held
    // messages.
    sendClientInfo();
    _pingTimer = _clock->startTimer(kLanPingInterval, true, [this] { ping(); });
    flushQueue();
}

// Connects the signals for an open channel; those of the opening phase ended with the attempt. One
// loss may raise both error and disconnected: the first to arrive decides the note, and onEnded()
// ignores the second.
void LanClientServiceImpl::listen(QWebSocket *socket) {
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &LanClientServiceImpl::onText);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, &LanClientServiceImpl::onBinary);
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { onEnded(socket, false); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        onEnded(socket, true);
    });
}

// Introduces this client to the hub. The device id travels in the fileName field and the content
// is a JSON object whose ip is null if no local address was found. A failed send is logged and
// leaves the connection up.
void LanClientServiceImpl::sendClientInfo() {
    QString name = QSysInfo::machineHostName();
    if (name.isEmpty()) {
        _log->debug(QStringLiteral("get device name failed, using fallback: no host name"));
        name = QStringLiteral("Unknown");
    }
    Json content = Json::object();
    content["ip"] = _localIp ? Json(_localIp->toStdString()) : Json(nullptr);
    const LanMessage info{.id = lanClientUuid(), .type = LanMessageType::clientInfo, .fromId = _clientId,
                          .fromName = name, .content = QString::fromStdString(content.dump()), .fileName = _deviceId,
                          .topic = _topic.value_or(QString()), .timestamp = _clock->now()};
    QString error;
    if (!lanSent(_channel, info.toText(), &error))
        _log->warn(QStringLiteral("send client info failed: ") + error);
}

void LanClientServiceImpl::ping() {
    if (!_isConnected) {
        // A timer is not destroyed inside its own tick.
        QMetaObject::invokeMethod(
            this, [this] {
                // Asked again because a connect() may have succeeded before this queued call runs,
                // and its new timer must survive.
                if (!_isConnected)
                    _pingTimer.reset();
            },
            Qt::QueuedConnection);
        return;
    }
    const LanMessage ping{.id = lanClientUuid(), .type = LanMessageType::ping, .fromId = _clientId,
                          .timestamp = _clock->now()};
    // A failed ping does not end the connection; the loss is noticed through the socket's signals.
    QString error;
    if (!lanSent(_channel, ping.toText(), &error))
        _log->debug(QStringLiteral("send ping failed: ") + error);
}

// A text that cannot be parsed is logged and dropped without closing the channel.
void LanClientServiceImpl::onText(const QString &text) {
    LanMessage message;
    try {
        message = LanMessage::fromText(text.toUtf8());
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("parse server message failed: ") + lanClientErrorText(e));
        return;
    }
    // The flag has to be up before the hub closes the socket, as onEnded() reads it to decide
    // against reconnecting. Otherwise two clients with one device id would keep pushing each other
    // out.
    if (message.type == LanMessageType::system && message.content == QStringLiteral("kicked:duplicate_login")) {
        _kicked = true;
        note(QStringLiteral("已被踢下线：相同 deviceId 在其他位置登录"));
    }
    _messages.send(message);
    // Listeners get the announcement before the download starts. The task is not awaited because
    // download() reports its own failures as a note.
    if (message.type == LanMessageType::file && message.fileId)
        fireAndForget(download(message));
}

void LanClientServiceImpl::onBinary(const QByteArray &frame) {
    LogUtil::print(QStringLiteral("[CLIENT-RECV-BIN] received ") + QString::number(frame.size()) +
                   QStringLiteral(" bytes, hasListener=") +
                   (_chunks.listenerCount() > 0 ? QStringLiteral("true") : QStringLiteral("false")));
    try {
        const std::optional<BinaryChunkEvent> event = decodeBinaryChunkFrame(frame);
        // A frame that decodes to nothing is dropped without a warning; only an exception is
        // logged.
        if (!event)
            return;
        LogUtil::print(QStringLiteral("[CLIENT-RECV-BIN] parsed: reqId=") + event->requestId() +
                       QStringLiteral(", payloadLen=") + QString::number(event->payload().size()) +
                       QStringLiteral(", isLast=") + (event->isLast() ? QStringLiteral("true") : QStringLiteral("false")));
        _chunks.send(*event);
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("handle binary data failed: ") + lanClientErrorText(e));
    }
}

// Runs once per channel. Clearing _channel first makes any further signal from the same socket
// fail the check at the top.
void LanClientServiceImpl::onEnded(QWebSocket *socket, bool failed) {
    if (socket != _channel)
        return;
    _channel = nullptr;
    socket->disconnect(this);
    // This runs inside a signal of that socket, so it cannot be deleted on the spot.
    socket->deleteLater();
    _isConnected = false;
    _isConnecting = false;
    _pingTimer.reset();
    if (_manualDisconnect)
        return;
    if (_kicked) {
        note(QStringLiteral("已被踢下线，不再重连"));
        return;
    }
    note(failed ? QStringLiteral("连接出错") : QStringLiteral("已断开局域网连接"));
    scheduleReconnect();
}

// Assigning the timer drops a retry planned earlier, so at most one is pending however often this
// is called.
void LanClientServiceImpl::scheduleReconnect() {
    if (_manualDisconnect || _kicked || _keyRejected)
        return;
    _reconnectTimer = _clock->startTimer(kLanReconnectDelay, false, [this] {
        // Run from the loop, so the attempt never replaces this timer inside its own tick.
        QMetaObject::invokeMethod(this, [this] { fireAndForget(reconnect()); }, Qt::QueuedConnection);
    });
}

// Checks the flags again because a disconnect may have come between the timer's tick and this
// queued call.
QCoro::Task<> LanClientServiceImpl::reconnect() {
    if (!_host || _manualDisconnect || _kicked || _keyRejected)
        co_return;
    const QString host = *_host;
    const std::int64_t port = _port;
    try {
        co_await connect(host, port);
    } catch (const std::exception &e) {
        _log->debug(QStringLiteral("reconnect failed, will retry: ") + lanClientErrorText(e));
        // Covers failures before a socket was opened, such as a missing key. After a failed
        // opening connect() has already planned a retry, which this one replaces; after a
        // disconnect or a refused key it does nothing.
        scheduleReconnect();
        co_return;
    }
    note(QStringLiteral("重连成功"));
}

// Cancels a running connect() as well as an open channel. The counter goes up first, so a
// connect() woken by the abort below already sees that it was left.
QCoro::Task<> LanClientServiceImpl::disconnect() {
    ++_disconnects;
    _manualDisconnect = true;
    _reconnectTimer.reset();
    _pingTimer.reset();
    if (_attempt && _attempt->socket)
        _attempt->socket->abort();
    // Taken out of _channel before closing, so nothing else sends on it and onEnded() does not
    // treat the close as a loss.
    if (QWebSocket *socket = std::exchange(_channel, nullptr)) {
        socket->disconnect(this);
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->close();
            // The close may be complete already, in which case waiting for disconnected would
            // never end.
            if (socket->state() != QAbstractSocket::UnconnectedState) {
                // A hub that never answers the close is cut off.
                QTimer bound;
                bound.setSingleShot(true);
                QObject::connect(&bound, &QTimer::timeout, socket, &QWebSocket::abort);
                bound.start(5000);
                // Waits about 5 s at most, because the abort emits the same signal. The timer
                // lives in the coroutine's frame and is gone once the wait is over.
                co_await qCoro(socket, &QWebSocket::disconnected);
            }
        }
        socket->deleteLater();
    }
    _isConnected = false;
    _isConnecting = false;
    note(kLanLeftText);
}

// True means sent, or queued while offline. After a failed send the result is false even though a
// non-RPC message may have been queued for the next connect.
bool LanClientServiceImpl::sendLanMessage(const LanMessage &message) {
    if (_isConnected) {
        QString error;
        if (lanSent(_channel, message.toText(), &error))
            return true;
        _log->warn(QStringLiteral("LAN消息发送失败，缓存待重发: ") + error);
        if (!isRpcMessageType(message.type) && _pending.size() < std::size_t(kMaxPendingMessages))
            _pending.push_back(message);
        return false;
    }
    // A call given up by its caller must not run after a reconnect.
    if (isRpcMessageType(message.type))
        return false;
    // When the queue is full the new message is dropped and the older ones are kept.
    if (_pending.size() >= std::size_t(kMaxPendingMessages)) {
        _log->warn(QStringLiteral("LAN消息缓存队列已满(") + QString::number(kMaxPendingMessages) +
                   QStringLiteral(")，丢弃消息: ") + lanMessageTypeText(message.type.value_or(LanMessageType::text)));
        return false;
    }
    _pending.push_back(message);
    _log->debug(QStringLiteral("LAN未连接，消息已缓存待重发 (队列: ") + QString::number(_pending.size()) +
                QStringLiteral(")"));
    return true;
}

// Unlike sendLanMessage() this never queues: on false the text is gone and the caller has to deal
// with it.
bool LanClientServiceImpl::sendRpcText(const QByteArray &text) {
    if (!_isConnected)
        return false;
    QString error;
    if (lanSent(_channel, text, &error))
        return true;
    _log->warn(QStringLiteral("LAN消息发送失败，缓存待重发: ") + error);
    return false;
}

void LanClientServiceImpl::flushQueue() {
    if (_pending.empty())
        return;
    _log->info(QStringLiteral("开始重发 ") + QString::number(_pending.size()) + QStringLiteral(" 条缓存消息..."));
    // Sent messages leave the queue one by one; at the first failure the rest stay, in order.
    while (!_pending.empty()) {
        QString error;
        // The front is removed only after it was sent. With three queued and the second failing,
        // the first is gone and the other two wait for the next connect().
        if (!lanSent(_channel, _pending.front().toText(), &error)) {
            _log->warn(QStringLiteral("重发缓存消息失败: ") + error);
            return;
        }
        _pending.pop_front();
    }
    _log->info(QStringLiteral("缓存消息重发完成"));
}

// A configured folder is used as it is. Otherwise the folder is named after the user id, for
// example zorvline-lan-1000 for uid 1000, and a failure to get it is thrown.
QString LanClientServiceImpl::downloadDirectory() {
    if (!_downloadDir.isEmpty())
        return _downloadDir;
    QString error;
    const std::optional<QString> folder =
        lanPrivateFolder(QStringLiteral("zorvline-lan-") + QString::number(::getuid()), &error);
    if (!folder)
        throw LanClientError(error);
    return *folder;
}

// Needs message.fileId to be set, which onText() checks. The message is taken by value because
// nobody waits for this coroutine.
QCoro::Task<> LanClientServiceImpl::download(LanMessage message) {
    const QString shownName = message.fileName.value_or(QStringLiteral("file"));
    try {
        // Name and id come from the network, so both pass through lanSinglePathComponent() before
        // they become part of a path.
        QString name = lanSinglePathComponent(shownName);
        if (name.isEmpty())
            name = QStringLiteral("file");
        const QString target = QDir(downloadDirectory())
                                   .filePath(QStringLiteral("lan_download_") +
                                             lanSinglePathComponent(*message.fileId) + QStringLiteral("_") + name);
        // The save replaces the target by rename; a link there would be followed, so it goes.
        struct stat st {};
        if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            QFile::remove(target);
        QUrl url = hubHttpsUrl(QStringLiteral("/download"));
        // Encoded so that an id such as "a&b" becomes "a%26b" and is not split into two query
        // parameters.
        url.setQuery(QStringLiteral("fileId=") + QString::fromLatin1(QUrl::toPercentEncoding(*message.fileId)));
        LanChunkService chunks(_psk);
        co_await chunks.downloadFile(target, url);
        note(QStringLiteral("文件已下载: ") + shownName);
    } catch (const std::exception &e) {
        // The exception ends here, as there is no caller to receive it.
        note(QStringLiteral("文件下载失败: ") + lanClientErrorText(e));
    }
}

// Returns the id the hub gave the file. The upload does not announce it to other clients, and
// errors of the transfer go to the caller.
QCoro::Task<QString> LanClientServiceImpl::uploadFile(QString filePath) {
    if (!_isConnected)
        throw LanClientError(QStringLiteral("未连接"));
    LanChunkService chunks(_psk);
    const QUrl url = hubHttpsUrl(QStringLiteral("/upload"));
    const FileUploadResult result = co_await chunks.uploadFile(filePath, url);
    co_return QString(result.fileId);
}

// Shows a status text to local listeners on the same stream as the hub's messages; it is not sent
// to the hub.
void LanClientServiceImpl::note(const QString &text) {
    _messages.send(LanMessage{.id = lanClientUuid(), .type = LanMessageType::system, .content = text,
                              .timestamp = _clock->now()});
}

} // namespace zorv::pilot
