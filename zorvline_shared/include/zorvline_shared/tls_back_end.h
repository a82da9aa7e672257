#pragma once
#include <QCoro/QCoroTask>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;
class QUrl;

namespace zorv {

// Loads the TLS back end (its plug-in, the OpenSSL libraries and their ciphers, some 5 to 25 ms)
// on the thread pool, once for the process: awaited before the first TLS use on the application's
// thread (a server's TLS configuration, an HTTPS request), which goes on meanwhile. A second caller
// awaits the same load; once it is done, the await ends at once. Qt keeps it for every thread.
QCoro::Task<> loadTlsBackEndAside();

// The same before a request to `url`: only an HTTPS (or WSS) address waits for the load.
QCoro::Task<> loadTlsBackEndAsideFor(const QUrl &url);

// For code that is no coroutine: runs `go` once the back end is loaded (at once when it is, or
// when `url` needs none), on `context`'s thread; never once `context` is destroyed.
void afterTlsBackEndLoadedFor(QObject *context, const QUrl &url, std::function<void()> go);

// Sends `request` through `send`. An http request that follows redirects as Qt's no-less-safe
// policy does (`manager`'s policy when the request names none) is asked about each redirect
// instead, since Qt follows one to https at once and loads the back end there on this thread:
// each is followed once the back end is loaded (at once when it needs none), and one from https
// down to http or to another scheme aborts the reply. Any other request is sent as it is.
QNetworkReply *sendFollowingRedirectsAfterTlsLoad(const QNetworkAccessManager &manager, const QNetworkRequest &request,
                                                  const std::function<QNetworkReply *(const QNetworkRequest &)> &send);

} // namespace zorv
