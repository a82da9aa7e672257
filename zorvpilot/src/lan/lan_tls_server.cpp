#include "lan_tls_server.h"

#include "lan_hub_endpoints.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>

#include <algorithm>
#include <cctype>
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

QByteArray lanHttpReason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 416: return "Range Not Satisfiable";
    default: return "Internal Server Error";
    }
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

// Watches one connection that proved the key (see nextPendingConnection).
class LanTlsServer::PeerWatch final : public QObject {
public:
    PeerWatch(QSslSocket *socket, LanTlsServer *server)
        : QObject(socket), _socket(socket), _server(server), _limits(server->_peerLimits),
          _address(lanTlsAddressText(lanTlsPlainAddress(socket->peerAddress()))),
          _key(lanTlsAddressKey(lanTlsPlainAddress(socket->peerAddress()))) {
        _unread.setSingleShot(true);
        _unread.setInterval(_limits.unreadTime);
        connect(&_unread, &QTimer::timeout, this,
                [this] { cut(QStringLiteral("it read ") + QString::number(_readInTime) +
                             QStringLiteral(" bytes of what was sent to it within ") +
                             lanTlsMilliseconds(_limits.unreadTime)); });
        _idle.setSingleShot(true);
        _idle.setInterval(_limits.idleTime);
        connect(&_idle, &QTimer::timeout, this,
                [this] { cut(QStringLiteral("it sent and read nothing within ") + lanTlsMilliseconds(_limits.idleTime)); });
        _idle.start();
        _headTime.setSingleShot(true);
        _headTime.setInterval(_limits.idleTime);
        connect(&_headTime, &QTimer::timeout, this, [this] {
            cut(QStringLiteral("the head of its request did not come whole within ") + lanTlsMilliseconds(_limits.idleTime));
        });
        attach();
    }

    static PeerWatch *of(QTcpSocket *socket) {
        if (!socket)
            return nullptr;
        for (QObject *child : socket->children())
            if (auto *watch = dynamic_cast<PeerWatch *>(child))
                return watch;
        return nullptr;
    }

    void requestRead() {
        _head.clear();
        _headDone = false;
        _requestBytes = 0;
    }

    void upgraded() {
        _http = false;
        _idle.stop();
        _headTime.stop();
        // The HTTP server cuts every connection of the socket as it hands it on.
        QTimer::singleShot(0, this, [this] { attach(); });
    }

    bool live() const { return !_cut && _socket->state() == QAbstractSocket::ConnectedState; }
    // Between two HTTP requests with nothing left to send, or a WebSocket that named no device.
    bool idle() const { return _http ? _requestBytes == 0 && unsent() == 0 : !_named; }
    void named() { _named = true; }
    void makeWay(int bound) {
        cut(QStringLiteral("it was the oldest idle of ") + QString::number(bound) +
            QStringLiteral(" connections with the key and a newer one needs its place"));
    }
    void turnAway(int bound) {
        cut(QString::number(bound) + QStringLiteral(" connections with the key are open and none is idle"));
    }

    void holdReading(bool held) {
        _held = held;
        if (held)
            _unread.stop();
        else
            onQueued();
    }

private:
    void attach() {
        if (_http)
            connect(_socket, &QIODevice::readyRead, this, &PeerWatch::onRead);
        connect(_socket, &QIODevice::bytesWritten, this, &PeerWatch::onQueued, Qt::UniqueConnection);
        connect(_socket, &QSslSocket::encryptedBytesWritten, this, &PeerWatch::onSent, Qt::UniqueConnection);
        onQueued();
    }

    qint64 unsent() const { return _socket->bytesToWrite() + _socket->encryptedBytesToWrite(); }

    // What the toolkit has taken to send: the peer must read it in time, and not let too much wait.
    void onQueued() {
        if (_held) // its signals are held back: what it read is not seen
            return;
        const qint64 waiting = unsent();
        if (waiting > _limits.unsentBytes)
            return cut(QString::number(waiting) + QStringLiteral(" bytes wait for it to read, more than ") +
                       QString::number(_limits.unsentBytes));
        if (waiting > 0 && !_unread.isActive()) {
            _readInTime = 0;
            _unread.start();
        }
    }

    // The peer read `bytes`: enough of them within the time starts the next one.
    void onSent(qint64 bytes) {
        _readInTime += bytes;
        if (unsent() == 0) {
            _unread.stop();
        } else if (_readInTime >= _limits.unreadBytes || !_unread.isActive()) {
            _readInTime = 0;
            _unread.start();
        }
        if (_http)
            _idle.start();
    }

    // Counts the bytes of the request under way ahead of the HTTP server, which holds a request
    // whole, of any size, before it hands it on.
    void onRead() {
        if (!_http || _cut)
            return;
        _idle.start();
        const qint64 fresh = _socket->bytesAvailable();
        if (_requestBytes == 0 && fresh > 0)
            _headTime.start(); // a head sent a byte at a time holds the connection no longer
        _requestBytes += fresh;
        if (!_headDone) {
            const qsizetype before = _head.size();
            _head += _socket->peek(std::min<qint64>(fresh, kLanHttpHeadBytes));
            const qsizetype end = _head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
            if (end >= 0 || _head.size() > kLanHttpHeadBytes) {
                _headDone = true; // a longer head is the HTTP server's to refuse
                _headTime.stop();
                for (const QByteArray &line : _head.left(end < 0 ? 0 : end).split('\n')) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0 || line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) != 0)
                        continue;
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    bool ok = false;
                    const qint64 declared = value.toLongLong(&ok);
                    const bool tooLong = !ok && !value.isEmpty() &&
                                         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
                    if (tooLong || (ok && declared > _limits.requestBytes))
                        return refuse(QStringLiteral("its request declares a body of ") +
                                      QString::fromLatin1(value.left(32)) +
                                      QStringLiteral(" bytes"));
                }
                if (end >= 0 && takeUpload(_head.left(end), end + 4 - before))
                    return;
                _head.clear();
            }
        }
        if (_requestBytes > _limits.requestBytes)
            refuse(QStringLiteral("its request is larger than ") + QString::number(_limits.requestBytes) +
                   QStringLiteral(" bytes"));
    }

    // An upload with a declared length is taken from the HTTP server, which would hold its body
    // whole: the body goes to its store as it comes, and the answer closes the connection.
    // `bodyAt` is where the body begins in what the socket holds now.
    bool takeUpload(const QByteArray &head, qint64 bodyAt) {
        if (!_server)
            return false;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        if (request.size() != 3 || (request[0] != "POST" && request[0] != "GET"))
            return false;
        QList<std::pair<QByteArray, QByteArray>> fields;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                fields.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        const auto all = [&fields](const QByteArray &name) {
            QList<QByteArray> values;
            for (const auto &[key, value] : fields)
                if (key == name)
                    values.append(value);
            return values;
        };
        const QList<QByteArray> lengths = all("content-length");
        const QList<QByteArray> encodings = all("transfer-encoding");
        // A body in chunks, without a length.
        const bool chunked = request[0] == "POST" && lengths.isEmpty() && encodings.size() == 1 &&
                             encodings[0].compare("chunked", Qt::CaseInsensitive) == 0;
        bool ok = chunked;
        const qint64 length = lengths.size() == 1 ? lengths[0].toLongLong(&ok) : lengths.isEmpty() ? 0 : -1;
        if (lengths.isEmpty() && !chunked)
            ok = request[0] == "GET";
        if (!ok || length < 0 || (!encodings.isEmpty() && !chunked))
            return false; // the HTTP server's to read or refuse
        const QUrl url = QUrl::fromEncoded(request[1]);
        const LanUploadHead upload{.path = url.path(), .query = QUrlQuery(url),
                                   .header = [fields](const QByteArray &name) {
                                       const QByteArray key = name.toLower();
                                       for (const auto &[k, v] : fields)
                                           if (k == key)
                                               return v;
                                       return QByteArray();
                                   }};
        if (request[0] == "GET") {
            if (length != 0 || !_server->_downloads)
                return false;
            std::optional<LanDownloadAnswer> answer = _server->_downloads(upload);
            if (!answer)
                return false;
            QObject::disconnect(_socket, &QIODevice::readyRead, nullptr, nullptr);
            _head.clear();
            _socket->skip(bodyAt);
            sendDownload(std::move(*answer));
            return true;
        }
        std::unique_ptr<LanUploadSink> sink = _server->_uploads ? _server->_uploads(upload) : nullptr;
        if (!sink)
            return false;
        // The HTTP server hears nothing more of this connection.
        QObject::disconnect(_socket, &QIODevice::readyRead, nullptr, nullptr);
        _head.clear();
        _socket->skip(bodyAt);
        if (sink->early) {
            answer(*sink->early, true);
            return true;
        }
        if (all("expect").contains("100-continue"))
            _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        _upload = std::move(sink);
        _uploadLeft = length;
        _chunked = chunked;
        _requestBytes = 0; // from here on, what the body took
        connect(_socket, &QAbstractSocket::disconnected, this, [this] { _upload.reset(); });
        connect(_socket, &QIODevice::readyRead, this, &PeerWatch::onUploadRead);
        onUploadRead();
        return true;
    }

    void onUploadRead() {
        if (!_upload || _cut)
            return;
        _idle.start();
        if (_chunked)
            return readChunks();
        while (_uploadLeft > 0 && _socket->bytesAvailable() > 0) {
            const QByteArray chunk = _socket->read(std::min<qint64>(_uploadLeft, 256 * 1024));
            if (chunk.isEmpty())
                break;
            _uploadLeft -= chunk.size();
            _upload->write(chunk);
        }
        if (_uploadLeft > 0)
            return;
        const LanUploadSink::Answer done = std::unique_ptr<LanUploadSink>(std::move(_upload))->finish();
        answer(done, false);
    }

    // A body in chunks: a line with each chunk's size (in hex, perhaps with extensions), its
    // bytes and a line end; after the last, empty chunk the trailer's lines up to an empty one.
    // What it takes in all, sizes and lines too, is bounded as a request is.
    void readChunks() {
        while (_upload && !_cut && _socket->bytesAvailable() > 0) {
            if (_chunkLeft > 0) {
                const QByteArray part = _socket->read(std::min<qint64>(_chunkLeft, 256 * 1024));
                if (part.isEmpty())
                    break;
                _chunkLeft -= part.size();
                _requestBytes += part.size();
                if (_requestBytes > _limits.requestBytes)
                    break;
                _upload->write(part);
                continue;
            }
            if (!_socket->canReadLine()) {
                if (_socket->bytesAvailable() > kLanChunkLineBytes)
                    return badChunks(QStringLiteral("a line of its chunks is too long"));
                break;
            }
            const QByteArray line = _socket->readLine(kLanChunkLineBytes + 1);
            _requestBytes += line.size();
            if (!line.endsWith('\n'))
                return badChunks(QStringLiteral("a line of its chunks is too long"));
            const QByteArray text = line.trimmed();
            if (_chunkPart == ChunkPart::Size) {
                const qsizetype extension = text.indexOf(';');
                const QByteArray size = (extension < 0 ? text : text.left(extension)).trimmed();
                const bool hex = !size.isEmpty() && size.size() <= 15 &&
                                 std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(uchar(c)); });
                if (!hex)
                    return badChunks(QStringLiteral("a chunk's size is no number"));
                _chunkLeft = size.toLongLong(nullptr, 16);
                _chunkPart = _chunkLeft > 0 ? ChunkPart::End : ChunkPart::Trailer;
            } else if (_chunkPart == ChunkPart::End) {
                if (!text.isEmpty())
                    return badChunks(QStringLiteral("a chunk is longer than its size"));
                _chunkPart = ChunkPart::Size;
            } else if (text.isEmpty()) { // the trailer ended
                const LanUploadSink::Answer done = std::unique_ptr<LanUploadSink>(std::move(_upload))->finish();
                return answer(done, false);
            }
            if (_requestBytes > _limits.requestBytes)
                break;
        }
        if (_requestBytes > _limits.requestBytes)
            refuse(QStringLiteral("its request is larger than ") + QString::number(_limits.requestBytes) +
                   QStringLiteral(" bytes"));
    }

    void badChunks(const QString &why) {
        log(QStringLiteral("refused: ") + why);
        _upload.reset();
        answer({.status = 400, .contentType = "text/plain", .body = "Bad Request"}, true);
    }

    // Writes the head, then the file as the peer reads it (a little ahead of it), and closes
    // the connection at its end. A file that ended early cuts the connection: the answer is
    // short, never longer than it said.
    void sendDownload(LanDownloadAnswer a) {
        _headTime.stop();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " " + lanHttpReason(a.status) + "\r\n";
        for (const auto &[name, value] : a.headers)
            head += name + ": " + value + "\r\n";
        const qint64 length = a.stream ? a.length : a.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
        _socket->write(head + a.body);
        connect(_socket, &QIODevice::readyRead, this, [this] { _socket->readAll(); }); // nothing more is read
        if (!a.stream) {
            _socket->disconnectFromHost();
            return;
        }
        _stream = std::move(a.stream);
        _streamLeft = length;
        connect(_socket, &QAbstractSocket::disconnected, this, [this] { _stream.reset(); });
        connect(_socket, &QSslSocket::encryptedBytesWritten, this, &PeerWatch::pumpDownload);
        pumpDownload();
    }

    void pumpDownload() {
        if (!_stream || _cut)
            return;
        while (_streamLeft > 0 && unsent() < kLanDownloadAhead) {
            const QByteArray chunk = _stream->read(std::min<qint64>(_streamLeft, 64 * 1024));
            if (chunk.isEmpty()) {
                _stream.reset();
                return cut(QStringLiteral("the file it downloads ended before its length"));
            }
            _streamLeft -= chunk.size();
            _socket->write(chunk);
        }
        if (_streamLeft == 0) {
            _stream.reset();
            _socket->disconnectFromHost();
        }
    }

    // Writes the answer and closes the connection; one given before the body lingers a while
    // for the rest so that a reset does not lose it.
    void answer(const LanUploadSink::Answer &a, bool early) {
        _idle.stop();
        _headTime.stop();
        const QByteArray reason = lanHttpReason(a.status);
        _socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " " + reason + "\r\nContent-Type: " +
                       a.contentType + "\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                       "\r\nConnection: close\r\n\r\n" + a.body);
        if (!early) {
            _socket->disconnectFromHost();
            return;
        }
        _cut = true;
        QObject::disconnect(_socket, &QIODevice::readyRead, nullptr, nullptr);
        _socket->readAll();
        connect(_socket, &QIODevice::readyRead, this, [this] { _socket->readAll(); });
        QTimer::singleShot(kLanRefusalLinger, _socket, &QAbstractSocket::abort);
    }

    // Answers 413 without reading the rest; what still comes is dropped until the peer hangs up
    // or a short time passed, so that the answer is not lost to a reset.
    void refuse(const QString &why) {
        log(QStringLiteral("refused: ") + why);
        _upload.reset(); // what it stored so far goes
        _cut = true;
        _idle.stop();
        _headTime.stop();
        QObject::disconnect(_socket, &QIODevice::readyRead, nullptr, nullptr);
        _socket->readAll();
        static const QByteArray body = QByteArrayLiteral("Payload Too Large");
        _socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        connect(_socket, &QIODevice::readyRead, this, [this] { _socket->readAll(); });
        QTimer::singleShot(kLanRefusalLinger, _socket, &QAbstractSocket::abort);
    }

    void cut(const QString &why) {
        if (_cut)
            return;
        _cut = true;
        _unread.stop();
        _idle.stop();
        _headTime.stop();
        log(QStringLiteral("closed: ") + why);
        // Not inside the socket's own signal.
        QMetaObject::invokeMethod(_socket, &QAbstractSocket::abort, Qt::QueuedConnection);
    }

    void log(const QString &what) {
        if (_server)
            _server->note(_key, _address, QStringLiteral("LAN connection from ") + _address + QStringLiteral(" ") + what);
    }

    static constexpr qsizetype kLanHttpHeadBytes = 64 * 1024;
    static constexpr std::chrono::seconds kLanRefusalLinger{2};

    QSslSocket *_socket;
    QPointer<LanTlsServer> _server;
    LanPeerLimits _limits;
    QString _address;
    QString _key;
    QTimer _unread;
    qint64 _readInTime = 0; // since _unread started
    QTimer _idle;
    QTimer _headTime;
    QByteArray _head;
    bool _headDone = false;
    qint64 _requestBytes = 0;
    bool _http = true;
    bool _cut = false;
    bool _held = false;
    bool _named = false;
    std::unique_ptr<LanUploadSink> _upload; // an upload under way, taken from the HTTP server
    qint64 _uploadLeft = 0;
    bool _chunked = false;
    enum class ChunkPart { Size, End, Trailer };
    ChunkPart _chunkPart = ChunkPart::Size;
    qint64 _chunkLeft = 0;
    static constexpr qint64 kLanChunkLineBytes = 8 * 1024;
    std::unique_ptr<QIODevice> _stream; // a download under way
    qint64 _streamLeft = 0;
    static constexpr qint64 kLanDownloadAhead = 256 * 1024;
};

QTcpSocket *LanTlsServer::nextPendingConnection() {
    QTcpSocket *socket = QSslServer::nextPendingConnection();
    // Watched before the HTTP server reads from it, so that the watch sees each turn's bytes first.
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        admit(new PeerWatch(tls, this));
    return socket;
}

void LanTlsServer::admit(PeerWatch *newcomer) {
    std::erase_if(_watches, [](const QPointer<PeerWatch> &w) { return !w || !w->live(); });
    const int bound = std::max(1, _peerLimits.connections);
    if (int(_watches.size()) >= bound) {
        const auto oldest = std::find_if(_watches.begin(), _watches.end(), [](const QPointer<PeerWatch> &w) { return w->idle(); });
        if (oldest == _watches.end()) {
            newcomer->turnAway(bound);
            return;
        }
        (*oldest)->makeWay(bound);
        _watches.erase(oldest);
    }
    _watches.emplace_back(newcomer);
}

void LanTlsServer::named(QTcpSocket *socket) {
    if (PeerWatch *watch = PeerWatch::of(socket))
        watch->named();
}

void LanTlsServer::requestRead(QTcpSocket *socket) {
    if (PeerWatch *watch = PeerWatch::of(socket))
        watch->requestRead();
}

void LanTlsServer::holdReading(QTcpSocket *socket, bool held) {
    if (PeerWatch *watch = PeerWatch::of(socket))
        watch->holdReading(held);
}

void LanTlsServer::upgraded(QTcpSocket *socket) {
    if (PeerWatch *watch = PeerWatch::of(socket))
        watch->upgraded();
}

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
