#include "zorvline_shared/http_handles.h"

#include "zorvline_shared/tls_back_end.h"

#include <QMetaObject>
#include <QNetworkRequest>
#include <QPointer>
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

// The answer to a request for a name under "invalid": it never existed and never will, so no
// lookup is made for it (not even a question to the name server); the request ends as a lookup
// that found nothing would.
class HostNotFoundReply : public QNetworkReply {
public:
    HostNotFoundReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        const QString host = request.url().host();
        setError(QNetworkReply::HostNotFoundError, QCoreApplication::translate("QHttp", "Host %1 not found").arg(host));
        QPointer<HostNotFoundReply> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self || self->isFinished())
                    return;
                self->setFinished(true);
                Q_EMIT self->errorOccurred(self->error());
                Q_EMIT self->finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {
        if (isFinished())
            return;
        setError(QNetworkReply::OperationCanceledError, QCoreApplication::translate("QHttp", "Operation canceled"));
        setFinished(true);
        Q_EMIT errorOccurred(error());
        Q_EMIT finished();
    }
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class HttpClient : public QNetworkAccessManager {
protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoing) override {
        if (isReservedInvalidHost(request.url().host()))
            return new HostNotFoundReply(operation, request, this);
        return sendFollowingRedirectsAfterTlsLoad(*this, request, [&](const QNetworkRequest &sent) {
            return QNetworkAccessManager::createRequest(operation, sent, outgoing);
        });
    }
};

} // namespace

bool isReservedInvalidHost(const QString &host) {
    QString name = host.toLower();
    while (name.endsWith(u'.'))
        name.chop(1);
    return name == u"invalid" || name.endsWith(u".invalid");
}

bool httpClientsEnded() { return httpClientsEndedFlag.load(); }

HttpClientHandle newHttpClient() {
    auto *http = new HttpClient;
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
