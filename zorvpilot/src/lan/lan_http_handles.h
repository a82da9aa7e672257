#pragma once
// Owners of an HTTP client and its reply that let them go only after their signals are
// done with, never inside one of them (a coroutine resumed by `finished` may end there).
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <memory>

namespace zorv::pilot {

// Past the application's end nothing is let go of: a client made on its thread went with it, and
// its replies with the client (a coroutine frame destroyed that late would name them).
struct LanReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (!reply || !QCoreApplication::instance())
            return;
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};
using LanReplyHandle = std::unique_ptr<QNetworkReply, LanReplyDeleter>;

struct LanHttpDeleter {
    void operator()(QNetworkAccessManager *http) const {
        if (http && QCoreApplication::instance())
            http->deleteLater();
    }
};
using LanHttpHandle = std::unique_ptr<QNetworkAccessManager, LanHttpDeleter>;

// A new HTTP client. Made on the application's thread it is the application's child: a client
// still waiting for its answer when the program ends goes with the application, its thread
// stopped, instead of running on (in the TLS library) while the process's exit tears that down.
// The request's coroutine then stays suspended: nothing resumes after the application.
inline LanHttpHandle newLanHttp() {
    QCoreApplication *app = QCoreApplication::instance();
    return LanHttpHandle(new QNetworkAccessManager(app && QThread::currentThread() == app->thread() ? app : nullptr));
}

} // namespace zorv::pilot
