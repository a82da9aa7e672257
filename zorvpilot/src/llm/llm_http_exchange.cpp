/*
 * Runs one HTTP request and lets a coroutine wait for its news. Signals of the reply advance the
 * stage, restart the timer and wake the reader, which takes bytes until atEnd() and then looks at
 * the failure or the status. Time-out, cancellation and network errors end up in the same failure
 * field, and the first end reached wins. Waking the reader may destroy the exchange, so handlers
 * do it as their last step.
 */
#include "llm/llm_http_exchange.h"

#include "zorvline_shared/http_handles.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#include <utility>

namespace zorv::pilot {

// The caller owns the raw pointer and gives it back through releaseLlmNetwork().
QNetworkAccessManager *newLlmNetwork() { return newHttpClient().release(); }

void releaseLlmNetwork(QNetworkAccessManager *network) {
    // Once this holds, the pointer is left alone: neither used nor deleted.
    if (httpClientsEnded())
        return;
    // deleteLater() needs an event loop to carry it out; without a live application the object is
    // deleted on the spot.
    if (QCoreApplication::instance() && !QCoreApplication::closingDown())
        network->deleteLater();
    else
        delete network;
}

LlmHttpExchange::LlmHttpExchange(QNetworkAccessManager &network, const LlmHttpRequest &request,
                                 std::chrono::milliseconds timeout, const LlmCancelToken &cancel,
                                 const LlmRequestLog &log)
    : _timeout(timeout), _log(log), _url(log.scrub(request.url.toString(QUrl::RemoveUserInfo))) {
    // Nothing is sent for a token that is already cancelled. The reply stays null, which is why
    // other methods test for it, and the exchange is at its end from the start.
    if (cancel.isCancelled()) {
        _failure = LlmError::request(LlmError::HttpFailure::Cancelled, QStringLiteral("Request cancelled"));
        _finished = true;
        return;
    }
    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    _log.request(request.method, _url, request.headers, request.body);
    _elapsed.start();
    _reply = network.sendCustomRequest(networkRequest, request.method, request.body);

    // Every connection has the timer as its context, so none outlives the exchange.
    QObject::connect(_reply, &QNetworkReply::metaDataChanged, &_timer, [this] { onMetaData(); });
    // Headers out means connected; the body counts as sent once the last byte of it is out.
    QObject::connect(_reply, &QNetworkReply::requestSent, &_timer, [this] { progress(Stage::Sending); });
    QObject::connect(_reply, &QNetworkReply::uploadProgress, &_timer, [this](qint64 sent, qint64 total) {
        // With 4096 of 10000 bytes sent the stage is Sending; with 10000 of 10000 it is Receiving.
        // An empty body reports 0 of 0 and counts as sent. 0 of 10000 proves no progress and is
        // ignored, as is an unknown total of -1 until bytes go out.
        if (sent > 0 || total == 0)
            progress(total >= 0 && sent >= total ? Stage::Receiving : Stage::Sending);
    });
    // The errors are only collected, not ignored, so the handshake still fails and onFinished()
    // can name the reasons.
    QObject::connect(_reply, &QNetworkReply::sslErrors, &_timer, [this](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            _sslErrors.append(error.errorString());
    });
    QObject::connect(_reply, &QNetworkReply::readyRead, &_timer, [this] {
        progress(Stage::Receiving);
        wake(); // last: the woken reader may end the exchange
    });
    QObject::connect(_reply, &QNetworkReply::finished, &_timer, [this] { onFinished(); });

    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { onTimeout(); });
    _timer.start(_timeout);

    // The abort happens from the event loop, not inside whoever cancels.
    _cancelSubscription = cancel.onCancel([this] {
        // The timer is the context, so the call is dropped if the exchange is destroyed before its
        // turn comes.
        QTimer::singleShot(0, &_timer, [this] {
            fail(LlmError::HttpFailure::Cancelled, QStringLiteral("Request cancelled"));
        });
    });
}

LlmHttpExchange::~LlmHttpExchange() {
    // First of all, so that a later cancel cannot reach an exchange that is being torn down.
    _cancelSubscription.cancel();
    _timer.stop();
    if (!_reply)
        return;
    QObject::disconnect(_reply, nullptr, &_timer, nullptr);
    if (_reply->isFinished()) {
        _reply->deleteLater();
    } else if (_keepConnection && !_failure) {
        // The reply outlives the exchange here, so the lambdas capture it and not this. The rest
        // of the body is read and dropped so that the connection can be used again. The wait is
        // the shorter of the time-out and 10 seconds: 60000 ms gives 10000, 5000 ms stays 5000.
        QNetworkReply *reply = _reply;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        // A server that keeps talking after its end marker loses the connection.
        QTimer::singleShot(std::min(_timeout, std::chrono::milliseconds(10000)), reply, [reply] { reply->abort(); });
    } else {
        _reply->abort();
        _reply->deleteLater();
    }
}

// The end counts as news too: after it no signal would come to wake a reader that went to wait.
bool LlmHttpExchange::hasNews() const {
    return _finished || _failure || (_reply && _reply->bytesAvailable() > 0);
}

void LlmHttpExchange::wake() {
    // The handle is cleared before resuming, because the reader may store a new one, or destroy
    // the exchange, before resume() returns.
    if (auto waiting = std::exchange(_waiting, nullptr))
        waiting.resume();
}

QByteArray LlmHttpExchange::takeBody() { return _reply ? _reply->readAll() : QByteArray(); }

bool LlmHttpExchange::atEnd() const {
    // A failure is the end at once, even with bytes unread. A normal finish is the end only when
    // the buffer is empty, so the reader still gets the last bytes.
    return _failure || (_finished && (!_reply || _reply->bytesAvailable() == 0));
}

void LlmHttpExchange::progress(Stage reached) {
    if (_finished)
        return;
    // The stage never goes back: a late Sending signal after the first received byte restarts the
    // timer but leaves Receiving in place.
    if (reached > _stage)
        _stage = reached;
    _timer.start(_timeout); // the time-out counts from the last sign of life
}

void LlmHttpExchange::onMetaData() {
    if (!_reply)
        return;
    // Without a status the attribute is empty and gives 0, which readers see as no error status.
    _status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    _contentType = _reply->rawHeader("content-type");
    progress(Stage::Receiving);
}

void LlmHttpExchange::onTimeout() {
    const qint64 ms = qint64(_timeout.count());
    // The stage tells which wait ran out: silence after the request went out is a receive
    // time-out, not a connection one.
    switch (_stage) {
    case Stage::Connecting:
        fail(LlmError::HttpFailure::ConnectionTimeout,
             QStringLiteral("Connection timeout: no connection to %1 within %2 ms").arg(_reply->url().authority()).arg(ms));
        break;
    case Stage::Sending:
        fail(LlmError::HttpFailure::SendTimeout,
             QStringLiteral("Send timeout: the request was not sent within %1 ms").arg(ms));
        break;
    case Stage::Receiving:
        fail(LlmError::HttpFailure::ReceiveTimeout,
             QStringLiteral("Receive timeout: nothing received for %1 ms").arg(ms));
        break;
    }
}

void LlmHttpExchange::fail(LlmError::HttpFailure failure, const QString &message, const QString &inner) {
    // The first end stands; a time-out after a cancel, or a cancel after the finish, changes
    // nothing.
    if (_failure || _finished)
        return;
    _failure = LlmError::request(failure, _log.scrub(message), _log.scrub(inner));
    _timer.stop();
    _log.failure(_url, _failure->toString());
    if (_reply) {
        // No signal of the aborted reply may reach this exchange while it aborts.
        QObject::disconnect(_reply, nullptr, &_timer, nullptr);
        _reply->abort();
    }
    _finished = true;
    wake(); // last: the woken reader may end the exchange
}

void LlmHttpExchange::onFinished() {
    if (_finished)
        return;
    _timer.stop();
    const auto error = _reply->error();
    const QString inner = _log.scrub(_reply->errorString());
    using F = LlmError::HttpFailure;
    std::optional<std::pair<F, QString>> failed;
    switch (error) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ConnectionRefusedError:
        failed = {F::ConnectionError, QStringLiteral("Network error: connection refused by %1").arg(_reply->url().authority())};
        break;
    case QNetworkReply::RemoteHostClosedError:
        failed = {F::ConnectionError, QStringLiteral("Network error: connection closed prematurely")};
        break;
    case QNetworkReply::HostNotFoundError:
        failed = {F::ConnectionError, QStringLiteral("Network error: host not found: %1").arg(_reply->url().host())};
        break;
    case QNetworkReply::TimeoutError:
        failed = {F::ReceiveTimeout, QStringLiteral("Receive timeout: %1").arg(inner)};
        break;
    case QNetworkReply::OperationCanceledError:
        failed = {F::Cancelled, QStringLiteral("Request cancelled")};
        break;
    case QNetworkReply::SslHandshakeFailedError:
        // Collected certificate errors tell a bad certificate from a handshake that failed for
        // another reason.
        if (!_sslErrors.isEmpty())
            failed = {F::BadCertificate, QStringLiteral("Bad certificate: ") + _sslErrors.join(QStringLiteral("; "))};
        else
            failed = {F::ConnectionError, QStringLiteral("Network error: TLS handshake error")};
        break;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        failed = {F::Unknown, QStringLiteral("Request failed: ") + inner};
        break;
    // A 404 comes as a content error with status 404, so failed stays empty and the reader builds
    // the error from status and body.
    default:
        if (error < QNetworkReply::ContentAccessDenied) // the network and proxy layers
            failed = {F::ConnectionError, QStringLiteral("Network error: ") + inner};
        else if (_status < 400) // an HTTP error status is the reader's to judge, with its body
            failed = {F::Unknown, QStringLiteral("Request failed: ") + inner};
        break;
    }
    if (failed) {
        _failure = LlmError::request(failed->first, _log.scrub(failed->second), inner);
        _log.failure(_url, _failure->toString());
    } else {
        _log.response(_url, _status, _elapsed.elapsed());
    }
    _finished = true;
    wake(); // last: the woken reader may end the exchange
}

} // namespace zorv::pilot
