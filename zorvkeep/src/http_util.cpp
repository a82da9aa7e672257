/*
 * Runs one HTTP request on a Qt network client as a coroutine and turns its outcome into an
 * HttpResponse or a thrown HttpError. A reply with an HTTP status normally comes back as a
 * response, error statuses included, while timeouts and failures without a status are thrown. The
 * body is either gathered whole or, for one chosen status, handed to a callback chunk by chunk.
 * Failure texts that may quote the URL have its user info taken out first.
 */
#include "zorvkeep/http_util.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/tls_back_end.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <climits>
#include <memory>
#include <utility>

namespace zorvkeep::detail {

// The first match wins. A missing header and an empty one both give an empty array, so callers
// must check the value they parse.
QByteArray HttpResponse::header(const QByteArray &name) const {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds transferTimeout) {
    QNetworkRequest request(url);
    // Asking for identity also turns off Qt's own decompression, so the body bytes and
    // Content-Length are those of the stored object.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt takes an int here; a longer time is cut to INT_MAX milliseconds, about 24.8 days, instead
    // of wrapping to a negative one.
    request.setTransferTimeout(int(std::min<std::chrono::milliseconds::rep>(transferTimeout.count(), INT_MAX)));
    return request;
}

QString urlForMessages(const QString &url) {
    const QUrl parsed(url);
    if (parsed.userInfo().isEmpty())
        return url;
    return parsed.toString(QUrl::RemoveUserInfo);
}

QString withoutCredentials(QString text, const QUrl &url) {
    if (url.userInfo().isEmpty())
        return text;
    // A message may quote the URL encoded or decoded: the password p%40ss also appears as p@ss.
    // Whole URLs are replaced before bare secrets, because a URL already starred inside would no
    // longer match.
    for (const auto format : {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::FullyDecoded}) {
        const QString with = url.toString(format);
        if (!with.isEmpty())
            text.replace(with, url.toString(format | QUrl::RemoveUserInfo));
        for (const QString &secret : {url.userInfo(format), url.password(format)}) {
            // Too short a text would take letters out of the message itself.
            if (secret.size() >= 4)
                text.replace(secret, QStringLiteral("***"));
        }
    }
    return text;
}

namespace {

// With 4096 of 10000 bytes sent and an unnamed close, this gives "Connection closed during the
// upload (4096 of 10000 bytes sent)". A total of -1, the start value in sendRequest, leaves the
// upload part out.
QString httpFailureText(const QNetworkReply &reply, qint64 sent, qint64 total) {
    QString text = reply.errorString();
    // Qt leaves some failures without words ("Unknown error"): a connection that the server
    // ends while the body is still going out is one of them.
    const bool unnamed = text.isEmpty() || text == QStringLiteral("Unknown error");
    if (unnamed && (reply.error() == QNetworkReply::UnknownNetworkError ||
                    reply.error() == QNetworkReply::RemoteHostClosedError))
        text = QStringLiteral("Connection closed");
    else if (unnamed)
        text = QStringLiteral("Network error %1").arg(int(reply.error()));
    if (total > 0 && sent < total && (reply.error() == QNetworkReply::UnknownNetworkError ||
                                      reply.error() == QNetworkReply::RemoteHostClosedError))
        text += QStringLiteral(" during the upload (%1 of %2 bytes sent)").arg(sent).arg(total);
    return text;
}

} // namespace

QCoro::Task<HttpResponse> sendRequest(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                      QByteArray body, int streamStatus,
                                      std::function<void(const QByteArray &chunk)> onData, QIODevice *bodyDevice) {
    // An HTTPS request loads the TLS back end: the first time, on the pool.
    const QPointer<QNetworkAccessManager> client(&nam);
    co_await zorv::loadTlsBackEndAsideFor(request.url());
    // The client can be destroyed while the coroutine is suspended above, so nam must not be
    // touched before this check.
    if (!client)
        throw HttpError(QStringLiteral("网络请求已取消"), 0);
    QNetworkReply *sent = nullptr;
    if (verb == "HEAD")
        sent = nam.head(request);
    else if (bodyDevice)
        sent = nam.sendCustomRequest(request, verb, bodyDevice);
    else
        sent = nam.sendCustomRequest(request, verb, body);
    zorv::HttpReplyHandle reply(sent);
    // How much of the body went out, to name a connection that ends during an upload.
    auto uploaded = std::make_shared<std::pair<qint64, qint64>>(0, -1);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                     [uploaded](qint64 sent, qint64 total) { *uploaded = {sent, total}; });
    std::exception_ptr streamError;
    if (onData) {
        // The references point into the coroutine frame, which stays alive while the wait below is
        // suspended. An exception must not pass through Qt's signal code, so it is stored, the
        // request is aborted, and later chunks are ignored.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&, r = reply.get()] {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != streamStatus || streamError)
                return;
            try {
                onData(r->readAll());
            } catch (...) {
                streamError = std::current_exception();
                r->abort();
            }
        });
    }
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    // This comes before the timeout test, because the abort in the handler also ends as
    // OperationCanceledError and would be reported as a timeout.
    if (streamError)
        std::rethrow_exception(streamError);
    // Nothing else here aborts a request: a cancelled one ran out of time.
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                          reply->error() == QNetworkReply::TimeoutError;
    if (timedOut)
        throw HttpError(QStringLiteral("网络请求超时: %1 秒内没有收到数据").arg(request.transferTimeout() / 1000.0), 0);
    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports a 404 as an error too, but it has a status and goes on to the caller. Only a
    // request that got no status at all fails here.
    if (!status.isValid())
        throw HttpError(withoutCredentials(httpFailureText(*reply.get(), uploaded->first, uploaded->second), request.url()), 0);
    response.status = status.toInt();
    response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    response.headers = reply->rawHeaderPairs();
    if (onData && response.status == streamStatus) {
        // Bytes that arrived after the last readyRead are still in the reply. Any other status
        // skips the callback, so an error document lands in response.body.
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty())
            onData(rest);
        // Qt numbers connection and proxy errors below ContentAccessDenied, so a transfer that
        // breaks off after a good status is thrown and not taken for a whole body.
        if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
            throw HttpError(withoutCredentials(reply->errorString(), request.url()), response.status);
    } else {
        response.body = reply->readAll();
    }
    co_return response;
}

} // namespace zorvkeep::detail
