#pragma once
// HTTP clients that end with the application, and owners of a client and its reply that let them
// go only after their signals are done with, never inside one of them (a coroutine resumed by
// `finished` may end there).
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

#include <memory>

namespace zorv {

// Whether the clients still alive as the application ended were let go of (with their replies).
// From then on nothing is let go of: a coroutine frame destroyed that late would name them.
bool httpClientsEnded();

struct HttpReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (!reply || !QCoreApplication::instance() || httpClientsEnded())
            return;
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};
using HttpReplyHandle = std::unique_ptr<QNetworkReply, HttpReplyDeleter>;

struct HttpClientDeleter {
    void operator()(QNetworkAccessManager *http) const {
        if (http && QCoreApplication::instance() && !httpClientsEnded())
            http->deleteLater();
    }
};
using HttpClientHandle = std::unique_ptr<QNetworkAccessManager, HttpClientDeleter>;

// Whether a host name lies under the reserved top-level name "invalid" (the built-in addresses of
// services this build has none of), which a client of newHttpClient never looks up.
bool isReservedInvalidHost(const QString &host);

// A new HTTP client. A request to a host under "invalid" ends as "host not found" without any
// lookup. One made on the application's thread and still alive when the application
// ends is deleted, its thread stopped, as the application's destructor starts: left to the
// application's last step (its children) or to the process's exit, its thread ran on in the TLS
// library while the application and that library were torn down, and crashed.
// A request's coroutine still waiting then stays suspended: nothing resumes after the application.
// A client kept for the whole run is released from its handle and watched with a QPointer.
HttpClientHandle newHttpClient();

// For an owner that keeps such a client (released from its handle) in a plain unique_ptr: called
// in the owner's destructor, it forgets a client that the application's end has deleted already.
inline void forgetEndedHttpClient(std::unique_ptr<QNetworkAccessManager> &http) {
    if (httpClientsEnded())
        (void)http.release();
}

} // namespace zorv
