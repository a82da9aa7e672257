#include "lan_http_handles.h"

#include <QSet>
#include <QThread>

#include <atomic>
#include <utility>

namespace zorv::pilot {
namespace {

// The clients made on the application's thread and not deleted yet.
QSet<QNetworkAccessManager *> &lanHttpLiveClients() {
    static QSet<QNetworkAccessManager *> clients;
    return clients;
}

// Read by handles let go of on other threads too.
std::atomic<bool> lanHttpEndedFlag{false};

// A post routine: it runs as the application's destructor starts, before the application closes
// its event dispatcher and thread pool and lets go of its children, so each client's thread ends
// as it does in a running program. Deleting a client deletes its replies first, which releases a
// thread waiting on one of them (the TLS key question), then stops its thread and waits for it.
void endLanHttpClients() {
    lanHttpEndedFlag = true;
    const QSet<QNetworkAccessManager *> clients = std::exchange(lanHttpLiveClients(), {});
    for (QNetworkAccessManager *client : clients)
        delete client;
}

} // namespace

bool lanHttpEnded() { return lanHttpEndedFlag.load(); }

LanHttpHandle newLanHttp() {
    auto *http = new QNetworkAccessManager;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || lanHttpEndedFlag)
        return LanHttpHandle(http);
    static const bool routineAdded = [] {
        qAddPostRoutine(endLanHttpClients);
        return true;
    }();
    Q_UNUSED(routineAdded);
    lanHttpLiveClients().insert(http);
    QObject::connect(http, &QObject::destroyed, [http] { lanHttpLiveClients().remove(http); });
    return LanHttpHandle(http);
}

} // namespace zorv::pilot
