#pragma once
// Owners of an HTTP client and its reply that let them go only after their signals are
// done with, never inside one of them (a coroutine resumed by `finished` may end there).
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace zorv::pilot {

struct LanReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (!reply)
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
        if (http)
            http->deleteLater();
    }
};
using LanHttpHandle = std::unique_ptr<QNetworkAccessManager, LanHttpDeleter>;

} // namespace zorv::pilot
