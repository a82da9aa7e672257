#pragma once
// Owners of an HTTP client and its reply that let them go only after their signals are
// done with, never inside one of them (a coroutine resumed by `finished` may end there).
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace zorv::pilot {

// Whether the clients still alive as the application ended were let go of (with their replies).
// From then on nothing is let go of: a coroutine frame destroyed that late would name them.
bool lanHttpEnded();

struct LanReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (!reply || !QCoreApplication::instance() || lanHttpEnded())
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
        if (http && QCoreApplication::instance() && !lanHttpEnded())
            http->deleteLater();
    }
};
using LanHttpHandle = std::unique_ptr<QNetworkAccessManager, LanHttpDeleter>;

// A new HTTP client. One made on the application's thread and still waiting for its answer when
// the application ends is deleted, its thread stopped, as the application's destructor starts:
// left to the application's last step (its children) or to the process's exit, its thread ran on
// in the TLS library while the application and that library were torn down, and crashed.
// The request's coroutine then stays suspended: nothing resumes after the application.
LanHttpHandle newLanHttp();

} // namespace zorv::pilot
