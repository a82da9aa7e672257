/*
 * Runs a LAN hub: one TLS server with a pre-shared key answers HTTP requests through
 * LanHubEndpoints and relays text and binary frames between WebSocket connections. `_clients` and
 * `_channels` are parallel: index i in both is the same connection, so an entry is added or erased
 * in both together. A connection starts without a device; its clientInfo message gives it one, and
 * addressed messages then reach it. Frames enter at onText and onBinary, and a slow receiver makes
 * pace hold the sender until checkHold releases it. A stop raises `_startGeneration`, which ends a
 * start still awaiting something.
 */
#include "zorvpilot/lan/lan_host_service.h"

#include "lan_hub_endpoints.h"
#include "lan_local.h"
#include "lan_tls_server.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/file_transfer_token_manager.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/secret_store.h"
#include "zorvline_shared/tls_back_end.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/lan/lan_key.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QAbstractHttpServer>
#include <QCoro/QCoroSignal>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <deque>

namespace zorv::pilot {

namespace {

// Ten seconds in microseconds. heartbeat compares on a ten-second timer and cuts only above the
// limit, so a connection goes roughly 10 to 20 s after its last ping: pinged at 1 s, it passes the
// tick at 10 s and is cut at 20 s.
constexpr std::int64_t kLanSilenceLimitUs = 10'000'000;

QString lanHostUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString lanHostErrorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The device of a connection the hub dropped or timed out.
LanDeviceInfo lanHostOfflineInfo(const LanClient &record) {
    // Fields the connection never gave become empty strings.
    return LanDeviceInfo{.id = record.deviceId.value_or(QString()), .name = record.name.value_or(QString()),
                         .ip = record.ip.value_or(QString()), .connectedAt = record.connectedAt, .isHost = false,
                         .status = QStringLiteral("offline")};
}

// The whole header value is compared, in either case: "WebSocket" matches.
bool lanHostIsWebSocketUpgrade(const QHttpServerRequest &request) {
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

} // namespace

// Leaves WebSocket upgrades to the toolkit (which takes over a request only when the
// handler claims it without answering) and answers every other request.
class LanHubHttpServer final : public QAbstractHttpServer {
public:
    explicit LanHubHttpServer(LanHubEndpoints &endpoints) : _endpoints(endpoints) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override {
        if (lanHostIsWebSocketUpgrade(request)) {
            LanTlsServer::upgraded(socket);
            return true;
        }
        LanTlsServer::requestRead(socket);
        QHttpServerResponder responder = makeResponder(request, socket);
        _endpoints.serve(request, responder);
        return true;
    }
    // The toolkit calls this for a request that handleRequest does not claim; handleRequest
    // returns true on both of its paths.
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    // Must outlive this server. The service creates it at the first start and keeps it when stop
    // destroys the server.
    LanHubEndpoints &_endpoints;
};

// What the hub holds back of one WebSocket connection: while a device that its frames are
// addressed to has more than the bound waiting, the connection is not read (its peer's system
// then stops it sending), and the frames it had already sent wait here in order, text and
// binary. What goes to it is still sent meanwhile. (What goes to a whole topic holds no one
// back: one member that reads nothing would hold up all the others until it is cut off.)
class LanHostServiceImpl::Flow final : public QObject {
public:
    // The WebSocket is the parent, so a Flow dies with its connection and of() can find it among
    // the children.
    Flow(QWebSocket *channel, QSslSocket *transport, QString id)
        : QObject(channel), channel(channel), transport(transport), id(std::move(id)) {
        // Checks every 10 ms, but runs only between hold and release.
        poll.setInterval(10);
    }
    // Null for a connection whose TLS socket was not found when it was accepted; such a connection
    // is never held and never makes a sender wait.
    static Flow *of(QWebSocket *channel) {
        if (!channel)
            return nullptr;
        for (QObject *child : channel->children())
            if (auto *flow = dynamic_cast<Flow *>(child))
                return flow;
        return nullptr;
    }
    // Adds the plain bytes still to be encrypted to the encrypted bytes still to be written.
    // Without a transport it gives 0, so a target that is gone counts as drained.
    qint64 unsent() const { return transport ? transport->bytesToWrite() + transport->encryptedBytesToWrite() : 0; }

    // What the system buffers for a held connection, beside what its socket holds already.
    static constexpr qint64 kHeldReadBytes = 256 * 1024;

    QWebSocket *channel;
    // Belongs to the TLS server and not to the WebSocket, so it can be destroyed first; the
    // pointer then reads null.
    QPointer<QSslSocket> transport;
    QString id;
    // While true, onText and onBinary append to `frames` instead of handling what arrives.
    bool holding = false;
    // The receiver whose backlog began the hold. It turns null when that receiver is destroyed,
    // which checkHold takes as a reason to release.
    QPointer<Flow> waitingFor;
    struct Frame {
        bool text = false;
        QString message;   // a text frame
        QByteArray binary; // a binary one
    };
    std::deque<Frame> frames;
    QTimer poll;
    std::optional<Moment> releasedAt; // its pings were not read before
};

// The shared hub is never deleted, so the destructor runs only for hubs constructed directly.
LanHostServiceImpl &LanHostServiceImpl::instance() {
    static auto *hub = new LanHostServiceImpl(AgentClock::system());
    return *hub;
}

// Without a `secrets` argument, start uses the shared SecretStore. The cache is given the member
// `_clock`, since the parameter has been moved from; `_clock` must therefore be declared before
// `_cache`.
LanHostServiceImpl::LanHostServiceImpl(std::shared_ptr<AgentClock> clock, SecretStore *secrets, QObject *parent)
    : QObject(parent), _clock(std::move(clock)), _secrets(secrets),
      _log(std::make_unique<Logger>(QStringLiteral("LanHostService"))), _cache(_clock) {}

LanHostServiceImpl::~LanHostServiceImpl() {
    _heartbeat.reset();
    for (QWebSocket *s : _channels) {
        // Disconnected first: abort can emit disconnected, and onClosed would then erase from
        // `_channels` while this loop walks it.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

// Empty until a start has read or made the key; a stop does not clear it.
QString LanHostServiceImpl::lanKey() const { return _key.isEmpty() ? QString() : formatLanKey(_key); }

std::vector<LanClient> LanHostServiceImpl::clients() const { return _clients; }

LanHostServiceImpl::PendingHandshakes LanHostServiceImpl::pendingHandshakes() const {
    if (!_tls)
        return {};
    return {.silent = _tls->silentCount(), .handshaking = _tls->handshakingCount()};
}

// Gives -1 for a connection that is gone. An index holds only until the next erase, so loops that
// may drop connections keep ids and look them up here again.
qsizetype LanHostServiceImpl::indexOf(const QString &connectionId) const {
    for (std::size_t i = 0; i < _clients.size(); ++i)
        if (_clients[i].id == connectionId)
            return qsizetype(i);
    return -1;
}

QCoro::Task<> LanHostServiceImpl::start(int port, std::optional<QString> storageDir, QHostAddress address) {
    if (_isRunning)
        co_return;
    if (_starting) {
        // Another start waits for the key store: this one ends with it, as it ends.
        const std::uint64_t awaited = _startGeneration;
        // The number tells the awaited start from a later one. If that was start 3, a stop makes
        // it 4 and a new start 5: `_starting` is true again, yet this wait ends.
        while (_starting && awaited == _startGeneration)
            co_await qCoro(this, &LanHostServiceImpl::startSettled);
        if (awaited != _startGeneration || _isRunning)
            co_return; // stopped meanwhile, or listening
        // The awaited start's failure is thrown to this caller too, so neither takes the hub for
        // running.
        if (_startFailure)
            std::rethrow_exception(_startFailure);
        co_return;
    }
    _starting = true;
    _startFailure = nullptr;
    // A stop while the key store is awaited ends this start: it must not listen behind it.
    const std::uint64_t generation = ++_startGeneration;
    std::exception_ptr failure;
    try {
        // Made once and kept over later starts, so peers see the same host id until the hub object
        // is destroyed.
        if (!_hostId)
            _hostId = lanHostUuid();
        if (!_hostIp)
            _hostIp = lanLocalIpv4();

        SecretStore &secrets = _secrets ? *_secrets : SecretStore::instance();
        const std::optional<QString> stored = co_await secrets.read(hubKeyName());
        if (generation != _startGeneration)
            co_return;
        // A stored value that does not normalise is treated like a missing one: a new key is made
        // and written to the store before it is used.
        std::optional<QString> key = stored ? normalizeLanKey(*stored) : std::nullopt;
        if (!key) {
            const QString made = makeLanKey();
            co_await secrets.write(hubKeyName(), made);
            if (generation != _startGeneration)
                co_return;
            key = normalizeLanKey(made);
        }
        // The TLS configuration below loads the TLS back end: the first time, on the pool.
        co_await loadTlsBackEndAside();
        // The last check inside the try block: nothing below is awaited, so no stop can come
        // between here and the end of the start.
        if (generation != _startGeneration)
            co_return;
        _key = *key;
        _psk = lanPreSharedKey(_key);
        _cache.ensureInitializedNow(storageDir);
        fireAndForget(_cache.cleanup());

        // Kept over a stop and start. The callbacks read the client list and the token manager at
        // each call, so they do not go stale.
        if (!_endpoints)
            _endpoints = std::make_unique<LanHubEndpoints>(
                [this] { return _clients; }, _cache,
                [this]() -> FileTransferTokenManager & { return _tokens ? *_tokens : FileTransferTokenManager::instance(); });
        auto http = std::make_unique<LanHubHttpServer>(*_endpoints);
        auto *tls = new LanTlsServer(_handshakeLimits, [log = _log.get()](const QString &line) { log->warn(line); });
        tls->setSslConfiguration(lanTlsConfiguration());
        tls->setPeerLimits(_peerLimits);
        tls->setUploads([endpoints = _endpoints.get()](const LanUploadHead &head) { return endpoints->beginUpload(head); });
        tls->setDownloads([endpoints = _endpoints.get()](const LanUploadHead &head) { return endpoints->answerDownload(head); });
        // The handler holds its own copy of the key and has the server as its context, so it lasts
        // exactly as long as that server.
        const QByteArray psk = _psk;
        connect(tls, &QSslServer::preSharedKeyAuthenticationRequired, tls,
                [psk](QSslSocket *, QSslPreSharedKeyAuthenticator *a) { answerLanPsk(a, psk, true); });
        // The server must listen before bind. Until bind hands it to the HTTP server it has no
        // owner, so a failed listen deletes it here; afterwards stop only clears `_tls` and
        // destroys `_http`.
        if (!tls->listen(address, quint16(port))) {
            const QString error = tls->errorString();
            delete tls;
            throw std::runtime_error(error.toStdString());
        }
        http->bind(tls);
        connect(http.get(), &QAbstractHttpServer::newWebSocketConnection, this, &LanHostServiceImpl::acceptWebSockets);
        // Read back from the server because port 0 lets the system choose one.
        _hostPort = tls->serverPort();
        _tls = tls;
        _http = std::move(http);
    } catch (...) {
        failure = std::current_exception();
    }
    // Stands before `_starting` is cleared, because after a stop that flag may already belong to a
    // newer start. A failure caught by an overtaken start ends here unreported.
    if (generation != _startGeneration)
        co_return; // overtaken by a stop, which woke the starts waiting on this one
    _starting = false;
    if (failure) {
        // Stored before the signal, because the starts it wakes look for it at once.
        _startFailure = failure;
        Q_EMIT startSettled();
        std::rethrow_exception(failure);
    }
    // Set before startSettled, so that the starts it wakes see a running hub and return.
    _isRunning = true;
    _heartbeat = _clock->startTimer(std::chrono::seconds(10), true, [this] { heartbeat(); });
    note(QStringLiteral("服务端已启动，IP: ") + _hostIp.value_or(QString()) + QStringLiteral(":") +
         QString::number(_hostPort));
    Q_EMIT startSettled();
}

QCoro::Task<> LanHostServiceImpl::stop() {
    if (!_isRunning && !_starting)
        co_return;
    // A start awaiting the key store opens nothing; the starts that waited on it end.
    const bool overtakes = _starting;
    _isRunning = false;
    _starting = false;
    // Raised before the signal below: a waiting start that wakes compares its number and returns
    // instead of waiting on.
    ++_startGeneration;
    if (overtakes)
        Q_EMIT startSettled();
    _heartbeat.reset();
    // Messages held for devices that have not connected are lost with a stop.
    _held.clear();
    _heldBytes = 0;
    _heldExpiry.reset();
    // The members are emptied before the first await, so nothing that runs during the closes finds
    // these connections. Their handlers are cut one by one below, so a stop announces no device as
    // offline.
    const std::vector<QWebSocket *> channels = _channels;
    _channels.clear();
    _clients.clear();
    // Taken now, so a start while the closes are awaited keeps its own server.
    std::unique_ptr<QAbstractHttpServer> http = std::move(_http);
    _tls = nullptr;
    for (QWebSocket *s : channels) {
        // A held transport has its signals blocked, so the WebSocket would not hear the answer to
        // its close.
        releaseHold(s);
        s->disconnect(this);
        s->close();
        // A socket that is already unconnected emits no further disconnected signal, and waiting
        // for one would not end.
        if (s->state() != QAbstractSocket::UnconnectedState) {
            // A peer that never answers the close is cut off.
            QTimer bound;
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, s, &QWebSocket::abort);
            // The closes run one after another, so three peers that never answer can take 15 s
            // together.
            bound.start(5000);
            co_await qCoro(s, &QWebSocket::disconnected);
        }
        s->deleteLater();
    }
    http.reset();
    _tls = nullptr;
    note(QStringLiteral("服务端已停止"));
}

void LanHostServiceImpl::acceptWebSockets() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (_http && _http->hasPendingWebSocketConnections()) {
        QWebSocket *socket = _http->nextPendingWebSocketConnection().release();
        if (!socket)
            break;
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(quint64(kLanMaxMessageBytes));
        const QString id = lanHostUuid();
        if (_tls) {
            // QWebSocket does not expose the socket beneath it, so the TLS socket is found by
            // comparing both ports and the peer address. Without a match the connection works but
            // has no Flow.
            for (QObject *child : _tls->children()) {
                auto *transport = qobject_cast<QSslSocket *>(child);
                if (transport && transport->peerPort() == socket->peerPort() &&
                    transport->localPort() == socket->localPort() && transport->peerAddress() == socket->peerAddress()) {
                    auto *flow = new Flow(socket, transport, id);
                    connect(&flow->poll, &QTimer::timeout, flow, [this, flow] { checkHold(*flow); });
                    break;
                }
            }
        }
        // The new record has no device id yet, so heartbeat skips it and addressed messages cannot
        // find it until its clientInfo arrives.
        _clients.push_back(LanClient{.id = id, .connectedAt = _clock->now()});
        _channels.push_back(socket);
        // The handlers capture the id and not the index, which shifts when an earlier connection
        // is erased.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString &t) { onText(id, t); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray &b) { onBinary(id, b); });
        // Also runs for connections the hub has already erased; onClosed then finds no record and
        // announces nothing, and the socket is still deleted here.
        connect(socket, &QWebSocket::disconnected, this, [this, id, socket] {
            onClosed(id);
            socket->deleteLater();
        });
        // Asks for the clientInfo that gives the connection its device, name and topic.
        const LanMessage ask{.id = lanHostUuid(), .type = LanMessageType::clientInfo, .fromId = _hostId,
                             .fromName = QStringLiteral("Host"), .content = QStringLiteral("request_info"),
                             .timestamp = _clock->now()};
        sendTo(socket, ask.toText());
    }
}

// True means the text was queued on a connection that is still valid, not that the peer has read
// it. With `error` the caller reports the failure, without it the failure is logged here.
bool LanHostServiceImpl::sendTo(QWebSocket *socket, const QByteArray &text, QString *error) {
    const qint64 sent = socket->sendTextMessage(QString::fromUtf8(text));
    if (sent < 0 || !socket->isValid()) {
        const QString why = socket->errorString();
        if (error)
            *error = why;
        else
            _log->warn(QStringLiteral("send to channel failed: ") + why);
        return false;
    }
    return true;
}

// release also feeds queued frames through here. It has cleared `holding` by then, so they are
// handled and not queued a second time.
void LanHostServiceImpl::onText(const QString &connectionId, const QString &text) {
    if (Flow *flow = flowOf(connectionId); flow && flow->holding) { // read with the frame that began the hold
        flow->frames.push_back({.text = true, .message = text});
        return;
    }
    LanMessage message;
    try {
        // Throws on text that is no message; only that message is lost and the connection stays
        // open.
        message = LanMessage::fromText(text.toUtf8());
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("parse client message failed: ") + lanHostErrorText(e));
        return;
    }
    handleMessage(connectionId, std::move(message));
}

void LanHostServiceImpl::handleMessage(const QString &connectionId, LanMessage m) {
    // Fills the sender in before the check below dereferences it, and before the message is
    // serialised, so receivers always get one.
    if (!m.fromId)
        m.fromId = connectionId;
    const qsizetype at = indexOf(connectionId);
    // An identified connection speaks only for its own device.
    if (at >= 0 && m.type != LanMessageType::ping && m.type != LanMessageType::clientInfo) {
        const auto &device = _clients[std::size_t(at)].deviceId;
        // If connection c1 is device A, a message from "A" or "c1" passes and one from "B" is
        // dropped.
        if (device && !device->isEmpty() && *m.fromId != *device && *m.fromId != connectionId) {
            _log->warn(QStringLiteral("message from ") + connectionId + QStringLiteral(" names another sender, dropped"));
            return;
        }
    }
    if (m.type == LanMessageType::ping) {
        // Only a ping sets the time that heartbeat reads. Pings are neither relayed nor published
        // to `_messages`.
        if (at >= 0)
            _clients[std::size_t(at)] = _clients[std::size_t(at)].copyWith({.lastPingTime = _clock->now()});
        return;
    }
    if (m.type == LanMessageType::clientInfo) {
        // A clientInfo whose content is "heartbeat" leaves the record as it is and is only
        // published locally.
        if (m.content != QStringLiteral("heartbeat") && at >= 0) {
            const std::optional<QString> previous = _clients[std::size_t(at)].deviceId;
            // In a clientInfo message the device id travels in `fileName`.
            const QString device = m.fileName.value_or(QString());
            if (!device.isEmpty())
                replaceOtherConnections(device, connectionId);
            // Replacing others may have erased earlier entries: if this connection was at 2 and a
            // stale one at 0, it is now at 1.
            const qsizetype again = indexOf(connectionId);
            if (again >= 0) {
                std::optional<QString> ip;
                if (m.content) {
                    const auto parsed = tryParseOutsideJson(m.content->toStdString());
                    if (parsed && parsed->is_object()) {
                        const auto it = parsed->find("ip");
                        if (it != parsed->end() && it->is_string())
                            ip = QString::fromStdString(it->get<std::string>());
                    } else {
                        _log->debug(QStringLiteral("parse client ip from content failed: not a JSON object"));
                    }
                }
                LanClient &record = _clients[std::size_t(again)];
                record = record.copyWith({.ip = ip, .deviceId = m.fileName, .name = m.fromName, .topic = m.topic});
                if (const Flow *flow = device.isEmpty() ? nullptr : Flow::of(_channels[std::size_t(again)]))
                    LanTlsServer::named(flow->transport);
                // Only the first clientInfo that names a device announces it; later ones just
                // update the record. The broadcast may drop connections and erase from `_clients`,
                // so `record` must not be used after announceOnline.
                if ((!previous || previous->isEmpty()) && !device.isEmpty()) {
                    announceOnline(record);
                    releaseHeld(connectionId, device);
                }
            }
        }
        _messages.send(m);
        return;
    }
    if (at < 0) {
        _log->warn(QStringLiteral("parse client message failed: connection ") + connectionId + QStringLiteral(" is gone"));
        return;
    }
    const QByteArray text = m.toText();
    const std::optional<QString> topic = _clients[std::size_t(at)].topic;
    if (m.type && isAddressedLanMessageType(*m.type)) {
        forward(connectionId, topic, m, text);
    } else {
        // Both lists are copied together, so index i still pairs them if one changes during a
        // send. Two connections without a topic count as having the same one.
        const std::vector<QWebSocket *> channels = _channels;
        const std::vector<LanClient> clients = _clients;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].id == connectionId || clients[i].topic != topic)
                continue;
            QString error;
            if (!sendTo(channels[i], text, &error))
                _log->warn(QStringLiteral("broadcast to client failed: ") + error);
        }
    }
    _messages.send(m);
}

// `toDeviceId` decides the target; if it is empty, the content is searched, so
// {"payload":{"toDeviceId":"B"}} goes to B. Without either, the message goes to the sender's
// topic, or to everyone else if the sender has none.
void LanHostServiceImpl::forward(const QString &connectionId, const std::optional<QString> &senderTopic,
                                 const LanMessage &m, const QByteArray &text) {
    QString target = m.toDeviceId.value_or(QString());
    if (target.isEmpty() && m.content && !m.content->isEmpty()) {
        const auto parsed = tryParseOutsideJson(m.content->toStdString());
        if (parsed && parsed->is_object()) {
            const auto payload = parsed->find("payload");
            if (payload != parsed->end() && payload->is_object()) {
                const auto to = payload->find("toDeviceId");
                if (to != payload->end() && to->is_string())
                    target = QString::fromStdString(to->get<std::string>());
            }
        } else {
            _log->debug(QStringLiteral("parse toDeviceId from content failed: not a JSON object"));
        }
    }
    if (!target.isEmpty()) {
        for (std::size_t i = 0; i < _clients.size(); ++i) {
            if (_clients[i].deviceId != target)
                continue;
            // A message to the sender's own device is not echoed, and not held either.
            if (_clients[i].id == connectionId)
                return;
            QWebSocket *to = _channels[i];
            // A failed send drops the receiver and not the sender, and the message is lost. After
            // a successful one the sender may have to wait for this receiver.
            if (!sendTo(to, text, nullptr))
                dropConnection(qsizetype(i), QStringLiteral("消息转发失败"));
            else
                pace(connectionId, to);
            return;
        }
        hold(target, text);
        return;
    }
    // Works on a copy and looks each id up again, because dropConnection erases from the live
    // lists.
    const std::vector<LanClient> clients = _clients;
    for (const LanClient &c : clients) {
        if (c.id == connectionId || (senderTopic && c.topic != senderTopic))
            continue;
        const qsizetype i = indexOf(c.id);
        if (i >= 0 && !sendTo(_channels[std::size_t(i)], text, nullptr))
            dropConnection(i, QStringLiteral("消息转发失败"));
    }
}

void LanHostServiceImpl::hold(const QString &target, const QByteArray &text) {
    // When full, the new message is refused and the older ones keep their places. Both count and
    // bytes are bounded, as a few large messages can weigh as much as many small ones.
    if (_held.size() >= kHeldMessageLimit || _heldBytes + text.size() > kHeldByteLimit) {
        _log->warn(QStringLiteral("message for device ") + target +
                   QStringLiteral(" dropped: too many messages already wait for their devices"));
        return;
    }
    // Appended with the current time, so the front is the oldest; expireHeld relies on that order.
    _held.push_back(HeldMessage{target, text, _clock->now().microsecondsSinceEpoch()});
    _heldBytes += text.size();
    _log->debug(QStringLiteral("message for device ") + target + QStringLiteral(" held until it has a named connection"));
    if (!_heldExpiry)
        _heldExpiry = _clock->startTimer(std::chrono::seconds(1), true, [this] { expireHeld(); });
}

void LanHostServiceImpl::releaseHeld(const QString &connectionId, const QString &deviceId) {
    std::deque<HeldMessage> waiting;
    std::deque<HeldMessage> rest;
    // The split keeps the order within both queues, so the device gets its messages in the order
    // they were sent.
    for (HeldMessage &m : _held)
        (m.target == deviceId ? waiting : rest).push_back(std::move(m));
    _held = std::move(rest);
    // The bytes are taken off for the whole batch before any send, because the loop below can
    // return early and the rest of the batch is then gone too.
    for (const HeldMessage &m : waiting)
        _heldBytes -= m.text.size();
    for (const HeldMessage &m : waiting) {
        const qsizetype i = indexOf(connectionId);
        if (i < 0)
            return; // gone meanwhile: what is left is lost with the connection, as a forward to it would be
        if (!sendTo(_channels[std::size_t(i)], m.text, nullptr)) {
            dropConnection(i, QStringLiteral("消息转发失败"));
            return;
        }
    }
}

void LanHostServiceImpl::expireHeld() {
    const std::int64_t now = _clock->now().microsecondsSinceEpoch();
    const std::int64_t limit = std::chrono::duration_cast<std::chrono::microseconds>(kHoldTime).count();
    // Stops at the first message that is not yet due, as those behind it are younger. With a check
    // each second, a message can wait up to about a second longer than kHoldTime.
    while (!_held.empty() && now - _held.front().heldAtUs >= limit) {
        _log->warn(QStringLiteral("message for device ") + _held.front().target +
                   QStringLiteral(" dropped: the device did not connect in time"));
        _heldBytes -= _held.front().text.size();
        _held.pop_front();
    }
    // The timer is not destroyed inside its own call.
    if (_held.empty())
        QTimer::singleShot(0, this, [this] {
            // Checked again, because a message may have been held since and needs the timer.
            if (_held.empty())
                _heldExpiry.reset();
        });
}

void LanHostServiceImpl::broadcast(const LanMessage &message) {
    const QByteArray text = message.toText();
    // An empty topic means the same as none: the message goes to everyone.
    const bool everyone = !message.topic || message.topic->isEmpty();
    const std::vector<LanClient> clients = _clients;
    for (const LanClient &c : clients) {
        if (!everyone && c.topic != message.topic)
            continue;
        const qsizetype i = indexOf(c.id);
        if (i >= 0 && !sendTo(_channels[std::size_t(i)], text, nullptr))
            dropConnection(i, QStringLiteral("广播消息失败"));
    }
    _messages.send(message);
}

void LanHostServiceImpl::replaceOtherConnections(const QString &deviceId, const QString &keep) {
    std::vector<QString> stale;
    // Ids are collected first, since the loop below erases from the list searched here.
    for (const LanClient &c : _clients)
        if (c.deviceId == deviceId && c.id != keep)
            stale.push_back(c.id);
    for (const QString &id : stale) {
        const qsizetype i = indexOf(id);
        if (i < 0)
            continue;
        QWebSocket *socket = _channels[std::size_t(i)];
        releaseHold(socket);
        const LanMessage kick{.id = lanHostUuid(), .type = LanMessageType::system,
                              .content = QStringLiteral("kicked:duplicate_login"), .timestamp = _clock->now()};
        sendTo(socket, kick.toText());
        // Erased before the close, so that onClosed finds no record and does not announce as
        // offline a device that has just connected anew.
        _clients.erase(_clients.begin() + i);
        _channels.erase(_channels.begin() + i);
        // The delay leaves the kick message time to go out. With the socket as context, the timer
        // does nothing if the socket is destroyed first.
        QTimer::singleShot(100, socket, [socket] { socket->close(); });
    }
}

void LanHostServiceImpl::dropConnection(qsizetype index, const QString &reason) {
    if (index < 0 || std::size_t(index) >= _clients.size() || std::size_t(index) >= _channels.size())
        return;
    const LanClient record = _clients[std::size_t(index)];
    QWebSocket *socket = _channels[std::size_t(index)];
    // The record is copied and erased before abort. The disconnected handler then finds nothing,
    // so the device is announced offline once, here.
    _clients.erase(_clients.begin() + index);
    _channels.erase(_channels.begin() + index);
    releaseHold(socket);
    socket->abort();
    note(QStringLiteral("客户端 ") + record.name.value_or(QStringLiteral("unknown")) + QStringLiteral(" ") + reason +
         QStringLiteral("，已断开"));
    if (record.deviceId && !record.deviceId->isEmpty())
        announceOffline(lanHostOfflineInfo(record));
}

// Handles connections that end on their own. For one already erased, a bare record with only the
// id is used, which has no device and so causes no announcement.
void LanHostServiceImpl::onClosed(const QString &connectionId) {
    const qsizetype i = indexOf(connectionId);
    const LanClient record = i >= 0 ? _clients[std::size_t(i)] : LanClient{.id = connectionId};
    if (i >= 0) {
        _clients.erase(_clients.begin() + i);
        _channels.erase(_channels.begin() + i);
    }
    note(QStringLiteral("客户端 ") + record.name.value_or(connectionId) + QStringLiteral(" 已断开"));
    if (record.deviceId && !record.deviceId->isEmpty())
        announceOffline(LanDeviceInfo::fromLanClient(record).copyWith(QStringLiteral("offline")));
}

void LanHostServiceImpl::heartbeat() {
    if (!_isRunning) {
        _heartbeat.reset();
        return;
    }
    const std::int64_t now = _clock->now().microsecondsSinceEpoch();
    std::vector<QString> silent;
    for (std::size_t i = 0; i < _clients.size(); ++i) {
        const LanClient &c = _clients[i];
        if (!c.deviceId || c.deviceId->isEmpty())
            continue;
        // A device that has not pinged yet is measured from the time it connected.
        std::optional<Moment> last = c.lastPingTime ? c.lastPingTime : c.connectedAt;
        // Pings of a connection the hub does not read wait unread: it is not silent.
        if (const Flow *flow = i < _channels.size() ? Flow::of(_channels[i]) : nullptr) {
            if (flow->holding)
                continue;
            // The silence counts from the release if that is later: last ping at 0 s, held until
            // 30 s, then the limit runs from 30 s. Otherwise the next check would cut it before
            // its waiting pings are read.
            if (flow->releasedAt && (!last || *flow->releasedAt > *last))
                last = flow->releasedAt;
        }
        if (last && now - last->microsecondsSinceEpoch() > kLanSilenceLimitUs)
            silent.push_back(c.id);
    }
    for (const QString &id : silent) {
        const qsizetype i = indexOf(id);
        if (i < 0)
            continue;
        const LanClient record = _clients[std::size_t(i)];
        QWebSocket *socket = _channels[std::size_t(i)];
        // Erased before abort for the same reason as in dropConnection.
        _clients.erase(_clients.begin() + i);
        _channels.erase(_channels.begin() + i);
        releaseHold(socket);
        socket->abort();
        note(QStringLiteral("客户端 ") + record.name.value_or(QStringLiteral("unknown")) +
             QStringLiteral(" 心跳超时，已断开"));
        announceOffline(lanHostOfflineInfo(record));
    }
}

// Goes to the topic of the new device, which receives its own announcement as well.
void LanHostServiceImpl::announceOnline(const LanClient &record) {
    const LanMessage m{.id = lanHostUuid(), .type = LanMessageType::deviceOnline, .fromId = _hostId,
                       .fromName = QStringLiteral("Host"),
                       .content = QString::fromStdString(LanDeviceInfo::fromLanClient(record).toMap().dump()),
                       .topic = record.topic, .timestamp = _clock->now()};
    broadcast(m);
}

void LanHostServiceImpl::announceOffline(const LanDeviceInfo &info) {
    const LanMessage m{.id = lanHostUuid(), .type = LanMessageType::deviceOffline, .fromId = _hostId,
                       .fromName = QStringLiteral("Host"), .content = QString::fromStdString(info.toMap().dump()),
                       .timestamp = _clock->now()};
    const QByteArray text = m.toText();
    // Sent to every connection whatever its topic. A failed send is only logged: dropping that
    // connection would announce another device offline from inside this loop.
    for (QWebSocket *s : std::vector<QWebSocket *>(_channels)) {
        QString error;
        if (!sendTo(s, text, &error))
            _log->warn(QStringLiteral("broadcast device offline failed: ") + error);
    }
    _messages.send(m);
}

void LanHostServiceImpl::onBinary(const QString &connectionId, const QByteArray &frame) {
    // Frames without a readable target are discarded before they can take up room in the queue.
    if (!binaryChunkFrameTarget(frame))
        return;
    if (Flow *flow = flowOf(connectionId); flow && flow->holding) { // read with the frame that began the hold
        flow->frames.push_back({.binary = frame});
        return;
    }
    deliverBinary(connectionId, frame);
}

// Takes fresh frames from onBinary and queued ones from release. Unlike an addressed text message,
// a frame whose device has no connection is not held but lost.
void LanHostServiceImpl::deliverBinary(const QString &connectionId, const QByteArray &frame) {
    const std::optional<QString> target = binaryChunkFrameTarget(frame);
    if (!target)
        return;
    QStringList devices;
    for (const LanClient &c : _clients)
        devices.append(c.deviceId.value_or(QStringLiteral("null")));
    LogUtil::print(QStringLiteral("[HOST-BIN-FWD] from=") + connectionId + QStringLiteral(", to=") + *target +
                   QStringLiteral(", totalBytes=") + QString::number(frame.size()) + QStringLiteral(", clients=[") +
                   devices.join(QStringLiteral(", ")) + QStringLiteral("]"));
    if (target->isEmpty())
        return;
    for (std::size_t i = 0; i < _clients.size(); ++i) {
        if (_clients[i].deviceId != *target)
            continue;
        if (_clients[i].id == connectionId)
            return;
        QWebSocket *socket = _channels[i];
        if (socket->sendBinaryMessage(frame) < 0 || !socket->isValid()) {
            _log->warn(QStringLiteral("binary forward to device ") + *target + QStringLiteral(" failed: ") +
                       socket->errorString());
            dropConnection(qsizetype(i), QStringLiteral("二进制消息转发失败"));
            return;
        }
        pace(connectionId, socket);
        return;
    }
}

LanHostServiceImpl::Flow *LanHostServiceImpl::flowOf(const QString &connectionId) const {
    const qsizetype i = indexOf(connectionId);
    return i >= 0 ? Flow::of(_channels[std::size_t(i)]) : nullptr;
}

void LanHostServiceImpl::pace(const QString &connectionId, QWebSocket *target) {
    Flow *to = Flow::of(target);
    // Called after a frame has been queued for the target, so its size is already counted. The
    // bound itself is still allowed; one byte more holds the sender.
    if (!to || to->unsent() <= _peerLimits.forwardBacklogBytes)
        return;
    if (Flow *sender = flowOf(connectionId); sender && sender != to)
        hold(*sender, *to);
}

void LanHostServiceImpl::hold(Flow &sender, Flow &target) {
    // Updated even if the sender is already held, so checkHold watches the latest receiver.
    sender.waitingFor = &target;
    QSslSocket *transport = sender.transport;
    if (sender.holding || !transport)
        return;
    sender.holding = true;
    // Its socket reads little more from the system, and tells the WebSocket nothing: the
    // frames it holds whole are read on, the rest waits.
    transport->setReadBufferSize(Flow::kHeldReadBytes);
    transport->blockSignals(true);
    // The WebSocket gives up on a frame that stays incomplete for a few seconds: not while it
    // is not read.
    for (QTimer *timer : sender.channel->findChildren<QTimer *>())
        if (timer != &sender.poll)
            timer->stop();
    LanTlsServer::holdReading(transport, true);
    sender.poll.start();
}

void LanHostServiceImpl::checkHold(Flow &sender) {
    const bool gone = !sender.transport || sender.transport->state() != QAbstractSocket::ConnectedState;
    // A hold begins above the bound and ends at half of it, so it does not switch on and off with
    // each frame. With a bound of 1000 bytes it begins at 1001 and ends at 500.
    if (!gone && sender.waitingFor && sender.waitingFor->unsent() > _peerLimits.forwardBacklogBytes / 2)
        return;
    if (!gone) {
        release(sender, true);
        return;
    }
    // It ended while held: its WebSocket did not hear of it.
    release(sender, false);
    QWebSocket *socket = sender.channel;
    // The handlers are cut and their work done by hand, so onClosed cannot run a second time for
    // this connection.
    socket->disconnect(this);
    onClosed(sender.id);
    socket->deleteLater();
}

void LanHostServiceImpl::release(Flow &sender, bool deliver) {
    if (!sender.holding)
        return;
    // Cleared first, because the frames delivered below pass through onText, which would queue
    // them again.
    sender.holding = false;
    sender.waitingFor = nullptr;
    sender.poll.stop();
    sender.releasedAt = _clock->now();
    QPointer<QSslSocket> transport = sender.transport;
    if (transport) {
        // Undoes what hold set, before any frame is delivered, since a delivered frame may begin a
        // new hold with its own settings. A read buffer size of 0 means no limit.
        transport->blockSignals(false);
        transport->setReadBufferSize(0);
        LanTlsServer::holdReading(transport, false);
    }
    if (!deliver) {
        // The connection is being ended, so its waiting frames are dropped.
        sender.frames.clear();
        return;
    }
    const QString id = sender.id;
    QPointer<Flow> alive = &sender;
    // A delivered frame may destroy this Flow, so `alive` is tested before `sender` is touched. It
    // may also begin a new hold: if the second of five frames does, the last three stay queued for
    // the next release.
    while (alive && !sender.holding && !sender.frames.empty()) {
        const Flow::Frame frame = std::move(sender.frames.front());
        sender.frames.pop_front();
        if (frame.text)
            onText(id, frame.message);
        else
            deliverBinary(id, frame.binary);
    }
    // What it sent meanwhile is read now.
    if (alive && !sender.holding && transport && transport->bytesAvailable() > 0)
        Q_EMIT transport->readyRead();
}

// Used where the hub itself ends a connection; does nothing if it is not held or has no Flow.
void LanHostServiceImpl::releaseHold(QWebSocket *socket) {
    if (Flow *flow = Flow::of(socket))
        release(*flow, false);
}

// Gives 0 for a device without a connection, the same as for one that has nothing waiting.
std::int64_t LanHostServiceImpl::unsentTo(const QString &deviceId) const {
    for (std::size_t i = 0; i < _clients.size(); ++i)
        if (_clients[i].deviceId == deviceId) {
            const Flow *flow = Flow::of(_channels[i]);
            return flow ? flow->unsent() : _channels[i]->bytesToWrite();
        }
    return 0;
}

// Reaches only the local listeners of `_messages`; nothing is sent to the peers.
void LanHostServiceImpl::note(const QString &text) {
    _messages.send(LanMessage{.id = lanHostUuid(), .type = LanMessageType::system, .content = text,
                              .timestamp = _clock->now()});
}

} // namespace zorv::pilot
