#include "zorvline_shared/http_handles.h"

#include <QSet>
#include <QThread>

#include <atomic>
#include <utility>

namespace zorv {
namespace {

// The clients made on the application's thread and not deleted yet.
QSet<QNetworkAccessManager *> &httpLiveClients() {
    static QSet<QNetworkAccessManager *> clients;
    return clients;
}

// Read by handles let go of on other threads too.
std::atomic<bool> httpClientsEndedFlag{false};

// A post routine: it runs as the application's destructor starts, before the application closes
// its event dispatcher and thread pool and lets go of its children, so each client's thread ends
// as it does in a running program. Deleting a client deletes its replies first, which releases a
// thread waiting on one of them (the TLS key question), then stops its thread and waits for it.
void endHttpClients() {
    httpClientsEndedFlag = true;
    const QSet<QNetworkAccessManager *> clients = std::exchange(httpLiveClients(), {});
    for (QNetworkAccessManager *client : clients)
        delete client;
}

} // namespace

bool httpClientsEnded() { return httpClientsEndedFlag.load(); }

HttpClientHandle newHttpClient() {
    auto *http = new QNetworkAccessManager;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || httpClientsEndedFlag)
        return HttpClientHandle(http);
    static const bool routineAdded = [] {
        qAddPostRoutine(endHttpClients);
        return true;
    }();
    Q_UNUSED(routineAdded);
    httpLiveClients().insert(http);
    QObject::connect(http, &QObject::destroyed, [http] { httpLiveClients().remove(http); });
    return HttpClientHandle(http);
}

} // namespace zorv
