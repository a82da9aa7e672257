#include "http_util.h"

#include "zorvkeep/zorvkeep_error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace zorvkeep::detail {

QByteArray HttpResponse::header(const QByteArray &name) const {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QNetworkRequest makeRequest(const QUrl &url) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<HttpResponse> sendRequest(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                      QByteArray body, int streamStatus,
                                      std::function<void(const QByteArray &chunk)> onData) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        verb == "HEAD" ? nam.head(request) : nam.sendCustomRequest(request, verb, body),
        [](QNetworkReply *r) { r->deleteLater(); });
    std::exception_ptr streamError;
    if (onData) {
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
    if (streamError)
        std::rethrow_exception(streamError);
    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw HttpError(reply->errorString(), 0);
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    if (onData && response.status == streamStatus) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty())
            onData(rest);
        if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
            throw HttpError(reply->errorString(), response.status);
    } else {
        response.body = reply->readAll();
    }
    co_return response;
}

} // namespace zorvkeep::detail
