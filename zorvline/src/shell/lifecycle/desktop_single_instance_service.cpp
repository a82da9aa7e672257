/*
 * Decides through a file lock whether this process is the primary one, and lets later processes
 * wake it. The backend takes the lock, listens on a loopback port and writes port and token into
 * the locked file; another process reads them there, sends an activation line and waits for a
 * reply with the same token. The service runs that decision once, keeps its result and turns
 * accepted requests into calls of the activation callback, one at a time. The lock lasts as long
 * as _fd is open, so the server is always taken down before the lock is released.
 */
#include "shell/lifecycle/desktop_single_instance_service.h"

#include "core/utils/signal_wait.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {
namespace {

class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 24 random bytes give 32 Base64 characters without padding. A new token is made each time the
// lock is won, so metadata left by an earlier run does not match a new primary.
QString makeToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

// Far longer than any request or reply: a longer line is refused unread.
constexpr qint64 kMaxLineBytes = 4096;

// One line from a socket within the time-out, without its line end.
QCoro::Task<std::optional<QByteArray>> readLine(QTcpSocket *socket, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The socket may be deleted while this coroutine is suspended, so it is checked through the
    // guard after each wait.
    QPointer<QTcpSocket> guard(socket);
    socket->setReadBufferSize(kMaxLineBytes); // what it holds unread, whatever the peer sends
    while (guard && !guard->canReadLine()) {
        if (guard->bytesAvailable() >= kMaxLineBytes)
            co_return std::nullopt;
        // The time left is worked out anew each round, so a peer that sends piece by piece cannot
        // stretch the limit: with 500 ms and a first piece without a line end after 200 ms, the
        // next wait lasts at most 300 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || guard->state() != QAbstractSocket::ConnectedState)
            co_return std::nullopt;
        SignalWait arrival(left);
        arrival.endOn(socket, &QIODevice::readyRead, true);
        arrival.endOn(socket, &QAbstractSocket::disconnected, true); // a last line may have come with it
        const bool signalled = co_await arrival.wait();
        if (!signalled)
            co_return std::nullopt;
        // A disconnect alone is no failure: when the last data completed a line, the loop ends and
        // the line is returned. Only a closed socket without a full line gives none.
        if (guard && !guard->canReadLine() && guard->state() != QAbstractSocket::ConnectedState)
            co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    co_return guard->readLine().trimmed();
}

// Waits until what was written has left, at most the time-out.
QCoro::Task<> flushWithin(QTcpSocket *socket, std::chrono::milliseconds timeout) {
    socket->flush();
    if (socket->bytesToWrite() == 0 || socket->state() != QAbstractSocket::ConnectedState)
        co_return;
    SignalWait written(timeout);
    written.endOn(socket, &QIODevice::bytesWritten, true);
    written.endOn(socket, &QAbstractSocket::disconnected, false);
    co_await written.wait();
}

// Malformed input becomes nullopt, so callers treat it like any other unusable message and need no
// handler of their own.
std::optional<Json> parseJson(const QByteArray &bytes) {
    try {
        return parseOutsideJson(bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QString IoDesktopSingleInstanceBackend::defaultLockFilePath() {
    // A per-user place: the lock file holds the primary's token, so other users must not read
    // it, and must not be able to create or lock it first.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/zorvline");
    return QDir(dir).filePath(kLockFileName);
}

IoDesktopSingleInstanceBackend::IoDesktopSingleInstanceBackend() : IoDesktopSingleInstanceBackend(Options{}) {}

IoDesktopSingleInstanceBackend::IoDesktopSingleInstanceBackend(Options options)
    : _options(std::move(options)), _activations(std::make_unique<Broadcast<bool>>(Delivery::Synchronous)) {
    if (_options.lockFilePath.isEmpty())
        _options.lockFilePath = defaultLockFilePath();
}

// The listener goes before the lock, so a process that wins the lock next does not find this one
// still answering.
IoDesktopSingleInstanceBackend::~IoDesktopSingleInstanceBackend() {
    _server.reset();
    releaseLock();
}

std::optional<quint16> IoDesktopSingleInstanceBackend::port() const {
    if (_server && _server->isListening())
        return _server->serverPort();
    return std::nullopt;
}

// Resetting _fd to -1 makes a second call do nothing, which lets the failure path, dispose and the
// destructor all call this freely.
void IoDesktopSingleInstanceBackend::releaseLock() {
    if (_fd < 0)
        return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    ::fcntl(_fd, F_SETLK, &fl);
    ::close(_fd);
    _fd = -1;
}

QCoro::Task<bool> IoDesktopSingleInstanceBackend::tryAcquire() {
    // Must come before the open: fcntl locks belong to the process, so a second lock on the same
    // file would succeed, and closing either descriptor would drop the lock.
    if (_fd >= 0)
        co_return true;
    if (_disposed)
        throw std::runtime_error("The single-instance backend has been disposed.");
    QDir().mkpath(QFileInfo(_options.lockFilePath).absolutePath());
    const QByteArray path = QFile::encodeName(_options.lockFilePath);
    // Opened without O_TRUNC, because at this point another process may hold the lock and its
    // metadata must survive. The file is emptied only after the lock is won.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileSystemError("cannot open the single-instance lock file: " + std::string(strerror(errno)));
    struct flock fl {};
    // F_SETLK does not wait. The lock covers byte 0 only, which is why the file starts with a
    // filler "0" and the metadata begins at byte 1.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_SETLK, &fl) != 0) {
        // Held by another process.
        ::close(fd);
        co_return false;
    }
    _fd = fd;
    try {
        ::fchmod(fd, 0600); // a file left by an earlier version may be readable by others
        _server = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port, so the real number is known only after
        // listening and the metadata has to be written after this.
        if (!_server->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen on the loopback address: " + _server->errorString().toStdString());
        QObject::connect(_server.get(), &QTcpServer::newConnection, _server.get(), [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time. Every connection runs as its own coroutine, and a slow peer does not hold up
            // the others.
            while (QTcpSocket *socket = _server->nextPendingConnection())
                handleConnection(socket);
        });
        _token = makeToken();
        Json meta = Json::object();
        meta["port"] = int(_server->serverPort());
        meta["token"] = *_token;
        meta["pid"] = qint64(QCoreApplication::applicationPid());
        const QByteArray content = "0" + QByteArray::fromStdString(meta.dump());
        // Not synced: a second start reads it through the same page cache, and after a crash the
        // lock is gone with its holder, so nothing needs the content to outlive the process (a
        // sync took 4-7 ms of this thread before the window could show, more on a busy disk).
        if (::ftruncate(fd, 0) != 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
            throw std::runtime_error("cannot write the single-instance lock file");
    } catch (...) {
        // A half-finished start must not keep the lock, or other processes would see a primary
        // that they cannot reach.
        _server.reset();
        _token.reset();
        releaseLock();
        throw;
    }
    co_return true;
}

QCoro::Task<> IoDesktopSingleInstanceBackend::handleConnection(QTcpSocket *socket) {
    // Accepted sockets are children of the server, so a dispose during a wait deletes them; the
    // guard notices this.
    QPointer<QTcpSocket> guard(socket);
    try {
        const auto line = co_await readLine(socket, _options.timeout);
        if (line && guard) {
            const auto request = parseJson(*line);
            // A missing key reads as null and so compares unequal, without an exception. After
            // dispose the token is gone and no request is accepted.
            if (request && request->is_object() && request->value("command", Json()) == "activate" && _token &&
                request->value("token", Json()) == _token->toStdString()) {
                Json reply = Json::object();
                reply["status"] = "ok";
                reply["token"] = _token->toStdString();
                guard->write(QByteArray::fromStdString(reply.dump()) + '\n');
                // The reply leaves before the listeners are called, because they run synchronously
                // and could otherwise use up the other process's time-out. The service may have
                // been disposed during the flush, hence the check after it.
                co_await flushWithin(socket, _options.timeout);
                if (!_disposed)
                    _activations->send(true);
            }
        }
    } catch (...) {
    }
    if (guard) {
        guard->close();
        guard->deleteLater();
    }
}

// Makes one attempt and throws on any failure, which notifyPrimary turns into a retry. It must run
// only in a process that does not hold the lock: closing this file would drop that process's own
// fcntl lock.
QCoro::Task<> IoDesktopSingleInstanceBackend::notifyOnce() {
    QFile file(_options.lockFilePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Single-instance metadata is not ready.");
    const QByteArray content = file.readAll();
    file.close();
    // The primary takes the lock before it writes its metadata, so an empty file can simply mean
    // that it is still starting.
    if (content.size() < 2)
        throw std::runtime_error("Single-instance metadata is not ready.");
    const auto meta = parseJson(content.mid(1));
    if (!meta || !meta->is_object())
        throw std::runtime_error("Invalid single-instance metadata.");
    const Json port = meta->value("port", Json());
    const Json token = meta->value("token", Json());
    if (!port.is_number_integer() || !token.is_string() || token.get<std::string>().empty())
        throw std::runtime_error("Invalid single-instance metadata.");

    QTcpSocket socket;
    // The wait is set up before connectToHost, so that neither signal can be missed.
    SignalWait connecting(_options.timeout);
    connecting.endOn(&socket, &QAbstractSocket::connected, true);
    connecting.endOn(&socket, &QAbstractSocket::errorOccurred, false);
    const QHostAddress loopback(QHostAddress::LocalHost);
    socket.connectToHost(loopback, quint16(port.get<int>()));
    const bool connected = co_await connecting.wait();
    if (!connected || socket.state() != QAbstractSocket::ConnectedState)
        throw std::runtime_error("cannot connect to the running instance");
    Json request = Json::object();
    request["command"] = "activate";
    request["token"] = token;
    socket.write(QByteArray::fromStdString(request.dump()) + '\n');
    socket.flush();
    const auto line = co_await readLine(&socket, _options.timeout);
    socket.close();
    const auto reply = line ? parseJson(*line) : std::nullopt;
    // The reply must repeat the token, which shows that the listener on this port is the primary
    // that wrote the file and not another program that has since taken the port.
    if (!reply || !reply->is_object() || reply->value("status", Json()) != "ok" ||
        reply->value("token", Json()) != token)
        throw std::runtime_error("Invalid single-instance response.");
}

// Retries bridge the gap in which the primary holds the lock but has not published its port. With
// the defaults there are 30 attempts and 29 pauses of 100 ms, so 2.9 s of pauses plus the time of
// the attempts. The last error goes into the final exception.
QCoro::Task<> IoDesktopSingleInstanceBackend::notifyPrimary() {
    QString lastError;
    for (int attempt = 1; attempt <= _options.attempts; ++attempt) {
        try {
            co_await notifyOnce();
            co_return;
        } catch (const std::exception &e) {
            lastError = QString::fromUtf8(e.what());
        }
        if (attempt < _options.attempts)
            co_await QCoro::sleepFor(_options.retryDelay);
    }
    throw std::runtime_error(("Unable to notify the running Zorvline instance: " + lastError).toStdString());
}

Subscription IoDesktopSingleInstanceBackend::onActivationRequest(std::function<void()> listener) {
    return _activations->subscribe([listener = std::move(listener)](const bool &) { listener(); });
}

QCoro::Task<> IoDesktopSingleInstanceBackend::dispose() {
    if (_disposed)
        co_return;
    _disposed = true;
    if (_server) {
        _server->close();
        _server.reset();
    }
    releaseLock();
    _token.reset();
}

DesktopSingleInstanceService &DesktopSingleInstanceService::instance() {
    static DesktopSingleInstanceService service;
    return service;
}

DesktopSingleInstanceService::DesktopSingleInstanceService(std::unique_ptr<DesktopSingleInstanceBackend> backend,
                                                           bool supported, ErrorReporter reporter)
    : _supported(supported), _backend(std::move(backend)), _reporter(std::move(reporter)) {
    if (!_backend)
        _backend = std::make_unique<IoDesktopSingleInstanceBackend>();
}

void DesktopSingleInstanceService::defaultErrorReporter(std::exception_ptr error, const QString &stackTrace) {
    printServiceError(QStringLiteral("DesktopSingleInstanceService"), error, stackTrace);
}

void DesktopSingleInstanceService::reportError(std::exception_ptr error) {
    runErrorReporter(QStringLiteral("DesktopSingleInstanceService"), _reporter ? _reporter : defaultErrorReporter,
                     error);
}

QCoro::Task<DesktopSingleInstanceResult> DesktopSingleInstanceService::initialize(std::function<QCoro::Task<>()> onActivate) {
    // Replaced even when the result is already known, so a later caller can take over activations
    // without a new decision.
    _onActivate = std::move(onActivate);
    if (_result)
        co_return DesktopSingleInstanceResult(*_result);
    if (_initialisation.running) {
        co_await _initialisation.wait();
        co_return _result.value_or(DesktopSingleInstanceResult::secondary);
    }
    _initialisation.running = true;
    const DesktopSingleInstanceResult r = co_await runInitialize();
    _result = r;
    _initialisation.finish();
    co_return r;
}

QCoro::Task<DesktopSingleInstanceResult> DesktopSingleInstanceService::runInitialize() {
    if (!_supported)
        co_return DesktopSingleInstanceResult::unsupported;
    // Subscribed before the lock is tried, because requests may arrive as soon as the backend
    // listens. The subscription is kept only if this process becomes primary.
    _activationSubscription = _backend->onActivationRequest([this] { queueActivation(); });
    bool acquired = false;
    try {
        acquired = co_await _backend->tryAcquire();
    } catch (...) {
        reportError(std::current_exception());
        _activationSubscription.reset();
        // An error while taking the lock counts as secondary, so a process that could not prove it
        // is the first never acts as primary.
        co_return DesktopSingleInstanceResult::secondary;
    }
    if (acquired)
        co_return DesktopSingleInstanceResult::primary;
    std::exception_ptr notifyError;
    try {
        co_await _backend->notifyPrimary();
    } catch (...) {
        notifyError = std::current_exception();
    }
    if (!notifyError) {
        _activationSubscription.reset();
        co_return DesktopSingleInstanceResult::secondary;
    }
    // The holder may have quit between the failed lock and the notification, so the lock is tried
    // once more. If it is free now, this process becomes primary in its place.
    reportError(notifyError);
    try {
        acquired = co_await _backend->tryAcquire();
    } catch (...) {
        reportError(std::current_exception());
    }
    if (acquired)
        co_return DesktopSingleInstanceResult::primary;
    _activationSubscription.reset();
    co_return DesktopSingleInstanceResult::secondary;
}

// Requests that arrive while the callback runs are merged: three of them lead to one more call,
// not three. The flag is set before the drain starts, because a QCoro task runs at once up to its
// first suspension.
void DesktopSingleInstanceService::queueActivation() {
    if (_draining) {
        _pending = true;
        return;
    }
    _draining = true;
    drainActivations();
}

QCoro::Task<> DesktopSingleInstanceService::drainActivations() {
    do {
        // Cleared before the callback, so that a request arriving during it is seen by the loop
        // condition and brings another round.
        _pending = false;
        if (auto callback = _onActivate) {
            try {
                co_await callback();
            } catch (...) {
                reportError(std::current_exception());
            }
        }
    } while (_pending);
    _draining = false;
}

QCoro::Task<> DesktopSingleInstanceService::dispose() {
    // New requests are cut off first. Clearing the callback and _pending afterwards lets a drain
    // that is still suspended finish its current call and then stop.
    _activationSubscription.reset();
    co_await _backend->dispose();
    _onActivate = nullptr;
    _pending = false;
}

} // namespace zorv
