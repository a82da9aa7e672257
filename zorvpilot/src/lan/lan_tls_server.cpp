#include "lan_tls_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorv::pilot {

namespace {

// A TLS record: type, version (two bytes), length (two bytes), then at most 2^14 bytes.
constexpr int kLanTlsRecordHead = 5;
constexpr int kLanTlsMaxRecord = 1 << 14;
constexpr unsigned char kLanTlsHandshakeRecord = 0x16;
// Addresses whose lines are counted one by one; past it the others share one count.
constexpr qsizetype kLanTlsNotedAddresses = 1024;

QHostAddress lanTlsPlainAddress(const QHostAddress &address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

QHostAddress lanTlsPeerAddress(qintptr descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return {};
    return lanTlsPlainAddress(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)));
}

QString lanTlsAddressText(const QHostAddress &address) {
    return address.isNull() ? QStringLiteral("an unknown address") : address.toString();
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

// Readable only once this many bytes have come (or the peer hung up), so that a ClientHello
// arriving a byte at a time wakes nobody until it is whole.
void lanTlsSetLowWater(qintptr descriptor, int bytes) {
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

bool lanTlsPeerHungUp(qintptr descriptor) {
    pollfd p{int(descriptor), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

struct LanTlsServer::Pending {
    // How far the connection got: nothing sent, part of the first record of its ClientHello,
    // the TLS handshake under way.
    enum class Phase { Silent, Hello, Tls };
    quint64 id = 0;
    qintptr descriptor = -1; // ours until TLS starts
    Phase phase = Phase::Silent;
    QString address; // for log lines
    QString key;     // what the per-address bound counts
    QElapsedTimer since;
    QSocketNotifier *notifier = nullptr; // until TLS starts
    QTimer *deadline = nullptr;          // also the context of this connection's handlers
    QPointer<QSslSocket> socket;         // once TLS has started
};

LanTlsServer::LanTlsServer(LanHandshakeLimits limits, std::function<void(const QString &)> log, QObject *parent)
    : QSslServer(parent), _limits(limits), _log(std::move(log)) {
    // Only a backstop: the deadlines here end a handshake first, with their own line.
    setHandshakeTimeout(int(2 * _limits.handshake.count()) + 1000);
    // What is pending here is bounded below; the toolkit's own bound must never stop accepting.
    setMaxPendingConnections(_limits.overall + 64);
    // Taken off the system's queue at once; the queue is deep enough that a burst of strangers
    // between two reads does not make the system drop a keyed device's connection for a second.
    setListenBacklogSize(std::max(1024, _limits.overall));
    _noteTimer.setInterval(std::max<qint64>(10, _limits.logInterval.count() / 4));
    connect(&_noteTimer, &QTimer::timeout, this, &LanTlsServer::flushNotes);
    connect(this, &QSslServer::errorOccurred, this, [this](QSslSocket *socket, QAbstractSocket::SocketError) {
        const auto it = std::find_if(_pending.begin(), _pending.end(),
                                     [socket](const std::unique_ptr<Pending> &p) { return p->socket == socket; });
        const QHostAddress peer = lanTlsPlainAddress(socket->peerAddress());
        const QString address = it != _pending.end() ? (*it)->address : lanTlsAddressText(peer);
        note(it != _pending.end() ? (*it)->key : lanTlsAddressKey(peer), address,
             QStringLiteral("LAN key rejected from ") + address);
    });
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
    return int(std::count_if(_pending.begin(), _pending.end(),
                             [](const std::unique_ptr<Pending> &p) { return p->phase == Pending::Phase::Silent; }));
}

void LanTlsServer::incomingConnection(qintptr descriptor) {
    const QHostAddress peer = lanTlsPeerAddress(descriptor);
    const QString key = lanTlsAddressKey(peer);
    const auto sameAddress = std::count_if(_pending.begin(), _pending.end(),
                                           [&](const std::unique_ptr<Pending> &p) { return p->key == key; });
    if (sameAddress >= std::max(1, _limits.perAddress))
        makeRoom(&key);
    if (int(_pending.size()) >= std::max(1, _limits.overall))
        makeRoom(nullptr);
    static quint64 nextId = 0;
    auto pending = std::make_unique<Pending>();
    Pending &p = *pending;
    p.id = ++nextId;
    p.descriptor = descriptor;
    p.address = lanTlsAddressText(peer);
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
        if (const auto it = find(id); it != _pending.end() && (*it)->phase != Pending::Phase::Tls)
            readHello(**it);
    });
    connect(p.deadline, &QTimer::timeout, this, [this, id, find] {
        const auto it = find(id);
        if (it == _pending.end())
            return;
        switch ((*it)->phase) {
        case Pending::Phase::Silent:
            close(it, QStringLiteral("it sent no TLS handshake within ") + lanTlsMilliseconds(_limits.helloWait));
            break;
        case Pending::Phase::Hello:
            close(it, QStringLiteral("it sent no whole TLS ClientHello within ") + lanTlsMilliseconds(_limits.helloWait));
            break;
        case Pending::Phase::Tls:
            close(it, QStringLiteral("its TLS handshake did not end within ") + lanTlsMilliseconds(_limits.handshake));
            break;
        }
    });
    p.deadline->start(_limits.helloWait);
    _pending.push_back(std::move(pending));
}

void LanTlsServer::readHello(Pending &p) {
    const auto it = std::find_if(_pending.begin(), _pending.end(),
                                 [&p](const std::unique_ptr<Pending> &q) { return q.get() == &p; });
    unsigned char head[kLanTlsRecordHead];
    const ssize_t n = ::recv(int(p.descriptor), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) { // hung up before it said anything
        forget(&p);
        return;
    }
    const QString notTls = QStringLiteral("what it sent is no TLS handshake");
    if (head[0] != kLanTlsHandshakeRecord || (n > 1 && head[1] != 3)) {
        close(it, notTls);
        return;
    }
    p.phase = Pending::Phase::Hello;
    int whole = kLanTlsRecordHead;
    if (n == kLanTlsRecordHead) {
        const int length = (int(head[3]) << 8) | int(head[4]);
        if (length == 0 || length > kLanTlsMaxRecord) {
            close(it, notTls);
            return;
        }
        whole += length;
        int available = 0;
        if (::ioctl(int(p.descriptor), FIONREAD, &available) == 0 && available >= whole) {
            lanTlsSetLowWater(p.descriptor, 1); // the TLS socket reads as usual
            startTls(p);
            return;
        }
    }
    if (lanTlsPeerHungUp(p.descriptor)) { // the rest will never come
        forget(&p);
        return;
    }
    lanTlsSetLowWater(p.descriptor, whole);
}

void LanTlsServer::startTls(Pending &p) {
    p.phase = Pending::Phase::Tls;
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
    note(p.key, p.address, QStringLiteral("LAN connection from ") + p.address + QStringLiteral(" closed: ") + why);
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

void LanTlsServer::makeRoom(const QString *key) {
    QHash<QString, int> held;
    for (const std::unique_ptr<Pending> &p : _pending)
        ++held[p->key];
    // The list is oldest first: on a tie the first one found is the oldest.
    auto chosen = _pending.end();
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
        if (key && (*it)->key != *key)
            continue;
        if (chosen == _pending.end() || held[(*it)->key] > held[(*chosen)->key] ||
            (held[(*it)->key] == held[(*chosen)->key] && (*it)->phase < (*chosen)->phase))
            chosen = it;
    }
    if (chosen == _pending.end())
        return;
    switch ((*chosen)->phase) {
    case Pending::Phase::Silent:
        close(chosen, QStringLiteral("it sent nothing and a newer connection needs its place"));
        break;
    case Pending::Phase::Hello:
        close(chosen, QStringLiteral("it sent part of a TLS handshake and a newer connection needs its place"));
        break;
    case Pending::Phase::Tls:
        close(chosen, QStringLiteral("its TLS handshake had not ended and a newer connection needs its place"));
        break;
    }
}

void LanTlsServer::note(const QString &key, const QString &address, const QString &line) {
    if (_limits.logInterval.count() <= 0) {
        _log(line);
        return;
    }
    QString slot = key;
    if (!_noted.contains(slot) && _noted.size() >= kLanTlsNotedAddresses)
        slot = QString(); // one count for all further addresses
    const auto it = _noted.find(slot);
    if (it != _noted.end()) {
        ++it->unlogged;
        return;
    }
    Noted &n = _noted[slot];
    n.address = slot.isEmpty() ? QStringLiteral("other addresses") : address;
    n.since.start();
    _log(line);
    if (!_noteTimer.isActive())
        _noteTimer.start();
}

void LanTlsServer::flushNotes() {
    const qint64 interval = _limits.logInterval.count();
    for (auto it = _noted.begin(); it != _noted.end();) {
        if (it->since.elapsed() < interval) {
            ++it;
        } else if (it->unlogged > 0) {
            // The one line of the new interval: what the last one held back.
            _log(QStringLiteral("LAN connections from ") + it->address + QStringLiteral(": ") +
                 QString::number(it->unlogged) + QStringLiteral(" more closed within ") +
                 QString::number(interval / 1000.0) + QStringLiteral(" s, not logged one by one"));
            it->unlogged = 0;
            it->since.start();
            ++it;
        } else {
            it = _noted.erase(it);
        }
    }
    if (_noted.isEmpty())
        _noteTimer.stop();
}

} // namespace zorv::pilot
