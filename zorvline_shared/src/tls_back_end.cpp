#include "zorvline_shared/tls_back_end.h"

#include <QCoro/QCoroFuture>
#include <QFutureWatcher>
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

} // namespace zorv
