#pragma once
// One HTTP exchange over QNetworkAccessManager, awaited as a whole. Transport
// failures (no answer at all, or a time-out) throw HttpError with status 0.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QPair>

#include <chrono>
#include <functional>

class QIODevice;
class QNetworkAccessManager;

namespace zorvkeep::detail {

struct HttpResponse {
    int status = 0;
    QByteArray reason; // the status line's reason phrase
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;
};

// Our requests take the body exactly as the server sends it: no transparent
// decompression (the engine checks the stored bytes), and no automatic redirects.
// A request during which no data moves for `transferTimeout` fails, so one
// silent server cannot hold up the engine's passes.
QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds transferTimeout);

// With `onData`, the body is handed over chunk by chunk as it arrives (only for
// the given status) instead of being collected. With `bodyDevice` (open for
// reading, alive until the answer), the request body is read from it as it
// goes out instead of from `body`.
QCoro::Task<HttpResponse> sendRequest(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                      QByteArray body = {}, int streamStatus = 0,
                                      std::function<void(const QByteArray &chunk)> onData = {},
                                      QIODevice *bodyDevice = nullptr);

// A URL for error texts: without the user name and password it may carry.
QString urlForMessages(const QString &url);
// The text with every form of the URL's user name and password taken out.
QString withoutCredentials(QString text, const QUrl &url);

} // namespace zorvkeep::detail
