#include "lan_tls_server.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace zorv::pilot {

namespace {

QHostAddress lanTlsPeerAddress(qintptr descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr *>(&peer));
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

// One host may hold many IPv6 addresses of its network: those count as one.
QString lanTlsAddressKey(const QHostAddress &address) {
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString lanTlsMilliseconds(std::chrono::milliseconds ms) { return QString::number(ms.count()) + QStringLiteral(" ms"); }

} // namespace

struct LanTlsServer::Pending {
    quint64 id = 0;
    qintptr descriptor = -1; // ours until TLS starts
    QString address;         // for log lines
    QString key;             // what the per-address bound counts
    QElapsedTimer since;
    QSocketNotifier *notifier = nullptr; // while waiting for the first byte
    QTimer *deadline = nullptr;          // also the context of this connection's handlers
    QPointer<QSslSocket> socket;         // once TLS has started
    bool handshaking() const { return descriptor < 0; }
};

LanTlsServer::LanTlsServer(LanHandshakeLimits limits, std::function<void(const QString &)> log, QObject *parent)
    : QSslServer(parent), _limits(limits), _log(std::move(log)) {
    // Only a backstop: the deadlines here end a handshake first, with their own line.
    setHandshakeTimeout(int(2 * _limits.handshake.count()) + 1000);
    // What is pending here is bounded below; the toolkit's own bound must never stop accepting.
    setMaxPendingConnections(_limits.overall + 64);
    // Taken off the system's queue at once, so a flood does not fill it before it is read.
    setListenBacklogSize(std::max(50, _limits.overall));
}

LanTlsServer::~LanTlsServer() {
    for (const std::unique_ptr<Pending> &p : _pending) {
        delete p->deadline; // its handlers go with it, before the sockets are destroyed
        delete p->notifier;
        if (p->descriptor >= 0)
            ::close(int(p->descriptor));
    }
    _pending.clear();
}

int LanTlsServer::silentCount() const {
    return int(std::count_if(_pending.begin(), _pending.end(), [](const std::unique_ptr<Pending> &p) { return !p->handshaking(); }));
}

void LanTlsServer::incomingConnection(qintptr descriptor) {
    const QHostAddress peer = lanTlsPeerAddress(descriptor);
    const QString address = peer.isNull() ? QStringLiteral("an unknown address") : peer.toString();
    const QString key = lanTlsAddressKey(peer);
    const auto sameAddress = std::count_if(_pending.begin(), _pending.end(),
                                           [&](const std::unique_ptr<Pending> &p) { return p->key == key; });
    if (sameAddress >= _limits.perAddress && !makeRoom(key, true)) {
        ::close(int(descriptor));
        _log(QStringLiteral("LAN connection from ") + address + QStringLiteral(" refused: ") +
             QString::number(sameAddress) + QStringLiteral(" connections from this address are in their TLS handshake"));
        return;
    }
    if (int(_pending.size()) >= _limits.overall && !makeRoom(key, false)) {
        ::close(int(descriptor));
        _log(QStringLiteral("LAN connection from ") + address + QStringLiteral(" refused: ") +
             QString::number(_pending.size()) + QStringLiteral(" connections are in their TLS handshake"));
        return;
    }
    static quint64 nextId = 0;
    auto pending = std::make_unique<Pending>();
    Pending &p = *pending;
    p.id = ++nextId;
    p.descriptor = descriptor;
    p.address = address;
    p.key = key;
    p.since.start();
    p.deadline = new QTimer(this);
    p.deadline->setSingleShot(true);
    p.deadline->setTimerType(Qt::PreciseTimer);
    p.notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    const quint64 id = p.id;
    const auto find = [this](quint64 id) {
        return std::find_if(_pending.begin(), _pending.end(), [id](const std::unique_ptr<Pending> &q) { return q->id == id; });
    };
    connect(p.notifier, &QSocketNotifier::activated, p.deadline, [this, id, find] {
        if (const auto it = find(id); it != _pending.end() && !(*it)->handshaking())
            startTls(**it);
    });
    connect(p.deadline, &QTimer::timeout, this, [this, id, find] {
        const auto it = find(id);
        if (it == _pending.end())
            return;
        close(it, (*it)->handshaking()
                      ? QStringLiteral("its TLS handshake did not end within ") + lanTlsMilliseconds(_limits.handshake)
                      : QStringLiteral("it sent no TLS handshake within ") + lanTlsMilliseconds(_limits.helloWait));
    });
    p.deadline->start(_limits.helloWait);
    _pending.push_back(std::move(pending));
}

void LanTlsServer::startTls(Pending &p) {
    p.notifier->setEnabled(false);
    p.notifier->deleteLater(); // not inside its own signal
    p.notifier = nullptr;
    const qintptr descriptor = std::exchange(p.descriptor, -1);
    QSslServer::incomingConnection(descriptor);
    // The toolkit made the connection's socket a child of this server just now.
    QSslSocket *socket = nullptr;
    const QObjectList &kids = children();
    for (auto it = kids.rbegin(); it != kids.rend() && !socket; ++it)
        if (auto *s = qobject_cast<QSslSocket *>(*it); s && s->socketDescriptor() == descriptor)
            socket = s;
    if (!socket) {
        forget(&p);
        return;
    }
    p.socket = socket;
    const quint64 id = p.id;
    // The toolkit cuts its own connections to the socket once it is encrypted: these live on
    // the deadline timer.
    const auto done = [this, id] {
        const auto it = std::find_if(_pending.begin(), _pending.end(),
                                     [id](const std::unique_ptr<Pending> &q) { return q->id == id; });
        if (it != _pending.end())
            forget(it->get());
    };
    connect(socket, &QSslSocket::encrypted, p.deadline, done);
    connect(socket, &QObject::destroyed, p.deadline, done);
    const auto left = _limits.handshake - std::chrono::milliseconds(p.since.elapsed());
    p.deadline->start(std::max(left, std::chrono::milliseconds(0)));
}

void LanTlsServer::close(PendingList::iterator it, const QString &why) {
    Pending &p = **it;
    _log(QStringLiteral("LAN connection from ") + p.address + QStringLiteral(" closed: ") + why);
    if (p.descriptor >= 0) {
        ::close(int(p.descriptor));
        p.descriptor = -1;
    }
    if (QSslSocket *socket = p.socket) {
        socket->abort();
        socket->deleteLater();
    }
    forget(&p);
}

void LanTlsServer::forget(const Pending *pending) {
    const auto it = std::find_if(_pending.begin(), _pending.end(),
                                 [pending](const std::unique_ptr<Pending> &q) { return q.get() == pending; });
    if (it == _pending.end())
        return;
    Pending &p = **it;
    // Handlers of these may be running now: they go once control is back in the event loop.
    p.deadline->stop();
    p.deadline->disconnect();
    p.deadline->deleteLater();
    if (p.notifier) {
        p.notifier->setEnabled(false);
        p.notifier->deleteLater();
    }
    if (p.descriptor >= 0)
        ::close(int(p.descriptor));
    _pending.erase(it);
}

bool LanTlsServer::makeRoom(const QString &key, bool sameAddress) {
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
        if ((*it)->handshaking() || (sameAddress && (*it)->key != key))
            continue;
        close(it, QStringLiteral("it sent nothing and a newer connection needs its place"));
        return true;
    }
    return false;
}

} // namespace zorv::pilot
