#include "zorvline_shared/tls_back_end.h"

#include <QCoro/QCoroFuture>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv {
namespace {

const QFuture<void> &tlsBackEndLoad() {
    static const QFuture<void> load = QtConcurrent::run([] { const QSslConfiguration tls; });
    return load;
}

bool needsTls(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("wss");
}

bool isHttp(const QUrl &url) { return url.scheme().toLower() == QLatin1String("http"); }

QCoro::Task<> loadedAlready() { co_return; }

} // namespace

QCoro::Task<> loadTlsBackEndAside() {
    QFuture<void> loading = tlsBackEndLoad();
    co_await loading;
}

QCoro::Task<> loadTlsBackEndAsideFor(const QUrl &url) {
    // No coroutine itself: the address is read before the caller goes on.
    return needsTls(url) ? loadTlsBackEndAside() : loadedAlready();
}

void afterTlsBackEndLoadedFor(QObject *context, const QUrl &url, std::function<void()> go) {
    if (!needsTls(url) || tlsBackEndLoad().isFinished()) {
        go();
        return;
    }
    // A watcher of each caller's own (a future takes one continuation only), gone with its context.
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, go = std::move(go)] {
        // Out of its context first: `go` may end the context, with the watcher inside its signal.
        watcher->setParent(nullptr);
        watcher->deleteLater();
        go();
    });
    watcher->setFuture(tlsBackEndLoad());
}

QNetworkReply *sendFollowingRedirectsAfterTlsLoad(const QNetworkAccessManager &manager, const QNetworkRequest &request,
                                                  const std::function<QNetworkReply *(const QNetworkRequest &)> &send) {
    const QVariant named = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const int policy = named.isValid() ? named.toInt() : int(manager.redirectPolicy());
    // An https request found the back end loaded before it went.
    if (policy != QNetworkRequest::NoLessSafeRedirectPolicy || !isHttp(request.url()))
        return send(request);
    QNetworkRequest asking(request);
    asking.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = send(asking);
    if (!reply)
        return reply;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, from = request.url()](const QUrl &to) mutable {
        // What the no-less-safe policy follows: http or https, never from https down to http.
        const bool https = to.scheme().toLower() == QLatin1String("https");
        if ((!https && !isHttp(to)) || (needsTls(from) && !https)) {
            reply->abort();
            return;
        }
        from = to;
        QPointer<QNetworkReply> waiting(reply);
        afterTlsBackEndLoadedFor(reply, to, [waiting] {
            if (waiting && waiting->isRunning())
                Q_EMIT waiting->redirectAllowed();
        });
    });
    return reply;
}

} // namespace zorv
