/*
 * Runs one HTTP/1.1 exchange over a QSslSocket as a coroutine around a state machine that the
 * socket's signals and one timer drive. The coroutine wires the signals to the state, connects and
 * waits on the outcome; the handlers move the phase forward, gather bytes in a buffer and parse
 * them into the reply. Whichever of success, error, time-out or stop comes first settles the
 * outcome. Host lookup is a separate step, so a caller can judge the addresses before connecting
 * to one.
 */
#include "web_exchange.h"

#include "../tool_completion.h"
#include "zorvline_shared/tls_back_end.h"

#include <QHostInfo>
#include <QSslSocket>
#include <QTimer>

#include <map>
#include <memory>
#include <utility>
#include <variant>

namespace zorv::pilot::web {
namespace {

// Phases only move forward and done is final: fail and succeed both lead there, and only the first
// of them gives an outcome. After a call that may finish the exchange, a handler must look at
// phase again before touching the socket, which is gone by then.
struct ExchangeState {
    enum Phase { connecting, sending, headers, body, done } phase = connecting;
    Request request;
    std::unique_ptr<QSslSocket> socket;
    QTimer timer;
    QByteArray buffer;
    Reply reply;
    bool chunked = false;
    // -1 means no length is known and an unchunked body runs until the close; 0 is a real length
    // and completes the body at once.
    qint64 contentLength = -1;
    qint64 chunkRemaining = 0;
    bool chunkNeedsBreak = false;
    ToolCompletion<std::variant<Reply, Failure>> outcome;

    void fail(Failure::Kind kind, const QString &message) {
        if (phase == done)
            return;
        phase = done;
        timer.stop();
        outcome.complete(Failure(kind, message));
        release();
    }
    void succeed() {
        if (phase == done)
            return;
        phase = done;
        timer.stop();
        outcome.complete(std::move(reply));
        release();
    }
    // Ownership is given up first, so a second call finds no socket. The signals are cut before
    // abort, which could otherwise call back into onClosed. Deletion waits for the event loop
    // because this can run inside one of the socket's own signals.
    void release() {
        if (!socket)
            return;
        QSslSocket *s = socket.release();
        s->disconnect();
        s->abort();
        s->deleteLater();
    }

    // Builds head and body in one piece. An empty path becomes "/", so a URL with only the query
    // q=1 asks for "/?q=1". Header names and values go out as given: the caller must keep line
    // breaks out of them.
    QByteArray requestBytes() const {
        const QUrl &url = request.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        const bool secure = url.scheme() == u"https";
        const int port = url.port(secure ? 443 : 80);
        QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
        // An IPv6 literal needs brackets, or its colons would read as the start of a port.
        if (host.contains(':'))
            host = '[' + host + ']';
        if (port != (secure ? 443 : 80))
            host += ':' + QByteArray::number(port);
        QByteArray out = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        bool hasLength = false;
        for (const auto &[name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            // The framing of this exchange is its own.
            if (lower == "host" || lower == "connection" || lower == "transfer-encoding" ||
                lower == "accept-encoding")
                continue;
            if (lower == "content-length") {
                hasLength = true;
                continue;
            }
            out += name + ": " + value + "\r\n";
        }
        (void)hasLength;
        // Nothing here decompresses, so the body is asked for as it is. With the connection closed
        // after the answer, its end can mark the end of a body that states no length.
        out += "Accept-Encoding: identity\r\nConnection: close\r\n";
        if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT")
            out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
        out += "\r\n";
        return out + request.body;
    }

    // Each phase starts with the full time-out, and while receiving each read restarts it, so a
    // slow but steady answer may take longer than the time-out in all.
    void armTimer() { timer.start(request.timeout); }

    void onTimeout() {
        switch (phase) {
        case connecting:
            fail(Failure::connectTimeout, QStringLiteral("Connection timeout"));
            break;
        case sending:
            fail(Failure::sendTimeout, QStringLiteral("Send timeout"));
            break;
        default:
            fail(Failure::receiveTimeout, QStringLiteral("Receive timeout"));
        }
    }

    // For https this follows the TLS handshake, not the bare connection, so the connecting
    // time-out covers both and the request is written only once encryption stands.
    void onConnected() {
        phase = sending;
        armTimer();
        socket->write(requestBytes());
    }

    void onWritten() {
        if (phase == sending && socket->bytesToWrite() == 0) {
            phase = headers;
            armTimer();
        }
    }

    // True means the head is parsed and a body may follow. False has three causes: the head is
    // still incomplete, the exchange failed, or a reply without a body already succeeded. onClosed
    // tells them apart by phase.
    bool parseHeaders() {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > 256 * 1024)
                fail(Failure::other, QStringLiteral("The response headers are too large"));
            return false;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        reply.status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/") || !ok) {
            fail(Failure::other, QStringLiteral("The server's answer is not HTTP"));
            return false;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            reply.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        chunked = reply.header("transfer-encoding").toLower().contains("chunked");
        const QByteArray length = reply.header("content-length");
        if (!chunked && !length.isEmpty())
            contentLength = length.toLongLong();
        phase = body;
        // These replies end with their head, whatever length they state; waiting for a body would
        // run into the time-out.
        const bool bodyless = request.method == "HEAD" || reply.status == 204 || reply.status == 304 ||
                              (reply.status >= 100 && reply.status < 200);
        if (bodyless) {
            succeed();
            return false;
        }
        return true;
    }

    // Moves what has arrived into the body; true once the body is complete.
    bool takeBody() {
        if (!chunked) {
            reply.body += buffer;
            buffer.clear();
            return contentLength >= 0 && reply.body.size() >= contentLength;
        }
        // Each round takes the rest of a chunk, the line break after it and the next size line,
        // and returns false where bytes run out; the chunk fields let the next read resume there.
        // With 5 bytes due and 3 in the buffer, 3 move over and chunkRemaining stays at 2.
        for (;;) {
            if (chunkRemaining > 0) {
                const qint64 take = std::min<qint64>(chunkRemaining, buffer.size());
                reply.body += buffer.left(take);
                buffer.remove(0, take);
                chunkRemaining -= take;
                if (chunkRemaining > 0)
                    return false;
                chunkNeedsBreak = true;
            }
            if (chunkNeedsBreak) {
                if (buffer.size() < 2)
                    return false;
                buffer.remove(0, 2);
                chunkNeedsBreak = false;
            }
            const qsizetype lineEnd = buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return false;
            bool ok = false;
            // The size is hexadecimal and may carry an extension after a semicolon: "1a;x" gives
            // 26.
            const qint64 size = buffer.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
            buffer.remove(0, lineEnd + 2);
            if (!ok || size < 0) {
                fail(Failure::other, QStringLiteral("The server sent a broken chunked body"));
                return false;
            }
            if (size == 0)
                return true;
            chunkRemaining = size;
        }
    }

    void onReadable() {
        if (phase != headers && phase != body)
            return;
        armTimer();
        buffer += socket->readAll();
        if (phase == headers && !parseHeaders())
            return;
        const bool complete = takeBody();
        if (phase == done)
            return;
        // Reaching the cap ends the exchange without reading on. With a cap of 10, a complete body
        // of 10 bytes is whole, while the first 10 bytes of a longer one count as cut.
        if (reply.body.size() >= request.maxBodyBytes) {
            reply.bodyCut = reply.body.size() > request.maxBodyBytes || !complete;
            reply.body.truncate(request.maxBodyBytes);
            succeed();
            return;
        }
        if (complete)
            succeed();
    }

    void onClosed() {
        if (phase == done)
            return;
        // The last bytes of an answer can arrive together with the close, so they are read before
        // the phase is judged.
        buffer += socket->readAll();
        if (phase == headers && !parseHeaders()) {
            if (phase != done)
                fail(Failure::connection, QStringLiteral("Connection error: the server closed the connection "
                                                         "before answering"));
            return;
        }
        if (phase == body) {
            takeBody();
            if (phase == done)
                return;
            if (reply.body.size() > request.maxBodyBytes) {
                reply.body.truncate(request.maxBodyBytes);
                reply.bodyCut = true;
            }
            succeed();
            return;
        }
        fail(Failure::connection, QStringLiteral("Connection error: the server closed the connection"));
    }

    void onError(QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        // Read before fail, which lets go of the socket.
        const QString message = socket->errorString();
        if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
            error == QAbstractSocket::SslInvalidUserDataError)
            fail(Failure::other, message);
        else
            fail(Failure::connection, QStringLiteral("Connection error: ") + (message.isEmpty() ? QStringLiteral("unknown") : message));
    }
};

} // namespace

// The count rises before the callbacks run, so code that wakes because of the stop already sees
// it.
void ExchangeStop::stopAll() {
    ++_stops;
    // A copy: an ending exchange drops its own entry.
    const std::map<std::uint64_t, std::function<void()>> running = std::exchange(_running, {});
    for (const auto &[id, end] : running)
        end();
}

// The handle holds no object, only a deleter that removes the entry, and a shared_ptr runs its
// deleter even for a null pointer. Once stopAll has emptied the map, the erase finds nothing. The
// handle must go before this object does, since the deleter uses it.
std::shared_ptr<void> ExchangeStop::add(std::function<void()> end) {
    const std::uint64_t id = _next++;
    _running.emplace(id, std::move(end));
    return std::shared_ptr<void>(nullptr, [this, id](void *) { _running.erase(id); });
}

// The first match wins when a header is repeated. An absent header and an empty one look alike to
// the caller.
QByteArray Reply::header(const QByteArray &lowerName) const {
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

QCoro::Task<Reply> exchange(Request request) {
    // A stop while the TLS back end loads ends this exchange too.
    const std::uint64_t stopsBefore = request.stop ? request.stop->stops() : 0;
    // The socket loads the TLS back end as it is made, for either scheme: the first time, on the pool.
    co_await loadTlsBackEndAside();
    // No callback is registered for this exchange yet, so only the count can show a stop that came
    // during the wait.
    if (request.stop && request.stop->stops() != stopsBefore)
        throw Failure(Failure::cancelled, QStringLiteral("Cancelled"));
    auto state = std::make_shared<ExchangeState>();
    state->request = std::move(request);
    state->socket = std::make_unique<QSslSocket>();
    QSslSocket *socket = state->socket.get();
    // The handlers hold a plain pointer: a shared one would form a cycle, as the state owns the
    // socket and timer that keep the handlers.
    ExchangeState *s = state.get();
    state->timer.setSingleShot(true);
    QObject::connect(&state->timer, &QTimer::timeout, &state->timer, [s] { s->onTimeout(); });
    const bool secure = s->request.url.scheme() == u"https";
    QObject::connect(socket, secure ? &QSslSocket::encrypted : &QAbstractSocket::connected, socket,
                     [s] { s->onConnected(); });
    QObject::connect(socket, &QIODevice::bytesWritten, socket, [s] { s->onWritten(); });
    QObject::connect(socket, &QIODevice::readyRead, socket, [s] { s->onReadable(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [s] { s->onClosed(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                     [s](QAbstractSocket::SocketError error) { s->onError(error); });
    const int port = s->request.url.port(secure ? 443 : 80);
    // Dropped before the state, which keeps the stop.
    std::shared_ptr<void> stopping;
    if (const std::shared_ptr<ExchangeStop> &stop = s->request.stop) {
        // Weak, so that the registration does not prolong the state; the lock keeps it alive while
        // fail runs.
        const std::weak_ptr<ExchangeState> weak = state;
        stopping = stop->add([weak] {
            if (const std::shared_ptr<ExchangeState> running = weak.lock())
                running->fail(Failure::cancelled, QStringLiteral("Cancelled"));
        });
    }
    s->armTimer();
    if (secure)
        socket->connectToHostEncrypted(s->request.address.toString(), quint16(port), s->request.url.host());
    else
        socket->connectToHost(s->request.address, quint16(port));
    auto waitForOutcome = state->outcome.wait();
    std::variant<Reply, Failure> outcome = co_await waitForOutcome;
    if (auto *failure = std::get_if<Failure>(&outcome))
        throw *failure;
    co_return std::get<Reply>(std::move(outcome));
}

// A failed lookup gives an empty list, not an exception, so callers must test for it.
QCoro::Task<QList<QHostAddress>> systemResolve(QString host) {
    QHostAddress literal;
    if (literal.setAddress(host))
        co_return QList<QHostAddress>{literal};
    ToolCompletion<QList<QHostAddress>> found;
    auto context = std::make_unique<QObject>();
    QHostInfo::lookupHost(host, context.get(), [found](const QHostInfo &info) mutable {
        found.complete(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
    auto waitForLookup = found.wait();
    QList<QHostAddress> addresses = co_await waitForLookup;
    co_return addresses;
}

} // namespace zorv::pilot::web
